// The three global keys that answer a permission request from any program:
// Ctrl+Alt+Y allow, Shift+Ctrl+Alt+Y always allow, Ctrl+Alt+N deny. They are
// passive key grabs on the X root window, taken only while a request with its
// key hints is on screen, so other programs keep these keys the rest of the time.
#pragma once

#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

namespace vesh::platform {

class ApprovalHotKeys : public QObject {
 public:
  enum class Key { Allow, AlwaysAllow, Deny };
  using Handler = std::function<void(Key)>;

  explicit ApprovalHotKeys(QObject* parent = nullptr);
  ~ApprovalHotKeys() override;  // releases the keys

  // False off X11 (no xcb platform): nothing is ever grabbed, so no key hints
  // should be shown.
  bool available() const;

  // Grabs the three keys and sends their presses, on a later turn of the event
  // loop, to handler. A combination another program holds is skipped; the
  // others still work. When keys are held already nothing is grabbed again and
  // handler replaces the earlier one; presses not yet delivered are dropped,
  // since they were made for what the earlier handler answers.
  void registerKeys(Handler handler);

  // Releases every held key. Presses not yet delivered are dropped; no press
  // reaches the handler afterwards.
  void unregister();

  // The keys grabbed now, in the order Allow, AlwaysAllow, Deny.
  QList<Key> held() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The key caps of the combination that gives an answer, as views show them
// ("Ctrl", "Alt", "Y"), read from the same table the grabs use.
QStringList approvalKeyCaps(ApprovalHotKeys::Key key);

}  // namespace vesh::platform
