/*
 * Feeds the board to QML. BoardModel rebuilds the Board whenever the app's sessions or usage
 * report change. It turns each column's first kColumnCards items into variant maps and hands them
 * to three BoardCards list models. Each BoardCards matches the new maps to its rows by "id" and
 * signals only the removes, inserts, moves and updates needed, so drawn cards survive a rebuild.
 * Taps and the terminal button find the card in the full board and carry out board.cpp's plan
 * through the app model. BoardCardLayout gives QML a card's height, which BoardCards also sums,
 * and a rounded-rectangle path.
 */
#include "app/dashboard/usage/board_view.h"

#include "app/kit/format.h"
#include "app/kit/theme.h"
#include "app/model/app_model.h"

#include <QDateTime>
#include <QSet>

#include <array>
#include <vector>
#include <utility>

namespace vesh::dashboard {

namespace {

QString toneName(LineTone tone) {
  switch (tone) {
    case LineTone::green: return QStringLiteral("green");
    case LineTone::orange: return QStringLiteral("orange");
    case LineTone::blue: return QStringLiteral("blue");
    case LineTone::red: return QStringLiteral("red");
  }
  // Reached only for a value outside the four tones.
  return QStringLiteral("green");
}

QVariantMap value(const BoardItem& item) {
  QVariantMap m;
  m[QStringLiteral("id")] = item.id;
  m[QStringLiteral("agent")] = item.agent;
  m[QStringLiteral("title")] = item.title;
  m[QStringLiteral("lineIcon")] = item.line.icon;
  m[QStringLiteral("lineText")] = item.line.text;
  m[QStringLiteral("tone")] = toneName(item.line.tone);
  // A missing model or branch becomes an empty string, which BoardCardLayout::height reads as no
  // row.
  m[QStringLiteral("model")] = item.model.value_or(QString());
  m[QStringLiteral("branch")] = item.branch.value_or(QString());
  m[QStringLiteral("hasTokens")] = item.tokens.has_value();
  // Reads as total, then output, each through kit::format::tokens.
  m[QStringLiteral("tokensText")] =
      item.tokens ? kit::format::tokens(item.tokens->total) + QStringLiteral(" / ") + kit::format::tokens(item.tokens->output)
                  : QString();
  m[QStringLiteral("hasCost")] = item.cost.has_value();
  m[QStringLiteral("cost")] = item.cost.value_or(0.0);
  m[QStringLiteral("time")] = double(item.time);
  m[QStringLiteral("cwd")] = item.cwd;
  return m;
}

QVariantList values(const std::vector<BoardItem>& items) {
  QVariantList out;
  // Only the first kColumnCards (30) items become cards, while BoardModel's counts stay the full
  // column sizes.
  const std::size_t n = std::min<std::size_t>(items.size(), kColumnCards);
  out.reserve(qsizetype(n));
  for (std::size_t i = 0; i < n; ++i) out.append(value(items[i]));
  return out;
}

// Which of n rows are placed, counted before a row in O(log n) (a Fenwick tree).
class PlacedRows {
 public:
  explicit PlacedRows(int n) : tree_(std::size_t(n) + 1, 0) {}
  void add(int row) {
    // i & (~i + 1) is the lowest set bit of i. Row r is stored at index r + 1, and the loop climbs
    // to each range that covers it.
    for (auto i = std::size_t(row) + 1; i < tree_.size(); i += i & (~i + 1)) ++tree_[i];
  }
  int before(int row) const {
    int n = 0;
    // Sums index r down to 1, which counts the placed rows below r. With n 4 and row 2 added
    // (tree[3] and tree[4] raised), before(3) reads tree[3] and tree[2] and gives 1.
    for (auto i = std::size_t(row); i > 0; i -= i & (~i + 1)) n += tree_[i];
    return n;
  }

 private:
  std::vector<int> tree_;
};

}  // namespace

int BoardCards::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant BoardCards::data(const QModelIndex& index, int role) const {
  // Only the entry role has data: the card's whole map.
  if (role != EntryRole || !checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
  return cards_[index.row()];
}

QHash<int, QByteArray> BoardCards::roleNames() const { return {{EntryRole, "entry"}}; }

bool BoardCards::setCards(const QVariantList& values) {
  const int countBefore = count();
  bool changed = false;
  QList<QVariantMap> next;
  next.reserve(values.size());
  QSet<QString> ids;
  for (const QVariant& v : values) {
    next << v.toMap();
    ids.insert(next.back().value(QStringLiteral("id")).toString());
  }
  const auto idAt = [](const QList<QVariantMap>& list, qsizetype i) {
    return list[i].value(QStringLiteral("id")).toString();
  };
  if (ids.size() != next.size()) {
    // Two cards of one id cannot be told apart: start over.
    changed = cards_ != next;
    beginResetModel();
    cards_ = std::move(next);
    endResetModel();
  } else {
    // Back to front, so each removal leaves the rows still to check at their indexes.
    for (int row = count() - 1; row >= 0; --row) {
      if (ids.contains(idAt(cards_, row))) continue;
      beginRemoveRows({}, row, row);
      cards_.removeAt(row);
      endRemoveRows();
      changed = true;
    }
    // The old rows that stay keep their order; each step takes one of them
    // (or a new card) to the front of the rows not placed yet. A card's row
    // is then its old place, less the rows placed before it, after the rows
    // placed so far: a map and a count, no scan.
    QHash<QString, int> oldRow;
    oldRow.reserve(cards_.size());
    for (int row = 0; row < count(); ++row) oldRow.insert(idAt(cards_, row), row);
    PlacedRows placed(count());
    for (int row = 0; row < int(next.size()); ++row) {
      const auto old = oldRow.constFind(idAt(next, row));
      if (old == oldRow.cend()) {
        beginInsertRows({}, row, row);
        cards_.insert(row, next[row]);
        endInsertRows();
        changed = true;
        continue;
      }
      // Example: old [A, B, C], next [C, A, B]. C, at old 2 with none placed, sits at row 2 and
      // moves to 0. A then sits at 1 and stays. B, at old 1 with A placed, gives 2 + 1 - 1 = 2 and
      // stays. Since at is never below row, every move takes a row up.
      const int at = row + *old - placed.before(*old);
      placed.add(*old);
      if (at != row) {
        beginMoveRows({}, at, at, {}, row);
        cards_.move(at, row);
        endMoveRows();
        changed = true;
      }
      // A card that stayed but whose map differs is replaced in place, with one dataChanged for
      // its row.
      if (cards_[row] != next[row]) {
        cards_[row] = next[row];
        emit dataChanged(index(row), index(row), {EntryRole});
        changed = true;
      }
    }
  }
  if (countBefore != count()) emit countChanged();
  double height = 0;
  // Two cards without model or branch are 98 each, so the column is 98 + 10 + 98 = 206.
  for (qsizetype i = 0; i < cards_.size(); ++i) height += BoardCardLayout::height(cards_[i]) + (i > 0 ? kCardSpacing : 0);
  if (height != fullHeight_) {
    fullHeight_ = height;
    emit fullHeightChanged();
  }
  return changed;
}

BoardModel::BoardModel(QObject* parent) : QObject(parent) {}

void BoardModel::setApp(app::AppModel* app) {
  if (app_ == app) return;
  // Old connections are dropped first so that an earlier app no longer triggers rebuilds.
  for (const auto& c : connections_) disconnect(c);
  connections_.clear();
  app_ = app;
  if (app_) {
    connections_ << connect(app_, &app::AppModel::sessionsChanged, this, &BoardModel::rebuild)
                 << connect(&app_->usage(), &app::UsageStore::reportChanged, this, &BoardModel::rebuild);
  }
  emit appChanged();
  // Rebuilt at once; a null app empties the board.
  rebuild();
}

void BoardModel::rebuild() {
  if (app_) {
    const auto& report = app_->usage().report();
    // The store's report is optional, and a missing one reaches Board::build as null, so only live
    // sessions show.
    board_ = Board::build(app_->sessions(), report ? &*report : nullptr, QDateTime::currentMSecsSinceEpoch());
  } else {
    board_ = {};
  }
  // The columns keep their cards by id; the same cards are no change.
  const bool working = workingCards_.setCards(values(board_.working));
  const bool needsYou = needsYouCards_.setCards(values(board_.needsYou));
  const bool done = doneCards_.setCards(values(board_.done));
  // changed is emitted only when some column's cards differ.
  if (working || needsYou || done) emit changed();
}

const BoardItem* BoardModel::find(const QString& id) const {
  // Searches the full columns, not only the cards shown.
  for (const auto* column : {&board_.working, &board_.needsYou, &board_.done})
    for (const auto& item : *column)
      if (item.id == id) return &item;
  return nullptr;
}

void BoardModel::run(const TapPlan& plan, const BoardItem& item) const {
  if (!app_) return;
  // A resume plan needs the card's record; without one, nothing happens.
  if (plan.action == CardAction::focusFolder)
    app_->focusTerminal(plan.folder);
  else if (item.usage)
    app_->resumeInTerminal(*item.usage);
}

void BoardModel::tap(const QString& id) const {
  const BoardItem* item = find(id);
  if (!item || !app_) return;
  std::optional<app::Session> live;
  // The live session is looked up only for a card with a record, since tapPlan focuses the card's
  // folder otherwise.
  if (item->usage) {
    const QVariant value = app_->liveSession(*item->usage);
    if (value.isValid()) live = value.value<app::Session>();
  }
  run(tapPlan(*item, live), *item);
}

void BoardModel::openInTerminal(const QString& id) const {
  if (const BoardItem* item = find(id)) run(buttonPlan(*item), *item);
}

QColor BoardModel::toneColor(const QString& tone, const kit::ThemePalette& palette) const {
  // Orange and red come from the theme's instance, and blue and green from the given palette; any
  // other name reads green.
  if (tone == u"orange") return kit::Theme::instance()->orange;
  if (tone == u"red") return kit::Theme::instance()->red;
  if (tone == u"blue") return palette.blue;
  return palette.green;
}

}  // namespace vesh::dashboard

namespace vesh::dashboard {

double BoardCardLayout::height(const QVariantMap& item) {
  constexpr double padding = 13, header = 24, line = 17, spacing = 7;
  int rows = 0;
  if (!item.value(QStringLiteral("model")).toString().isEmpty()) ++rows;
  if (!item.value(QStringLiteral("branch")).toString().isEmpty()) ++rows;
  // Two paddings, a header, and the status and figure lines each with spacing, then 24 more per
  // model or branch row: 98 with neither, 146 with both.
  return 2 * padding + header + 2 * (spacing + line) + rows * (spacing + line);
}

QString BoardCardLayout::roundedRect(double x, double y, double width, double height, double radius) {
  // The radius is held between zero and half the shorter side: width 100, height 40 and radius 30
  // give 20.
  const double r = std::max(0.0, std::min({radius, width / 2, height / 2}));
  const auto n = [](double v) { return QString::number(v, 'f', 2); };
  // The path starts after the top-left corner and runs clockwise, with each corner a quarter arc
  // (sweep flag 1). Coordinates are written with two decimals.
  return QStringLiteral("M %1 %2 L %3 %2 A %4 %4 0 0 1 %5 %6 L %5 %7 A %4 %4 0 0 1 %3 %8 L %1 %8 "
                        "A %4 %4 0 0 1 %9 %7 L %9 %6 A %4 %4 0 0 1 %1 %2 Z")
      .arg(n(x + r), n(y), n(x + width - r), n(r), n(x + width), n(y + r), n(y + height - r), n(y + height), n(x));
}

}  // namespace vesh::dashboard
