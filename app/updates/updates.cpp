/*
 * Shows one update window at a time, built from the QML component given at construction, for two
 * sources: an update check through checker_ whose answer decide turns into a prompt, and a
 * launch-time comparison of the stored build with the running one. Each prompt goes through show,
 * which first closes any window already up, then makes an UpdatePrompt card, hands it to a new
 * window and wires the card's signals back to dismiss and download. window_ and card_ are guarded
 * pointers, so they read null once the window is deleted.
 */
#include "app/updates/updates.h"

#include "app/platform/desktop.h"
#include "app/platform/log.h"
#include "app/updates/addresses.h"
#include "app/updates/update_prompt.h"
#include "app/updates/window_shape.h"

#include <QGuiApplication>
#include <QScreen>

namespace vesh::updates {
namespace {

// Used only without a compositor, where the window is cut to this rounded outline.
constexpr int kCornerRadius = 26;

// Both keys hold the previous launch's values until showWhatsNewIfUpdated overwrites them.
const QString kBuildKey = QStringLiteral("lastLaunchedBuild");
const QString kVersionKey = QStringLiteral("lastLaunchedVersion");

}  // namespace

Updates::Updates(QQmlEngine& engine, AppVersion app, QObject* parent)
    : QObject(parent),
      app_(std::move(app)),
      checker_(this),
      component_(&engine, QUrl(QStringLiteral("qrc:/Vesh/Updates/UpdateWindow.qml"))) {}

// Deleting the window also deletes the card parented to it; a window already closed leaves window_
// null and nothing to delete.
Updates::~Updates() { delete window_.data(); }

void Updates::check(const QString& apiBaseURL) {
  const auto address = latestReleaseAddress(apiBaseURL);
  if (!address) return show({PromptKind::Failed, {}, {}});
  // Overlapping checks each show their own answer; the last one stays.
  checker_.fetch(*address, [this, guard = QPointer<Updates>(this)](std::optional<Release> release) {
    // Returns silently if this object was destroyed before the answer came.
    if (!guard) return;
    show(release ? decide(app_.build, *release) : Prompt{PromptKind::Failed, {}, {}});
  });
}

void Updates::showWhatsNewIfUpdated(app::Preferences& preferences) {
  const qint64 previousBuild = parseBuild(preferences.value(kBuildKey).toString());
  const QVariant storedVersion = preferences.value(kVersionKey);
  // A stored value of another type gives an empty previous version rather than a converted one.
  const QString previousVersion = storedVersion.typeId() == QMetaType::QString ? storedVersion.toString() : QString();
  // Written before deciding, so one update is announced once.
  preferences.setValue(kBuildKey, app_.build);
  preferences.setValue(kVersionKey, app_.version);
  if (whatsNew(previousBuild, app_.build)) show({PromptKind::WhatsNew, previousVersion, bundledRelease(app_)});
}

void Updates::show(const Prompt& prompt) {
  closeWindow();
  // The card has no parent until the window exists, so the failure path below frees it by hand.
  auto* card = new UpdatePrompt(prompt, app_.version);
  const bool translucent = compositorRunning();
  QObject* created = component_.createWithInitialProperties(
      {{QStringLiteral("card"), QVariant::fromValue(card)}, {QStringLiteral("translucent"), translucent}});
  auto* window = qobject_cast<QQuickWindow*>(created);
  if (!window) {
    qCWarning(lcEngine).noquote() << "the update window could not be made:" << component_.errorString();
    delete created;
    delete card;
    return;
  }
  // From here the window owns the card, so card_ goes null when the window is deleted.
  card->setParent(window);
  connect(card, &UpdatePrompt::dismissed, this, &Updates::dismiss);
  connect(card, &UpdatePrompt::downloadChosen, this, &Updates::download);
  window_ = window;
  card_ = card;

  if (!translucent) {
    // Without a compositor the corners would show the window's ground.
    auto cut = [window] { window->setMask(roundedRegion(window->size(), kCornerRadius)); };
    cut();
    connect(window, &QWindow::widthChanged, window, cut);
    connect(window, &QWindow::heightChanged, window, cut);
  }
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    window->setScreen(screen);
    // The card settles its height while its wrapped texts lay out (it never
    // changes after that); it is centred again each time.
    auto centre = [window, screen] {
      const QRect area = screen->availableGeometry();
      // For example, an area of 1920x1080 at the origin and a 400x300 window give the position
      // (760, 390).
      window->setPosition(area.center() - QPoint(window->width() / 2, window->height() / 2));
    };
    centre();
    connect(window, &QWindow::heightChanged, window, centre);
  }
  window->show();
  window->raise();
  window->requestActivate();
  emit windowChanged();
}

void Updates::dismiss() {
  closeWindow();
  emit windowChanged();
}

void Updates::download(const QString& url) {
  QString problem = downloadRefusal(url);
  // The browser is tried only when downloadRefusal returns no problem; a browser that fails to
  // start becomes the problem text.
  if (problem.isEmpty() && !platform::openUrl(*downloadAddress(url)))
    problem = QStringLiteral("The download page wasn't opened: the web browser could not be started.");
  if (problem.isEmpty()) return dismiss();
  // A window that closed here would look like a download that began.
  qCWarning(lcEngine).noquote() << "the release's download page was not opened:" << problem;
  // card_ is null when the window is already gone, and the text then goes only to the log.
  if (card_) card_->setProblem(problem);
}

void Updates::closeWindow() {
  // window_ is cleared before close so window() reports no window from then on. The deletion is
  // deferred because dismiss and download run from the card's signals, and the card is the
  // window's child.
  if (!window_) return;
  QQuickWindow* window = window_;
  window_ = nullptr;
  window->close();
  window->deleteLater();
}

}  // namespace vesh::updates
