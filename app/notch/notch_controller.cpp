#include "app/notch/notch_controller.h"

#include "app/model/app_model.h"
#include "app/notch/notch_geometry.h"
#include "app/notch/notch_outline.h"
#include "app/notch/notch_shape.h"
#include "app/notch/notch_window.h"
#include "app/platform/log.h"

#include <QCursor>
#include <QDateTime>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScreen>

namespace vesh::notch {

namespace {

// The outline at rest for the panel's size: what takes the pointer.
QPainterPath restOutline(const QSize& size, bool panelExpanded) {
  return panelExpanded ? notchOutline(QRectF(QPointF(), size), 14, 30) : notchOutline(QRectF(QPointF(), size), 6, 12);
}

}  // namespace

NotchController::NotchController(app::AppModel& model, QQmlEngine& engine, QObject* parent)
    : QObject(parent), model_(model), engine_(engine), machine_(state_, scheduler_, *this) {
  // The cat's gaze follows the pointer, polled every 33 ms while it moves and
  // four times a second once it has been still for a second, so a still
  // pointer costs little. Where the X server reports motion, a move brings
  // the fast polling back at once.
  connect(&pointer_, &QTimer::timeout, this, &NotchController::updateGaze);
  connect(&motion_, &platform::PointerMotion::moved, this, [this] {
    if (!pointerWatched_ || pointer_.interval() == kPointerPollMs) return;
    stillPolls_ = 0;
    pointer_.start(kPointerPollMs);
    updateGaze();
  });
  connect(&state_, &NotchState::expandedChanged, this, &NotchController::updatePointerPolling);
}

NotchController::~NotchController() {
  hotKeys_.unregister();
  pointer_.stop();
  // The view refers to the state and to this controller.
  delete view_.data();
  // The window goes after the timer and the state; its last signals must not
  // reach them.
  if (window_) window_->disconnect(this);
  window_.reset();
}

NotchWindow* NotchController::window() const { return window_.get(); }

void NotchController::start() {
  connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, [this](QScreen* screen) {
    followScreen(screen);
    layout();
  });
  followScreen(QGuiApplication::primaryScreen());

  // Every change that sync reads; sync itself runs on a later turn, once per
  // batch, never inside the model's own update.
  app::Preferences& preferences = model_.preferences();
  connect(&preferences, &app::Preferences::notchEnabledChanged, this, &NotchController::requestSync);
  connect(&preferences, &app::Preferences::approveFromNotchChanged, this, &NotchController::requestSync);
  connect(&model_, &app::AppModel::attentionTickChanged, this, &NotchController::requestSync);
  connect(&model_, &app::AppModel::notchPeekTickChanged, this, &NotchController::requestSync);
  connect(&model_, &app::AppModel::sessionsChanged, this, &NotchController::requestSync);

  machine_.sync();
  updateGaze();
}

void NotchController::requestSync() {
  if (syncQueued_) return;
  syncQueued_ = true;
  QMetaObject::invokeMethod(this, [this] {
    syncQueued_ = false;
    machine_.sync();
  }, Qt::QueuedConnection);
}

void NotchController::followScreen(QScreen* screen) {
  if (screen_) disconnect(screen_, nullptr, this, nullptr);
  screen_ = screen;
  if (!screen) return;
  connect(screen, &QScreen::geometryChanged, this, &NotchController::layout);
  connect(screen, &QScreen::availableGeometryChanged, this, &NotchController::layout);
  if (window_) window_->setScreen(screen);
}

void NotchController::expand() { machine_.expand(); }
void NotchController::collapse() { machine_.collapse(); }

void NotchController::openDashboard(int page) {
  const bool known = page >= int(app::DashboardPage::Overview) && page <= int(app::DashboardPage::Settings);
  machine_.openDashboard(known ? std::optional(app::DashboardPage(page)) : std::nullopt);
}

void NotchController::openDashboard() { machine_.openDashboard(std::nullopt); }

void NotchController::updatePointerPolling() {
  pointerWatched_ = window_ && window_->isVisible() && !state_.expanded();
  if (!pointerWatched_) return pointer_.stop();
  if (pointer_.isActive()) return;
  stillPolls_ = 0;
  pointer_.start(kPointerPollMs);
}

void NotchController::makeWindow() {
  window_ = std::make_unique<NotchWindow>();
  if (screen_) window_->setScreen(screen_);
  connect(window_.get(), &NotchWindow::hoverChanged, this, [this](bool inside) { machine_.hoverChanged(inside); });
  connect(window_.get(), &QWindow::visibleChanged, this, &NotchController::updatePointerPolling);

  QQmlComponent component(&engine_, QUrl(QStringLiteral("qrc:/Vesh/Notch/NotchView.qml")));
  QObject* root = component.createWithInitialProperties(
      {{QStringLiteral("state"), QVariant::fromValue(&state_)},
       {QStringLiteral("controller"), QVariant::fromValue(static_cast<QObject*>(this))}});
  view_ = qobject_cast<QQuickItem*>(root);
  if (!view_) {
    qCWarning(lcEngine).noquote() << "the notch view could not be loaded:" << component.errorString();
    delete root;
    return;
  }
  view_->setParentItem(window_->contentItem());
  if (auto* shape = view_->findChild<NotchShape*>()) window_->follow(shape);
  // Once on screen, the view makes a card ahead of the first request.
  connect(window_.get(), &QQuickWindow::frameSwapped, view_, [view = view_] { view->setProperty("drawn", true); },
          Qt::SingleShotConnection);
  // For the notch's benchmark, at debug level.
  connect(&state_, &NotchState::expandedChanged, window_.get(), [this] {
    if (!state_.expanded()) return;
    connect(window_.get(), &QQuickWindow::frameSwapped, this, [this] {
      qCDebug(lcEngine).noquote() << "notch card frame at" << QDateTime::currentMSecsSinceEpoch() << "on tab"
                                  << rawValue(state_.tab());
    }, Qt::SingleShotConnection);
  });
}

NotchInputs NotchController::inputs() const {
  const app::Preferences& p = model_.preferences();
  return {p.notchEnabled(),       p.notchExpandOnHover(),        p.notchOpenOnApproval(),
          p.approveFromNotch(),   model_.attentionTick(),        model_.notchPeekTick(),
          model_.firstPendingRow() >= 0};
}

void NotchController::showPanel() {
  if (!window_) {
    makeWindow();
    layout();
  }
  window_->present();
  updatePointerPolling();
}

void NotchController::hidePanel() {
  if (window_) window_->hide();
}

void NotchController::layout() {
  if (!window_ || !screen_) return;
  const NotchLayout l = notchLayout({screen_->geometry(), screen_->availableGeometry()}, state_.panelExpanded());
  state_.setNotchSize(l.notchSize);
  catPoint_ = l.catPoint;
  // The view takes the new size at once, not when the window system answers.
  if (view_) view_->setSize(l.frame.size());
  window_->place(l.frame, restOutline(l.frame.size(), state_.panelExpanded()));
}

void NotchController::holdKeys(bool held) {
  if (held == keysHeld_) return;
  keysHeld_ = held;
  if (held) hotKeys_.registerKeys([this](Key key) { machine_.answer(key); });
  else hotKeys_.unregister();
}

void NotchController::refreshServers() { model_.servers().refresh(); }

void NotchController::updateGaze() {
  if (state_.expanded()) return;
  const QPoint at = QCursor::pos(screen_);
  stillPolls_ = at == lastPointer_ ? stillPolls_ + 1 : 0;
  lastPointer_ = at;
  const int interval = stillPolls_ >= kStillPolls ? kStillPointerPollMs : kPointerPollMs;
  if (pointer_.isActive() && pointer_.interval() != interval) pointer_.start(interval);
  state_.setGaze(gaze(catPoint_, at));
}

void NotchController::answer(Key key) {
  const qsizetype row = model_.firstPendingRow();
  if (row < 0) return;
  const app::Session waiting = model_.sessions()[row];  // decide() may change the list
  using Choice = app::AppModel::ApprovalChoice;
  switch (key) {
    case Key::Allow: return model_.decide(waiting, Choice::Allow);
    case Key::AlwaysAllow: return model_.decide(waiting, Choice::AlwaysAllow);
    case Key::Deny: return model_.decide(waiting, Choice::Deny);
  }
}

void NotchController::setDashboardPage(app::DashboardPage page) { model_.setPage(page); }

void NotchController::showDashboard() { emit dashboardRequested(); }

}  // namespace vesh::notch
