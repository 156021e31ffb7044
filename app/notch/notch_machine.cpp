#include "app/notch/notch_machine.h"

namespace vesh::notch {

NotchMachine::NotchMachine(NotchState& state, Scheduler& scheduler, NotchEffects& effects)
    : state_(state), scheduler_(scheduler), effects_(effects), self_(std::make_shared<NotchMachine*>(this)) {}

NotchMachine::~NotchMachine() = default;

Scheduler::Id NotchMachine::later(std::chrono::milliseconds delay, void (NotchMachine::*step)()) {
  return scheduler_.schedule(delay, [weak = std::weak_ptr<NotchMachine*>(self_), step] {
    if (auto self = weak.lock()) ((*self)->*step)();
  });
}

void NotchMachine::cancel(std::optional<Scheduler::Id>& work) {
  if (work) scheduler_.cancel(*work);
  work.reset();
}

void NotchMachine::sync() {
  const NotchInputs in = effects_.inputs();
  if (in.notchEnabled) {
    effects_.showPanel();
  } else {
    // The card keeps its state; only the keys go (below), since nobody sees it.
    effects_.hidePanel();
  }
  panelShown_ = in.notchEnabled;

  // A tick the settings forbid is consumed all the same, so it never opens later.
  if (in.peekTick != lastPeekTick_) {
    lastPeekTick_ = in.peekTick;
    if (in.notchEnabled) {
      expand();
      scheduleAutoClose();
    }
  }
  if (in.attentionTick != lastAttentionTick_) {
    lastAttentionTick_ = in.attentionTick;
    if (in.openOnApproval && in.notchEnabled) {
      state_.setTab(NotchTab::Sessions);
      expand();
      scheduleAutoClose();
    }
  }
  updateHotKeys();
}

void NotchMachine::expand() {
  cancel(shrinkWork_);
  cancel(leaveWork_);
  if (state_.expanded()) return;
  // The panel takes the card's size first; the card grows inside it a turn later.
  state_.setPanelExpanded(true);
  effects_.layout();
  later(std::chrono::milliseconds(0), &NotchMachine::finishOpening);
  effects_.refreshServers();
}

void NotchMachine::finishOpening() {
  if (!state_.panelExpanded() || state_.expanded()) return;
  state_.setExpanded(true);
  updateHotKeys();
}

void NotchMachine::collapse() {
  if (!state_.expanded() || state_.pinned()) return;
  state_.setExpanded(false);
  updateHotKeys();
  cancel(shrinkWork_);
  shrinkWork_ = later(kShrink, &NotchMachine::shrink);
}

void NotchMachine::shrink() {
  if (state_.expanded()) return;
  state_.setPanelExpanded(false);
  effects_.layout();
  effects_.updateGaze();
}

void NotchMachine::closeUnlessHovering() {
  if (!hovering_) collapse();
}

void NotchMachine::scheduleAutoClose() {
  cancel(autoCloseWork_);
  autoCloseWork_ = later(kAutoClose, &NotchMachine::closeUnlessHovering);
}

void NotchMachine::hoverChanged(bool inside) {
  hovering_ = inside;
  // The close for an earlier exit goes: the pointer came back, or left again
  // and the close counts from now.
  cancel(leaveWork_);
  if (inside) {
    cancel(autoCloseWork_);
    if (effects_.inputs().expandOnHover) expand();
    return;
  }
  leaveWork_ = later(kHoverExitClose, &NotchMachine::closeUnlessHovering);
}

bool NotchMachine::hasShortcutTarget() const {
  if (!state_.expanded() || !panelShown_) return false;
  const NotchInputs in = effects_.inputs();
  return in.approveFromNotch && in.requestWaiting;
}

void NotchMachine::updateHotKeys() { effects_.holdKeys(hasShortcutTarget()); }

void NotchMachine::answer(Key key) {
  if (hasShortcutTarget()) effects_.answer(key);
}

void NotchMachine::openDashboard(std::optional<app::DashboardPage> page) {
  if (page) effects_.setDashboardPage(*page);
  state_.setPinned(false);
  collapse();
  effects_.showDashboard();
}

}  // namespace vesh::notch
