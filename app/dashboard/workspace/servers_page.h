// The servers page's logic: card titles, the folder button, and the refresh
// that runs while the page is shown.
#pragma once

#include "app/model/stores.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace vesh::dashboard {

// A runtime's name ("node", "python3"…) gives way to the project folder's
// name; any other framework is the title as it is.
QString serverTitle(const QString& framework, const QString& cwd);
// Opens the folder in the file manager when it is an existing directory
// given by an absolute path; false when nothing was opened.
bool openServerFolder(const QString& cwd);

// Refreshes the store when it becomes active, then every interval unless a
// listing runs, and once more when it stops being active.
class ServersRefresher : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(vesh::app::ServerStore* store READ store WRITE setStore NOTIFY storeChanged)
  Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
  Q_PROPERTY(int interval READ interval WRITE setInterval NOTIFY intervalChanged)

 public:
  explicit ServersRefresher(QObject* parent = nullptr);
  ~ServersRefresher() override;

  app::ServerStore* store() const { return store_; }
  void setStore(app::ServerStore* store);
  bool active() const { return active_; }
  void setActive(bool active);
  int interval() const { return timer_.interval(); }
  void setInterval(int milliseconds);

  // The interval a new refresher starts with (tests shorten it).
  static void setDefaultInterval(int milliseconds);

 signals:
  void storeChanged();
  void activeChanged();
  void intervalChanged();

 private:
  void tick();

  QPointer<app::ServerStore> store_;
  bool active_ = false;
  QTimer timer_;
};

class ServerTexts : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;
  Q_INVOKABLE QString title(const QString& framework, const QString& cwd) const { return serverTitle(framework, cwd); }
  Q_INVOKABLE bool openFolder(const QString& cwd) const { return openServerFolder(cwd); }
};

}  // namespace vesh::dashboard
