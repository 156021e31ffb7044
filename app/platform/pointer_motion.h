// Word that the pointer moved anywhere on the screen, from the X server's raw
// motion events (XInput 2): a still pointer costs nothing, where polling its
// position would wake the application many times a second.
#pragma once

#include <QObject>

#include <memory>

namespace vesh::platform {

class PointerMotion : public QObject {
  Q_OBJECT
 public:
  explicit PointerMotion(QObject* parent = nullptr);
  ~PointerMotion() override;

  // False off X11 or without XInput 2: then nothing is ever reported.
  bool available() const;

 signals:
  // The pointer moved; at most once per turn of the event loop.
  void moved();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vesh::platform
