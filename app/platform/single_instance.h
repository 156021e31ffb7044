// One running application per user: a lock plus a local socket in
// $XDG_RUNTIME_DIR. A second start hands its arguments to the first and exits.
#pragma once

#include <QObject>
#include <QStringList>

#include <memory>

namespace vesh::platform {

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  explicit SingleInstance(QString name, QObject* parent = nullptr);
  ~SingleInstance() override;

  // True when this process is now the one instance (it listens from here on).
  // False when another instance runs; the arguments were forwarded to it.
  bool claim(const QStringList& arguments);

 signals:
  // A later start's arguments (without the program name); empty for a bare start.
  void started(const QStringList& arguments);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vesh::platform
