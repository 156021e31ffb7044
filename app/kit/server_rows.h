// Listening servers as rows, for the notch's servers tab and the servers page:
// one per listening port, keyed by process and port (a process may listen on
// several), with the dividers between them.
#pragma once

#include "app/model/usage_records.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace vesh::kit {

struct ServerRow {
  QString key;  // "pid:port"
  app::DevServer server;
  QString portText;    // ":5173"
  QString pathText;    // the folder, home as "~"
  QString uptimeText;  // "2h 05m"
  bool divider = false;  // a line below this row
  bool operator==(const ServerRow&) const = default;
};

// Every row is followed by a divider unless its process is the last row's.
QList<ServerRow> serverRows(const QList<app::DevServer>& servers, const QString& home);

// Opens the server's folder in the file manager; nothing for an empty or
// missing folder. True when the file manager was asked.
bool showServerFolder(const QString& cwd);

class ServerRowsModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  // The store's list (DevServer values), in its order.
  Q_PROPERTY(QVariantList servers READ servers WRITE setServers NOTIFY serversChanged)
  Q_PROPERTY(int count READ count NOTIFY countChanged)
  // While held (the pointer rests on the rows), a new list changes the rows'
  // contents in place but no row comes, goes or moves; the list is applied
  // whole when the hold ends.
  Q_PROPERTY(bool held READ held WRITE setHeld NOTIFY heldChanged)

 public:
  enum Role { Key = Qt::UserRole + 1, Server, PortText, Framework, PathText, UptimeText, Divider };

  using QAbstractListModel::QAbstractListModel;

  QVariantList servers() const { return servers_; }
  void setServers(const QVariantList& servers);
  int count() const { return int(rows_.size()); }
  const QList<ServerRow>& rows() const { return rows_; }
  bool held() const { return held_; }
  void setHeld(bool held);

  // Takes the process's rows out now, held or not: the user stopped it.
  Q_INVOKABLE void drop(quint32 pid);
  // The server of the row shown for that process and port (a DevServer), or
  // nothing when no such row is shown.
  Q_INVOKABLE QVariant shown(quint32 pid, int port) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  Q_INVOKABLE bool showInFiles(const QString& cwd) const { return showServerFolder(cwd); }

 signals:
  void serversChanged();
  void countChanged();
  void heldChanged();

 private:
  // Rows that stay keep their place (and their delegates); the others are
  // removed or inserted.
  void apply(QList<ServerRow> next);
  // Only the contents of rows that stay.
  void update(const QList<ServerRow>& next);
  QList<ServerRow> listed() const;

  QVariantList servers_;
  QList<ServerRow> rows_;
  bool held_ = false;
};

}  // namespace vesh::kit
