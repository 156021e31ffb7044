// The application's entry: the login-item option, the single-instance check,
// then the preferences, the model and the shell, in that order.
#include "app/config.h"
#include "app/kit/theme.h"
#include "app/model/app_model.h"
#include "app/model/memory_trim.h"
#include "app/model/preferences.h"
#include "app/platform/log.h"
#include "app/platform/single_instance.h"
#include "app/shell/screens.h"
#include "app/shell/shell.h"
#include "app/shell/stall_probe.h"
#include "app/shell/startup.h"
#include "core/util/file_limit.h"

#include <QApplication>

int main(int argc, char** argv) {
  using namespace vesh;
  const QStringList arguments = [&] {
    QStringList list;
    for (int i = 0; i < argc; ++i) list << QString::fromLocal8Bit(argv[i]);
    return list;
  }();

  // The option needs no display: it works from any terminal, and also while
  // another instance runs.
  if (arguments.contains(QStringLiteral("--login-item"))) {
    QCoreApplication app(argc, argv);
    return *shell::loginItemCommand(arguments);
  }

  // Before anything reads the limit: the event socket sizes its bounds by it.
  file_limit::raise();
  app::MemoryTrim::limitArenas();  // before Qt starts its threads
  shell::choosePlatform();
  QApplication app(argc, argv);
  shell::restoreUserEnvironment();
  QApplication::setApplicationName(QString::fromLatin1(config::kAppId));
  QApplication::setApplicationVersion(QString::fromLatin1(config::kVersion));
  QGuiApplication::setDesktopFileName(QString::fromLatin1(config::kAppId));
  QApplication::setQuitOnLastWindowClosed(false);

  // Before the instance socket exists: a signal from then on must not end us
  // without the quit that removes it.
  shell::quitOnTerminationSignals();
  platform::SingleInstance instance(QString::fromLatin1(config::kAppId));
  if (!instance.claim(arguments.mid(1))) {
    qCInfo(lcEngine) << "another Vesh Agent is running; exiting";
    return 0;
  }
  shell::logPlatformLimits();
  shell::chooseSceneGraph();

  // The kit's palette follows the stored appearance from the first read on.
  app::Preferences::setPaletteSelector(
      [](app::Appearance appearance) { kit::selectAppearance(app::rawValue(appearance)); });
  app::Preferences preferences;
  app::AppModel model(preferences, /*listen=*/true, app::AppModel::StartEnd::Deferred);
  shell::Shell shell(model);
  QObject::connect(&instance, &platform::SingleInstance::started, &shell, &shell::Shell::openArguments);
  shell.start(arguments.mid(1));
  shell::writeScreensIfAsked(shell);
  shell::startStallProbeIfAsked(&app);
  return shell::runEventLoop();
}
