/*
 * Sorts usage records for the sessions table and serves them to QML as a list model.
 * SessionsTableModel holds the records as given, plus shown_, the indexes of the displayed rows in
 * order, capped at kMaxTableRows, and a selection of ids. Each new list of records or new sort
 * runs rebuild, which matches rows by id and signals the removes, inserts, moves and updates
 * between the old and new shown rows. Status roles come from the app model's live session for each
 * record and are refreshed on every sessions change.
 */
#include "app/dashboard/usage/sessions_table.h"

#include "app/dashboard/usage/session_row.h"
#include "app/kit/icu_dates.h"
#include "app/model/app_model.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vesh::dashboard {

std::vector<int> sortedOrder(std::span<const app::SessionUsage> rows, SortKey key, bool ascending) {
  std::vector<int> order;
  std::vector<int> unknown;  // costs that are not numbers
  order.reserve(rows.size());
  for (int i = 0; i < int(rows.size()); ++i) {
    // For spend, records whose cost is NaN are set apart and end up last in either direction.
    if (key == SortKey::spend && std::isnan(rows[std::size_t(i)].costUsd))
      unknown.push_back(i);
    else
      order.push_back(i);
  }
  const auto greater = [&](int a, int b) {
    const auto& x = rows[std::size_t(a)];
    const auto& y = rows[std::size_t(b)];
    switch (key) {
      case SortKey::date: return x.lastMs > y.lastMs;
      case SortKey::spend: return x.costUsd > y.costUsd;
      case SortKey::tokens: return x.tokens.total > y.tokens.total;
    }
    return false;
  };
  // Sorted descending and stably, so equal keys keep the records' order; ascending reverses the
  // result, ties included. Costs [1, NaN, 3, NaN] by spend give [2, 0, 1, 3] descending and [0, 2,
  // 3, 1] ascending.
  std::stable_sort(order.begin(), order.end(), greater);
  if (ascending) {
    std::reverse(order.begin(), order.end());
    std::reverse(unknown.begin(), unknown.end());
  }
  order.insert(order.end(), unknown.begin(), unknown.end());
  return order;
}

SortSymbol sortSymbol(SortKey button, SortKey sort, bool ascending) {
  // A column that is not the sort key shows the two-way chevron and is inactive.
  if (button != sort) return {QStringLiteral("chevron.up.chevron.down"), false};
  return {ascending ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"), true};
}

SessionsTableModel::SessionsTableModel(QObject* parent) : QAbstractListModel(parent) {}

int SessionsTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(shown_.size());
}

const app::SessionUsage* SessionsTableModel::at(int row) const {
  // A negative entry is a row leaving during rebuild and has no record.
  if (row < 0 || row >= int(shown_.size()) || shown_[std::size_t(row)] < 0) return nullptr;
  return &records_[shown_[std::size_t(row)]];
}

QVariant SessionsTableModel::data(const QModelIndex& index, int role) const {
  const app::SessionUsage* record = at(index.row());
  if (!record) return {};
  switch (role) {
    // These roles need only the record; the live session is looked up only for the status roles
    // below.
    case RecordRole: return QVariant::fromValue(*record);
    case IdRole: return record->id;
    case ShortIdRole: return shortId(record->id);
    case SelectedRole: return selected_.contains(record->id);
    case TimeRole: return timeOfDay(record->lastMs, kit::currentLocaleId());
    default: break;
  }
  std::optional<app::Session> live;
  if (app_) {
    const QVariant value = app_->liveSession(*record);
    if (value.isValid()) live = value.value<app::Session>();
  }
  const RowStatus status = rowStatus(live);
  switch (role) {
    case WaitingRole: return status.waiting;
    // -1 means no pill, which reads as done.
    case PillStatusRole: return status.pill ? int(*status.pill) : -1;
    case RedSpendRole: return status.redSpend;
    default: return {};
  }
}

QHash<int, QByteArray> SessionsTableModel::roleNames() const {
  return {{RecordRole, "record"},   {IdRole, "recordId"},        {ShortIdRole, "shortId"},
          {SelectedRole, "selected"}, {WaitingRole, "waiting"},    {PillStatusRole, "pillStatus"},
          {RedSpendRole, "redSpend"}, {TimeRole, "timeOfDay"}};
}

void SessionsTableModel::setApp(app::AppModel* app) {
  if (app_ == app) return;
  disconnect(sessionsConnection_);
  disconnect(reportConnection_);
  app_ = app;
  if (app_) {
    // A row's status follows the live sessions between reports.
    sessionsConnection_ = connect(app_, &app::AppModel::sessionsChanged, this, &SessionsTableModel::liveChanged);
    // A new report only changes whether emptyText reads as still reading or as no sessions; rows
    // arrive through setRows or setRecords.
    reportConnection_ = connect(&app_->usage(), &app::UsageStore::reportChanged, this,
                                &SessionsTableModel::emptyTextChanged);
  }
  emit appChanged();
  emit emptyTextChanged();
  // Status roles refresh at once against the new app.
  liveChanged();
}

void SessionsTableModel::liveChanged() {
  if (shown_.empty()) return;
  // Every shown row's status roles change together, since any session may have changed.
  emit dataChanged(index(0), index(int(shown_.size()) - 1), {WaitingRole, PillStatusRole, RedSpendRole});
}

void SessionsTableModel::setRows(const QVariantList& rows) {
  QList<app::SessionUsage> records;
  records.reserve(rows.size());
  for (const QVariant& v : rows) records.append(v.value<app::SessionUsage>());
  rowValues_ = rows;
  // The old records are kept for rebuild, which reads the shown rows' ids and contents from them.
  const QList<app::SessionUsage> before = std::exchange(records_, std::move(records));
  rebuild(before);
  emit rowsChanged();
  emit emptyTextChanged();
  emit selectionChanged();
}

void SessionsTableModel::setRecords(QList<app::SessionUsage> rows) {
  QVariantList values;
  values.reserve(rows.size());
  for (const auto& r : rows) values.append(QVariant::fromValue(r));
  rowValues_ = std::move(values);
  const QList<app::SessionUsage> before = std::exchange(records_, std::move(rows));
  rebuild(before);
  emit rowsChanged();
  emit emptyTextChanged();
  emit selectionChanged();
}

// For an order change only: the shown indexes still point into the same records_.
void SessionsTableModel::rebuild() { rebuild(records_); }

// Rows are matched by session id, so that a new report or order moves,
// inserts, removes and updates rows where they are: their delegates, and a
// menu open on one of them, stay.
void SessionsTableModel::rebuild(const QList<app::SessionUsage>& before) {
  const int countBefore = count();
  std::vector<int> next = sortedOrder(
      std::span<const app::SessionUsage>(records_.constData(), std::size_t(records_.size())), sort_, ascending_);
  // Only the first kMaxTableRows of the sorted order are shown.
  if (next.size() > std::size_t(kMaxTableRows)) next.resize(std::size_t(kMaxTableRows));

  QHash<QString, int> nextIndex;  // id -> index into records_
  for (int i : next) nextIndex.insert(records_[i].id, i);
  QHash<QString, const app::SessionUsage*> previous;  // id -> the record shown so far
  for (int i : shown_) previous.insert(before[i].id, &before[i]);
  // A repeated id in either list leaves its map shorter than the list.
  if (nextIndex.size() != qsizetype(next.size()) || previous.size() != qsizetype(shown_.size())) {
    // Two rows of one id cannot be told apart: start over.
    beginResetModel();
    shown_ = std::move(next);
    endResetModel();
    if (countBefore != count()) emit countChanged();
    return;
  }

  // The rows shown so far as indexes into the new records, -1 for leaving.
  std::vector<int> rows;
  rows.reserve(shown_.size());
  // Shown ids [A, B, C] against next [C, A] map A and C to their new indexes and B to -1. The loop
  // below removes B from the back, leaving [A, C].
  for (int i : shown_) rows.push_back(nextIndex.value(before[i].id, -1));
  shown_ = std::move(rows);
  for (int row = int(shown_.size()) - 1; row >= 0; --row) {
    if (shown_[std::size_t(row)] >= 0) continue;
    beginRemoveRows({}, row, row);
    shown_.erase(shown_.begin() + row);
    endRemoveRows();
  }
  for (int row = 0; row < int(next.size()); ++row) {
    const int want = next[std::size_t(row)];
    // Rows before row are already placed, so the search starts at row. Against [C, A], C is found
    // at 1 and moved to 0, after which A is already at 1.
    const auto from = std::find(shown_.begin() + row, shown_.end(), want);
    if (from == shown_.end()) {
      beginInsertRows({}, row, row);
      shown_.insert(shown_.begin() + row, want);
      endInsertRows();
      continue;
    }
    const int at = int(from - shown_.begin());
    if (at != row) {
      beginMoveRows({}, at, at, {}, row);
      shown_.erase(shown_.begin() + at);
      shown_.insert(shown_.begin() + row, want);
      endMoveRows();
    }
    const app::SessionUsage* was = previous.value(records_[want].id);
    // Only a row shown before whose record changed is told, with all roles; new rows arrived by
    // insert.
    if (was && !(*was == records_[want])) emit dataChanged(index(row), index(row));
  }
  if (countBefore != count()) emit countChanged();
}

void SessionsTableModel::setSelectable(bool selectable) {
  if (selectable_ == selectable) return;
  selectable_ = selectable;
  emit selectableChanged();
}

void SessionsTableModel::setSortValue(int sort) {
  // Only 0 to 2 are sort keys; other values and the current key are ignored.
  if (sort < 0 || sort > 2 || SortKey(sort) == sort_) return;
  sort_ = SortKey(sort);
  rebuild();
  emit orderChanged();
}

void SessionsTableModel::setAscending(bool ascending) {
  if (ascending_ == ascending) return;
  ascending_ = ascending;
  rebuild();
  emit orderChanged();
}

void SessionsTableModel::setWidth(double width) {
  if (width_ == width) return;
  width_ = width;
  // A negative width counts as neither compact nor narrow. compactChanged is emitted on any width
  // change and covers both flags.
  const bool compact = width_ >= 0 && isCompact(width_);
  if (compact != compact_) compact_ = compact;
  narrow_ = width_ >= 0 && isNarrow(width_);
  emit compactChanged();
}

bool SessionsTableModel::allSelected() const {
  // Only the counts are compared: ids of rows that have left still count.
  return !records_.isEmpty() && selected_.size() == records_.size();
}

QString SessionsTableModel::emptyText() const {
  if (!records_.isEmpty()) return {};
  const bool hasReport = app_ && app_->usage().report().has_value();
  // With no records, the text tells a report not yet read apart from a report with no sessions.
  return hasReport ? QStringLiteral("No sessions yet.") : QStringLiteral("Reading your sessions…");
}

QList<app::SessionUsage> SessionsTableModel::shownRecords() const {
  QList<app::SessionUsage> out;
  // In display order, capped like the table.
  for (int i : shown_) out.append(records_[i]);
  return out;
}

void SessionsTableModel::press(int key) {
  if (key < 0 || key > 2) return;
  // Pressing the sorted column flips its direction, while another column starts descending. From
  // date descending, date gives ascending, then spend gives spend descending.
  if (SortKey(key) == sort_) {
    ascending_ = !ascending_;
  } else {
    sort_ = SortKey(key);
    ascending_ = false;
  }
  rebuild();
  emit orderChanged();
}

QVariantMap SessionsTableModel::symbol(int key) const {
  // Keys outside 0..2 are clamped.
  const SortSymbol s = sortSymbol(SortKey(std::clamp(key, 0, 2)), sort_, ascending_);
  return {{QStringLiteral("name"), s.name}, {QStringLiteral("active"), s.active}};
}

void SessionsTableModel::setSelected(const QString& id, bool on) {
  const bool had = selected_.contains(id);
  if (had == on) return;
  if (on)
    selected_.insert(id);
  else
    selected_.remove(id);
  // Selection is kept by id, so it survives reorders; only the row showing the id is told.
  for (int row = 0; row < int(shown_.size()); ++row)
    if (records_[shown_[std::size_t(row)]].id == id) emit dataChanged(index(row), index(row), {SelectedRole});
  emit selectionChanged();
}

void SessionsTableModel::setAllSelected(bool on) {
  QSet<QString> next;
  if (on)
    for (const auto& r : records_) next.insert(r.id);
  if (next == selected_) return;
  selected_ = std::move(next);
  if (!shown_.empty()) emit dataChanged(index(0), index(int(shown_.size()) - 1), {SelectedRole});
  emit selectionChanged();
}

void SessionsTableModel::clearSelection() { setAllSelected(false); }

bool SessionsTableModel::resume(int row) const {
  const app::SessionUsage* record = at(row);
  // Each row action first needs a row with a record; resume also needs an app.
  return record && app_ && app_->resumeInTerminal(*record);
}

bool SessionsTableModel::openFolder(int row) const {
  const app::SessionUsage* record = at(row);
  // Qualified to reach the free function that this member's name hides.
  return record && dashboard::openFolder(record->cwd);
}

void SessionsTableModel::copyId(int row) const {
  if (const app::SessionUsage* record = at(row)) copySessionId(record->id);
}

}  // namespace vesh::dashboard
