#include "app/shell/shell.h"

#include "app/kit/kit.h"
#include "app/model/app_model.h"
#include "app/model/qml_types.h"
#include "app/platform/desktop.h"
#include "app/platform/log.h"
#include "app/shell/startup.h"
#include "app/shell/window_fit.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Vesh_KitPlugin)
Q_IMPORT_QML_PLUGIN(Vesh_NotchPlugin)
Q_IMPORT_QML_PLUGIN(Vesh_DashboardPlugin)
Q_IMPORT_QML_PLUGIN(Vesh_UpdatesPlugin)

namespace vesh::shell {

Shell::Shell(app::AppModel& model, QObject* parent) : QObject(parent), model_(model) {
  // Qt 6.4 does not search the modules compiled into the program by itself.
  engine_.addImportPath(QStringLiteral("qrc:/"));
  kit::registerProviders(engine_);
  app::registerQmlTypes(model_);
}

Shell::~Shell() = default;

void Shell::start(const QStringList& ownArguments) {
  engine_.load(QUrl(QStringLiteral("qrc:/Vesh/Dashboard/Main.qml")));
  // The session's read ran alongside building the views; the first frame shows
  // its outcome.
  model_.finishStarting();
  const auto roots = engine_.rootObjects();
  dashboard_ = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.first());
  if (dashboard_) {
    auto bind = [this] {
      dashboard_->setProperty("pageName", app::rawValue(model_.page()));
      dashboard_->setProperty("engineError", model_.engineError());
    };
    bind();
    // The menu's shortcuts work in the dashboard too.
    connect(dashboard_, SIGNAL(openDashboardRequested()), this, SLOT(openDashboardFromWindow()));
    connect(dashboard_, SIGNAL(settingsRequested()), this, SLOT(settingsFromWindow()));
    connect(dashboard_, SIGNAL(quitRequested()), this, SLOT(quitFromWindow()));
    // For the start-up benchmark (bench/app_process.sh), at debug level.
    connect(dashboard_, &QQuickWindow::frameSwapped, this, [this] {
      qCDebug(lcEngine) << "dashboard first frame at" << QDateTime::currentMSecsSinceEpoch();
      dashboardDrawn_ = true;
      emit dashboardDrawn();
    }, Qt::SingleShotConnection);
    connect(&model_, &app::AppModel::pageChanged, dashboard_, bind);
    connect(&model_, &app::AppModel::engineErrorChanged, dashboard_, bind);
    connect(&model_, &app::AppModel::bannerClicked, this, &Shell::showDashboard);
    holdToScreen(*dashboard_);
    showDashboard();
  } else {
    qCWarning(lcEngine) << "the dashboard window could not be loaded";
  }

  // The views show it; a terminal should see it too.
  if (!model_.engineError().isEmpty())
    qCWarning(lcEngine).noquote() << "the event socket did not start:" << model_.engineError();

  tray_ = std::make_unique<TrayIcon>(model_, [this](MenuCommand command, bool checked) { run(command, checked); });
  // The same menu in the dashboard, where no tray shows it.
  connect(&model_.menu(), &app::AppMenu::triggered, this, &Shell::run);
  platform::registerUrlScheme(QCoreApplication::applicationFilePath());
  for (const QString& url : callbackUrls(ownArguments)) model_.handle(url);
  QTimer::singleShot(0, this, &Shell::finishLaunching);
}

void Shell::showDashboard() {
  if (!dashboard_) return;
  dashboard_->show();
  dashboard_->raise();
  dashboard_->requestActivate();
}

void Shell::run(MenuCommand command, bool checked) {
  switch (command) {
    case MenuCommand::None: return;
    case MenuCommand::OpenDashboard: return showDashboard();
    case MenuCommand::SignIn: return showSettingsPane(app::SettingsPane::Account);
    case MenuCommand::Settings: return showSettingsPane(app::SettingsPane::General);
    // The menu is gone by then: the account pane says the page did not open.
    case MenuCommand::OpenPricing:
      return model_.openPricing([shell = QPointer<Shell>(this)](bool opened) {
        if (!opened && shell) shell->showSettingsPane(app::SettingsPane::Account);
      });
    case MenuCommand::CheckForUpdates: emit updateCheckRequested(model_.preferences().apiBaseURL()); return;
    case MenuCommand::Mute: return model_.setMuted(checked);
    case MenuCommand::HideNotch: return model_.preferences().setNotchEnabled(!checked);
    case MenuCommand::Quit: return QCoreApplication::quit();
  }
}

void Shell::showSettingsPane(app::SettingsPane pane) {
  model_.setSettingsPane(pane);
  model_.setPage(app::DashboardPage::Settings);
  showDashboard();
}

void Shell::openArguments(const QStringList& arguments) {
  const QStringList urls = callbackUrls(arguments);
  if (urls.isEmpty()) return showDashboard();
  for (const QString& url : urls) model_.handle(url);
}

void Shell::finishLaunching() {
  // Building the notch's scene takes longer than the dashboard's first frame;
  // a dashboard on its way to the screen draws first. A window that is never
  // exposed holds the notch back a second at most.
  if (dashboard_ && dashboard_->isVisible() && !dashboardDrawn_) {
    connect(this, &Shell::dashboardDrawn, this, &Shell::startNotchController, Qt::SingleShotConnection);
    QTimer::singleShot(1000, this, &Shell::startNotchController);
  } else {
    startNotchController();
  }
  showWhatsNewIfUpdated();
  emit launched();
}

}  // namespace vesh::shell
