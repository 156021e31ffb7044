/*
 * Turns the store's list of listening servers into display rows and keeps a list model of them in
 * step. setServers reads the QVariant list through listed() and serverRows(). While held, update()
 * rewrites only the contents of rows already shown; otherwise apply() removes, inserts and moves
 * rows so that rows which stay keep their delegates. Ending a hold applies the current list, and
 * drop() removes one process's rows at once.
 */
#include "app/kit/server_rows.h"

#include "app/kit/format.h"
#include "app/model/outside_text.h"
#include "app/platform/file_manager.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace vesh::kit {

QList<ServerRow> serverRows(const QList<app::DevServer>& servers, const QString& home) {
  QList<ServerRow> rows;
  rows.reserve(servers.size());
  // Only rows of the last row's process go without a divider, and an empty list never reads
  // last(). With pids 10, 10, 20 the dividers are true, true, false.
  const quint32 lastPid = servers.isEmpty() ? 0 : servers.last().pid;
  for (const app::DevServer& server : servers) {
    ServerRow row;
    // pid 412 on port 5173 gives "412:5173", so a process listening on two ports gets two rows
    // with distinct keys.
    row.key = QString::number(server.pid) + u':' + QString::number(server.port);
    row.server = server;
    row.portText = u':' + QString::number(server.port);
    // Hidden characters as markers, as every other view shows a folder.
    row.pathText = app::outside::line(kit::format::path(server.cwd, home));
    row.uptimeText = kit::format::duration(server.uptimeSeconds);
    row.divider = server.pid != lastPid;
    rows.append(row);
  }
  return rows;
}

bool showServerFolder(const QString& cwd) {
  if (cwd.isEmpty()) return false;
  const QFileInfo folder(cwd);
  if (!folder.isDir()) return false;
  platform::showFolder(folder.absoluteFilePath());
  return true;
}

QList<ServerRow> ServerRowsModel::listed() const {
  QList<app::DevServer> list;
  list.reserve(servers_.size());
  for (const QVariant& v : servers_)
    if (v.metaType() == QMetaType::fromType<app::DevServer>()) list.append(v.value<app::DevServer>());
  return serverRows(list, QDir::homePath());
}

void ServerRowsModel::setServers(const QVariantList& servers) {
  servers_ = servers;
  // While held, only contents change, so nothing under the pointer shifts; the whole list waits
  // for setHeld(false).
  if (held_)
    update(listed());
  else
    apply(listed());
  emit serversChanged();
}

void ServerRowsModel::setHeld(bool held) {
  if (held == held_) return;
  held_ = held;
  // Ending a hold applies whatever servers_ holds now, including lists that arrived during the
  // hold.
  if (!held_) apply(listed());
  emit heldChanged();
}

void ServerRowsModel::drop(quint32 pid) {
  const int before = count();
  // Walking backwards means removing row i leaves the indices still to visit unchanged. servers_
  // is not touched, so a later apply brings these rows back if the list it reads still holds the
  // process.
  for (int i = int(rows_.size()) - 1; i >= 0; --i) {
    if (rows_[i].server.pid != pid) continue;
    beginRemoveRows({}, i, i);
    rows_.removeAt(i);
    endRemoveRows();
  }
  // Nothing was removed, so dividers and count stay as they are.
  if (count() == before) return;
  // The last row may have gone: no line below the new last process's rows.
  const quint32 lastPid = rows_.isEmpty() ? 0 : rows_.last().server.pid;
  for (int i = 0; i < rows_.size(); ++i) {
    const bool divider = rows_[i].server.pid != lastPid;
    if (rows_[i].divider == divider) continue;
    rows_[i].divider = divider;
    emit dataChanged(index(i), index(i), {Divider});
  }
  emit countChanged();
}

QVariant ServerRowsModel::shown(quint32 pid, int port) const {
  for (const ServerRow& row : rows_)
    if (row.server.pid == pid && row.server.port == port) return QVariant::fromValue(row.server);
  return {};
}

void ServerRowsModel::update(const QList<ServerRow>& next) {
  QHash<QString, const ServerRow*> byKey;
  // The pointers point into next, which outlives this call.
  for (const ServerRow& row : next) byKey.insert(row.key, &row);
  for (int i = 0; i < rows_.size(); ++i) {
    const ServerRow* fresh = byKey.value(rows_[i].key);
    if (!fresh) continue;
    ServerRow row = *fresh;
    // A divider depends on the neighbours, which stay as they are.
    row.divider = rows_[i].divider;
    // Equal rows emit nothing, so views repaint only the rows that changed.
    if (row == rows_[i]) continue;
    rows_[i] = row;
    emit dataChanged(index(i), index(i));
  }
}

void ServerRowsModel::apply(QList<ServerRow> next) {
  const int before = count();
  QSet<QString> nextKeys;
  for (const ServerRow& row : next) nextKeys.insert(row.key);
  // Afterwards every row left in rows_ has a key in next, in its old relative order.
  for (int i = int(rows_.size()) - 1; i >= 0; --i) {
    if (nextKeys.contains(rows_[i].key)) continue;
    beginRemoveRows({}, i, i);
    rows_.removeAt(i);
    endRemoveRows();
  }
  // The survivors keep their order relative to each other; the list is
  // rebuilt in the new order by inserting or moving row by row.
  for (int i = 0; i < next.size(); ++i) {
    const QString& key = next[i].key;
    int at = -1;
    // Rows before i already match next, so the search starts at i; a match found later is moved up
    // to i.
    for (int j = i; j < rows_.size(); ++j)
      if (rows_[j].key == key) {
        at = j;
        break;
      }
    if (at < 0) {
      beginInsertRows({}, i, i);
      rows_.insert(i, next[i]);
      endInsertRows();
      continue;
    }
    if (at != i) {
      beginMoveRows({}, at, at, {}, i);
      rows_.move(at, i);
      endMoveRows();
    }
    if (!(rows_[i] == next[i])) {
      rows_[i] = next[i];
      emit dataChanged(index(i), index(i));
    }
  }
  // A list of the same length emits no countChanged, even if its keys changed.
  if (count() != before) emit countChanged();
}

int ServerRowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant ServerRowsModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  const ServerRow& row = rows_[index.row()];
  switch (role) {
    case Key: return row.key;
    case Server: return QVariant::fromValue(row.server);
    case PortText: return row.portText;
    case Framework: return row.server.framework;
    case PathText: return row.pathText;
    case UptimeText: return row.uptimeText;
    case Divider: return row.divider;
    default: return {};
  }
}

QHash<int, QByteArray> ServerRowsModel::roleNames() const {
  return {{Key, "key"},           {Server, "server"},         {PortText, "portText"}, {Framework, "framework"},
          {PathText, "pathText"}, {UptimeText, "uptimeText"}, {Divider, "divider"}};
}

}  // namespace vesh::kit
