// Tells when a tray host may have come or gone: an XEmbed tray taking its
// selection or its window going away, a StatusNotifier watcher or host coming
// or leaving on the session bus. Qt answers whether a tray is there
// (QSystemTrayIcon::isSystemTrayAvailable) but says nothing when the answer
// changes; ask it again on each signal. Event-driven, nothing is polled.
#pragma once

#include <QObject>

#include <memory>

namespace vesh::platform {

class TrayWatch : public QObject {
  Q_OBJECT
 public:
  explicit TrayWatch(QObject* parent = nullptr);
  ~TrayWatch() override;

 signals:
  // On a later turn of the event loop than the event itself, so that Qt has
  // seen the event too by then.
  void changed();

 private slots:
  void announce();

 private:
  struct X11;
  std::unique_ptr<X11> x11_;
};

}  // namespace vesh::platform
