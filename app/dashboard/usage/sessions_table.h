// The sessions table: its order (date, spend or tokens, either way), the cut
// to the rows it draws, the ticked ids, the compact layout below 900 wide
// and the narrow one below 760,
// and each row's live status, read from the application model.
#pragma once

#include "app/model/usage_records.h"

#include "app/model/app_model.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <span>
#include <vector>

namespace vesh::dashboard {

enum class SortKey { date, spend, tokens };

// Indexes into rows, largest key first with equal keys in input order (a
// cost that is not a number goes last); ascending is that order read
// backwards, except that costs that are not numbers stay last.
std::vector<int> sortedOrder(std::span<const app::SessionUsage> rows, SortKey key, bool ascending);

inline constexpr int kMaxTableRows = 200;
inline constexpr double kCompactBelow = 900;
inline bool isCompact(double width) { return width < kCompactBelow; }
// Below this (the page on a 1024-wide screen) narrower number columns and
// gaps leave the session's title room to be read.
inline constexpr double kNarrowBelow = 760;
inline bool isNarrow(double width) { return width < kNarrowBelow; }

struct SortSymbol {
  QString name;
  bool active = false;  // ink2 when active, faint otherwise
  bool operator==(const SortSymbol&) const = default;
};
SortSymbol sortSymbol(SortKey button, SortKey sort, bool ascending);

class SessionsTableModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  // The application model: live sessions for the status, the report for the
  // empty text, the terminal and folder actions.
  Q_PROPERTY(vesh::app::AppModel* app READ app WRITE setApp NOTIFY appChanged)
  // SessionUsage values in the caller's order.
  Q_PROPERTY(QVariantList rows READ rows WRITE setRows NOTIFY rowsChanged)
  Q_PROPERTY(bool selectable READ selectable WRITE setSelectable NOTIFY selectableChanged)
  // 0 date, 1 spend, 2 tokens.
  Q_PROPERTY(int sort READ sortValue WRITE setSortValue NOTIFY orderChanged)
  Q_PROPERTY(bool ascending READ ascending WRITE setAscending NOTIFY orderChanged)
  // The table's width, which decides the compact layout.
  Q_PROPERTY(double width READ width WRITE setWidth NOTIFY compactChanged)
  Q_PROPERTY(bool compact READ compact NOTIFY compactChanged)
  Q_PROPERTY(bool narrow READ narrow NOTIFY compactChanged)
  Q_PROPERTY(int count READ count NOTIFY countChanged)
  Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
  Q_PROPERTY(bool allSelected READ allSelected NOTIFY selectionChanged)
  // "Reading your sessions…" before the first report, then "No sessions yet.";
  // empty while there are rows.
  Q_PROPERTY(QString emptyText READ emptyText NOTIFY emptyTextChanged)

 public:
  enum Role {
    RecordRole = Qt::UserRole + 1,
    IdRole,
    ShortIdRole,
    SelectedRole,
    WaitingRole,     // the "Waiting" capsule instead of the pill
    PillStatusRole,  // 0..3, or -1 for none ("Done")
    RedSpendRole,
    TimeRole,        // time of day of the last message
  };
  Q_ENUM(Role)

  explicit SessionsTableModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  app::AppModel* app() const { return app_; }
  void setApp(app::AppModel* app);
  QVariantList rows() const { return rowValues_; }
  void setRows(const QVariantList& rows);
  void setRecords(QList<app::SessionUsage> rows);
  bool selectable() const { return selectable_; }
  void setSelectable(bool selectable);
  SortKey sort() const { return sort_; }
  int sortValue() const { return int(sort_); }
  void setSortValue(int sort);
  bool ascending() const { return ascending_; }
  void setAscending(bool ascending);
  double width() const { return width_; }
  void setWidth(double width);
  bool compact() const { return compact_; }
  bool narrow() const { return narrow_; }
  int count() const { return int(shown_.size()); }
  int selectedCount() const { return int(selected_.size()); }
  bool allSelected() const;
  QString emptyText() const;
  const QSet<QString>& selected() const { return selected_; }
  // The drawn records, in order.
  QList<app::SessionUsage> shownRecords() const;

  // A sort button: the same key flips the direction, another starts
  // descending by it.
  Q_INVOKABLE void press(int key);
  Q_INVOKABLE QVariantMap symbol(int key) const;
  Q_INVOKABLE void setSelected(const QString& id, bool on);
  // The header's box: every row (drawn or not), or none.
  Q_INVOKABLE void setAllSelected(bool on);
  Q_INVOKABLE void clearSelection();

  // The row menu.
  Q_INVOKABLE bool resume(int row) const;
  Q_INVOKABLE bool openFolder(int row) const;
  Q_INVOKABLE void copyId(int row) const;

 signals:
  void appChanged();
  void rowsChanged();
  void selectableChanged();
  void orderChanged();
  void compactChanged();
  void countChanged();
  void selectionChanged();
  void emptyTextChanged();

 private:
  void rebuild();
  void rebuild(const QList<app::SessionUsage>& before);
  void liveChanged();
  const app::SessionUsage* at(int row) const;

  QPointer<app::AppModel> app_;
  QMetaObject::Connection sessionsConnection_, reportConnection_;
  QVariantList rowValues_;
  QList<app::SessionUsage> records_;
  std::vector<int> shown_;  // indexes into records_
  bool selectable_ = false;
  SortKey sort_ = SortKey::date;
  bool ascending_ = false;
  double width_ = -1;
  bool compact_ = false;
  bool narrow_ = false;
  QSet<QString> selected_;
};

}  // namespace vesh::dashboard
