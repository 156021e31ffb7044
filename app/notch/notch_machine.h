// When the notch's card opens and closes, and when it holds the approval keys:
// the panel's rules without any window system. The Qt side supplies the model's
// current values and carries out the effects.
#pragma once

#include "app/model/choices.h"
#include "app/notch/notch_scheduler.h"
#include "app/notch/notch_state.h"
#include "app/platform/hot_keys.h"

#include <memory>
#include <optional>

namespace vesh::notch {

// What sync reads from the model and the settings.
struct NotchInputs {
  bool notchEnabled = true;
  bool expandOnHover = true;
  bool openOnApproval = true;
  bool approveFromNotch = true;
  int attentionTick = 0;
  int peekTick = 0;
  bool requestWaiting = false;  // at least one permission request waits
};

class NotchEffects {
 public:
  using Key = platform::ApprovalHotKeys::Key;
  virtual ~NotchEffects() = default;
  // The model as it is now.
  virtual NotchInputs inputs() const = 0;
  // Shows the panel, made on first use, and brings it to the front.
  virtual void showPanel() = 0;
  // Hides the panel if there is one.
  virtual void hidePanel() = 0;
  // Gives the panel the size NotchState.panelExpanded asks for, in one step.
  virtual void layout() = 0;
  virtual void holdKeys(bool held) = 0;
  virtual void refreshServers() = 0;
  virtual void updateGaze() = 0;
  // Answers the first waiting request.
  virtual void answer(Key key) = 0;
  virtual void setDashboardPage(app::DashboardPage page) = 0;
  virtual void showDashboard() = 0;
};

class NotchMachine {
 public:
  using Key = platform::ApprovalHotKeys::Key;
  static constexpr std::chrono::milliseconds kAutoClose{6000};
  static constexpr std::chrono::milliseconds kHoverExitClose{350};
  static constexpr std::chrono::milliseconds kShrink{300};

  NotchMachine(NotchState& state, Scheduler& scheduler, NotchEffects& effects);
  ~NotchMachine();
  NotchMachine(const NotchMachine&) = delete;
  NotchMachine& operator=(const NotchMachine&) = delete;

  // Follows the settings and the model's ticks and requests.
  void sync();
  void expand();
  // Closes the card unless it is pinned.
  void collapse();
  void hoverChanged(bool inside);
  // A pressed approval key, acted on only when it has a target now.
  void answer(Key key);
  void openDashboard(std::optional<app::DashboardPage> page);

  // The hot keys act while the card is open on a shown panel, answering from
  // the notch is on and a request waits.
  bool hasShortcutTarget() const;
  bool hovering() const { return hovering_; }
  bool panelShown() const { return panelShown_; }

 private:
  void scheduleAutoClose();
  void updateHotKeys();
  // Work that does nothing once the machine is gone.
  Scheduler::Id later(std::chrono::milliseconds delay, void (NotchMachine::*step)());
  void finishOpening();
  void shrink();
  void closeUnlessHovering();
  void cancel(std::optional<Scheduler::Id>& work);

  NotchState& state_;
  Scheduler& scheduler_;
  NotchEffects& effects_;
  // Each kind of pending work in a slot of its own, so that replacing one
  // never leaves another behind that nothing can cancel.
  std::optional<Scheduler::Id> shrinkWork_;
  std::optional<Scheduler::Id> leaveWork_;
  std::optional<Scheduler::Id> autoCloseWork_;
  int lastAttentionTick_ = 0;
  int lastPeekTick_ = 0;
  bool hovering_ = false;
  bool panelShown_ = false;
  std::shared_ptr<NotchMachine*> self_;
};

}  // namespace vesh::notch
