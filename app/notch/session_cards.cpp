#include "app/notch/session_cards.h"

#include "app/model/app_model.h"
#include "app/model/usage_records.h"
#include "app/notch/card_text.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <optional>
#include <vector>

namespace vesh::notch {
namespace {

// A key seen before in the same list gets its count appended, so every row
// keeps an identity of its own.
QStringList identities(const QList<SessionCard>& cards) {
  QStringList ids;
  ids.reserve(cards.size());
  QHash<QString, int> seen;
  for (const SessionCard& card : cards) {
    const int n = seen[card.session.key]++;
    ids << (n == 0 ? card.session.key : card.session.key + QLatin1Char('#') + QString::number(n));
  }
  return ids;
}

// The rows of `ids` (in their current order) that can keep their places: a
// longest run whose places in the new list rise. O(n log n).
QSet<QString> inOrder(const QStringList& ids, const QHash<QString, int>& target) {
  const auto n = static_cast<std::size_t>(ids.size());
  std::vector<int> places(n);
  for (std::size_t k = 0; k < n; ++k) places[k] = target.value(ids[qsizetype(k)]);
  std::vector<std::size_t> tails;  // per length, the row ending the run with the lowest place
  std::vector<std::ptrdiff_t> previous(n, -1);
  for (std::size_t k = 0; k < n; ++k) {
    const auto it = std::lower_bound(tails.begin(), tails.end(), places[k],
                                     [&](std::size_t row, int place) { return places[row] < place; });
    if (it != tails.begin()) previous[k] = std::ptrdiff_t(*(it - 1));
    if (it == tails.end()) tails.push_back(k);
    else *it = k;
  }
  QSet<QString> rows;
  for (std::ptrdiff_t k = tails.empty() ? -1 : std::ptrdiff_t(tails.back()); k >= 0; k = previous[std::size_t(k)])
    rows.insert(ids[qsizetype(k)]);
  return rows;
}

// A request much like a first real one: a command long enough to fill the
// collapsed lines, with the key hints.
SessionCard sampleCard(std::int64_t nowMs) {
  app::Session s;
  s.key = QStringLiteral("sample");
  s.agent = QStringLiteral("Claude");
  s.name = QStringLiteral("Vesh Agent");
  s.status = app::SessionStatus::NeedsYou;
  s.lastEventMs = quint64(nowMs);
  app::PendingApproval& request = s.pending.emplace();
  request.tool = QStringLiteral("Bash");
  request.subject = QStringLiteral("echo ") + QString(120, u'x');
  request.action = QStringLiteral("run a command");
  request.atMs = quint64(nowMs);
  return makeCard(s, std::nullopt, true, nowMs);
}

}  // namespace

SessionCards::SessionCards(QObject* parent)
    : QAbstractListModel(parent), clock_([] { return QDateTime::currentMSecsSinceEpoch(); }) {}

QObject* SessionCards::app() const { return app_.data(); }

void SessionCards::setApp(QObject* object) {
  auto* model = qobject_cast<app::AppModel*>(object);
  if (model == app_) return;
  for (const auto& c : connections_) disconnect(c);
  connections_.clear();
  app_ = model;
  if (model) {
    connections_ << connect(model, &app::AppModel::sessionsChanged, this, &SessionCards::sessionsChanged)
                 << connect(&model->usage(), &app::UsageStore::reportChanged, this, &SessionCards::rebuild)
                 << connect(model, &QObject::destroyed, this, [this] { setCards({}); });
  }
  rebuild();
  emit appChanged();
}

void SessionCards::setSample(bool sample) {
  if (sample == sample_) return;
  sample_ = sample;
  rebuild();
  emit sampleChanged();
}

void SessionCards::setClock(std::function<std::int64_t()> clock) {
  clock_ = std::move(clock);
  rebuild();
}

void SessionCards::rebuild() {
  if (sample_) return setCards({sampleCard(clock_())});
  setCards(app_ ? makeCards(*app_, clock_()) : QList<SessionCard>());
}

void SessionCards::sessionsChanged() {
  if (sample_ || !app_) return rebuild();
  // A session the engine left as it was keeps its card (the usage report did
  // not change either, or rebuild() would have run); only its age is told
  // again. The texts are shared with the previous list, so telling an
  // unchanged session costs a few pointer compares, and a burst of hundreds
  // of sessions remakes only the cards of those that changed.
  const QList<app::Session>& sessions = app_->sessions();
  const QList<SessionCard>& cards = cards_;
  const qsizetype hinted = app_->firstPendingRow();
  const std::int64_t now = clock_();
  const qsizetype n = sessions.size();
  const qsizetype m = cards.size();
  // Rows before `same` and the last `tail` rows hold the same sessions as before.
  qsizetype same = 0;
  while (same < n && same < m && cards[same].session.key == sessions[same].key) ++same;
  qsizetype tail = 0;
  while (tail < n - same && tail < m - same && cards[m - 1 - tail].session.key == sessions[n - 1 - tail].key) ++tail;
  QHash<QString, qsizetype> rows;  // the last row of each key between them
  rows.reserve(m - same - tail);
  for (qsizetype r = same; r < m - tail; ++r) rows.insert(cards[r].session.key, r);

  // With every key once in both lists a row's identity is its key; else
  // every row gets a card and the whole list is diffed.
  bool unique = unique_;
  if (unique) {
    QSet<QString> fresh;
    for (qsizetype i = same; unique && i < n - tail; ++i) {
      const QString& key = sessions[i].key;
      if (fresh.contains(key)) unique = false;
      fresh.insert(key);
      if (rows.contains(key)) continue;
      for (qsizetype r = 0; unique && r < same; ++r) unique = cards[r].session.key != key;
      for (qsizetype r = m - tail; unique && r < m; ++r) unique = cards[r].session.key != key;
    }
  }

  std::optional<QHash<QString, qsizetype>> allRows;  // without `unique`, made the first time a row moved
  std::vector<Row> next;
  next.reserve(std::size_t(n));
  for (qsizetype i = 0; i < n; ++i) {
    const app::Session& s = sessions[i];
    qsizetype r = -1;
    if (unique) {
      r = i < same ? i : i >= n - tail ? i - n + m : rows.value(s.key, -1);
    } else if (i < m && cards[i].session.key == s.key) {
      r = i;
    } else {
      if (!allRows) {
        allRows.emplace();
        allRows->reserve(m);
        for (qsizetype k = 0; k < m; ++k) allRows->insert(cards[k].session.key, k);  // the last row of a key
      }
      r = allRows->value(s.key, -1);
    }
    const SessionCard* before = r >= 0 ? &cards[r] : nullptr;
    Row row{unique ? s.key : QString(), nullptr, std::nullopt};
    // Only a card that offers the answers shows the hints.
    if (before && before->session == s &&
        before->showsShortcuts == (i == hinted && before->kind == SessionCard::Kind::Attention)) {
      if (unique) {
        if (before->kind == SessionCard::Kind::Running) row.age = ageOf(s, now);
      } else {
        row.card = std::make_unique<SessionCard>(*before);
        if (row.card->kind == SessionCard::Kind::Running) row.card->age = ageOf(s, now);
      }
    } else {
      row.card = std::make_unique<SessionCard>(makeCard(s, app_->usage(s), i == hinted, now));
    }
    next.push_back(std::move(row));
  }
  if (unique) return apply(std::move(next));
  QList<SessionCard> made;
  made.reserve(n);
  for (auto& row : next) made.append(std::move(*row.card));
  setCards(std::move(made));
}

void SessionCards::setCards(QList<SessionCard> cards) {
  const QStringList ids = identities(cards);
  std::vector<Row> next;
  next.reserve(std::size_t(cards.size()));
  for (qsizetype i = 0; i < cards.size(); ++i)
    next.push_back(Row{ids[i], std::make_unique<SessionCard>(std::move(cards[i])), std::nullopt});
  apply(std::move(next));
}

void SessionCards::apply(std::vector<Row> next) {
  const int before = count();
  const int n = static_cast<int>(next.size());
  // The rows before `first` and the last `tail` rows are where they were.
  int first = 0;
  while (first < n && first < count() && ids_[first] == next[std::size_t(first)].id) ++first;
  int tail = 0;
  while (tail < n - first && tail < count() - first && ids_[count() - 1 - tail] == next[std::size_t(n - 1 - tail)].id)
    ++tail;
  const int nextEnd = n - tail;
  std::vector<bool> inserted(static_cast<std::size_t>(n), false);
  const auto idOf = [&](int i) -> const QString& { return next[std::size_t(i)].id; };

  if (first < nextEnd || first < count() - tail) {
    QHash<QString, int> target;  // each new row's place
    target.reserve(nextEnd - first);
    for (int i = first; i < nextEnd; ++i) target.insert(idOf(i), i);

    // Rows whose identity left, each run of neighbours at once, from the end.
    for (int end = count() - tail; end > first;) {
      if (target.contains(ids_[end - 1])) {
        --end;
        continue;
      }
      int from = end - 1;
      while (from > first && !target.contains(ids_[from - 1])) --from;
      beginRemoveRows({}, from, end - 1);
      ids_.remove(from, end - from);
      cards_.remove(from, end - from);
      endRemoveRows();
      end = from;
    }

    // The rows that stay where they are: the longest run of kept rows already
    // in the new order. Only the others move, so a session that jumps to the
    // top is one move, not a shift of every row below it.
    const QStringList window = ids_.mid(first, count() - tail - first);
    const QSet<QString> fixed = inOrder(window, target);
    const QSet<QString> kept(window.cbegin(), window.cend());

    // From the last new row to the first, each row that is new or must move
    // goes right before the row that follows it in the new list.
    std::optional<QString> anchor;  // the row after, none at the end
    if (nextEnd < n) anchor = idOf(nextEnd);
    const auto placeOf = [&](const std::optional<QString>& id) {
      return id ? static_cast<int>(ids_.lastIndexOf(*id)) : count();
    };
    for (int i = nextEnd - 1; i >= first;) {
      const QString& id = idOf(i);
      if (fixed.contains(id)) {
        anchor = id;
        --i;
        continue;
      }
      if (!kept.contains(id)) {
        // A run of new rows goes in at once.
        int from = i;
        while (from > first && !kept.contains(idOf(from - 1))) --from;
        const int at = placeOf(anchor);
        const int k = i - from + 1;
        beginInsertRows({}, at, at + k - 1);
        ids_.insert(at, k, QString());
        cards_.insert(at, k, SessionCard());
        for (int j = 0; j < k; ++j) {
          Row& row = next[std::size_t(from + j)];
          ids_[at + j] = row.id;
          if (row.card) cards_[at + j] = std::move(*row.card);
          inserted[std::size_t(from + j)] = true;
        }
        endInsertRows();
        anchor = idOf(from);
        i = from - 1;
        continue;
      }
      const qsizetype from = ids_.lastIndexOf(id);
      int to = placeOf(anchor);
      if (from != to - 1) {
        beginMoveRows({}, int(from), int(from), {}, to);
        if (from < to) --to;  // the row leaves a gap before its new place
        ids_.move(from, to);
        cards_.move(from, to);
        endMoveRows();
      }
      anchor = id;
      --i;
    }
  }

  for (int i = 0; i < n; ++i) {
    Row& row = next[std::size_t(i)];
    if (inserted[std::size_t(i)]) continue;
    if (row.card) {
      replace(i, std::move(*row.card));
    } else if (row.age && cards_.at(i).age != *row.age) {
      cards_[i].age = std::move(*row.age);
      emit dataChanged(index(i), index(i), {AgeRole});
    }
  }
  unique_ = true;
  for (int i = 0; unique_ && i < n; ++i) unique_ = ids_.at(i) == cards_.at(i).session.key;
  if (count() != before) emit countChanged();
}

void SessionCards::replace(int row, SessionCard card) {
  if (cards_[row] == card) return;
  QList<int> changed;
  const auto names = roleNames();
  for (auto it = names.cbegin(); it != names.cend(); ++it)
    if (value(cards_[row], it.key()) != value(card, it.key())) changed << it.key();
  cards_[row] = std::move(card);
  if (!changed.isEmpty()) emit dataChanged(index(row), index(row), changed);
}

QString SessionCards::alwaysAllowTip(const QString& key) const {
  const qsizetype row = ids_.indexOf(key);
  if (!app_ || row < 0 || !cards_[row].session.pending) return {};
  return notch::alwaysAllowTip(app_->suggestedRule(cards_[row].session));
}

QString SessionCards::detail(const QString& key) const {
  const qsizetype row = ids_.indexOf(key);
  return row < 0 ? QString() : cards_[row].detail;
}

int SessionCards::hintedRow() const {
  const auto it = std::find_if(cards_.cbegin(), cards_.cend(), [](const SessionCard& c) { return c.showsShortcuts; });
  return it == cards_.cend() ? -1 : static_cast<int>(it - cards_.cbegin());
}

int SessionCards::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant SessionCards::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  return value(cards_[index.row()], role);
}

QVariant SessionCards::value(const SessionCard& c, int role) {
  switch (role) {
    case KeyRole: return c.session.key;
    case KindRole: return c.kind == SessionCard::Kind::Attention ? Attention : Running;
    case SessionRole: return QVariant::fromValue(c.session);
    case TitleRole: return c.title;
    case AgentRole: return c.session.agent;
    case FailedRole: return c.failed;
    case StatusWordRole: return c.statusWord;
    case BannerTitleRole: return c.bannerTitle;
    case BannerSymbolRole: return c.bannerSymbol;
    case DetailRole: return c.detail;
    case DetailRestRole: return c.detailRest;
    case PreviewRole: return c.preview;
    case TailBreaksRole: return c.tailBreaks;
    case TailCharsRole: return c.tailChars;
    case HasAnswersRole: return c.hasAnswers;
    case ShowsShortcutsRole: return c.showsShortcuts;
    case DenyKeysRole: return c.denyKeys;
    case AlwaysAllowKeysRole: return c.alwaysAllowKeys;
    case AllowKeysRole: return c.allowKeys;
    case AgeRole: return c.age;
    case UsageRole: return c.usage ? QVariant::fromValue(app::SessionUsage::from(*c.usage)) : QVariant();
    case BranchLineRole: return c.branchLine;
    case SpendRole: return c.spend;
    case TokensRole: return c.tokens;
    case PromptRole: return c.prompt;
    case MessageRole: return c.message;
    case ActivityRole: return c.activity;
    case WorkingRole: return c.working;
    case StateTextRole: return c.stateText;
    default: return {};
  }
}

QHash<int, QByteArray> SessionCards::roleNames() const {
  static const QHash<int, QByteArray> names{
      {KeyRole, "key"},
      {KindRole, "kind"},
      {SessionRole, "session"},
      {TitleRole, "title"},
      {AgentRole, "agent"},
      {FailedRole, "failed"},
      {StatusWordRole, "statusWord"},
      {BannerTitleRole, "bannerTitle"},
      {BannerSymbolRole, "bannerSymbol"},
      {DetailRole, "detail"},
      {DetailRestRole, "detailRest"},
      {PreviewRole, "preview"},
      {TailBreaksRole, "tailBreaks"},
      {TailCharsRole, "tailChars"},
      {HasAnswersRole, "hasAnswers"},
      {ShowsShortcutsRole, "showsShortcuts"},
      {DenyKeysRole, "denyKeys"},
      {AlwaysAllowKeysRole, "alwaysAllowKeys"},
      {AllowKeysRole, "allowKeys"},
      {AgeRole, "age"},
      {UsageRole, "usage"},
      {BranchLineRole, "branchLine"},
      {SpendRole, "spend"},
      {TokensRole, "tokens"},
      {PromptRole, "prompt"},
      {MessageRole, "message"},
      {ActivityRole, "activity"},
      {WorkingRole, "working"},
      {StateTextRole, "stateText"},
  };
  return names;
}

}  // namespace vesh::notch
