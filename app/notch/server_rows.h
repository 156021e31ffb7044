// The notch's servers tab as rows: one per listening port, keyed by process
// and port (a process may listen on several), with the dividers between them.
#pragma once

#include "app/model/usage_records.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace vesh::notch {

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

 public:
  enum Role { Key = Qt::UserRole + 1, Server, PortText, Framework, PathText, UptimeText, Divider };

  using QAbstractListModel::QAbstractListModel;

  QVariantList servers() const { return servers_; }
  void setServers(const QVariantList& servers);
  int count() const { return int(rows_.size()); }
  const QList<ServerRow>& rows() const { return rows_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  Q_INVOKABLE bool showInFiles(const QString& cwd) const { return showServerFolder(cwd); }

 signals:
  void serversChanged();
  void countChanged();

 private:
  // Rows that stay keep their place (and their delegates); the others are
  // removed or inserted.
  void apply(QList<ServerRow> next);

  QVariantList servers_;
  QList<ServerRow> rows_;
};

}  // namespace vesh::notch
