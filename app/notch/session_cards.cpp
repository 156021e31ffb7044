#include "app/notch/session_cards.h"

#include "app/model/app_model.h"
#include "app/model/usage_records.h"
#include "app/notch/card_text.h"

#include <QDateTime>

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
    connections_ << connect(model, &app::AppModel::sessionsChanged, this, &SessionCards::rebuild)
                 << connect(&model->usage(), &app::UsageStore::reportChanged, this, &SessionCards::rebuild)
                 << connect(model, &QObject::destroyed, this, [this] { setCards({}); });
  }
  rebuild();
  emit appChanged();
}

void SessionCards::setClock(std::function<std::int64_t()> clock) {
  clock_ = std::move(clock);
  rebuild();
}

void SessionCards::rebuild() { setCards(app_ ? makeCards(*app_, clock_()) : QList<SessionCard>()); }

void SessionCards::setCards(QList<SessionCard> next) {
  const int before = count();
  const QStringList nextIds = identities(next);

  for (int i = static_cast<int>(ids_.size()) - 1; i >= 0; --i) {
    if (nextIds.contains(ids_[i])) continue;
    beginRemoveRows({}, i, i);
    ids_.removeAt(i);
    cards_.removeAt(i);
    endRemoveRows();
  }
  // Rows before i match the new list already; each id is in ids_ once.
  for (int i = 0; i < next.size(); ++i) {
    const int at = static_cast<int>(ids_.indexOf(nextIds[i], i));
    if (at < 0) {
      beginInsertRows({}, i, i);
      ids_.insert(i, nextIds[i]);
      cards_.insert(i, std::move(next[i]));
      endInsertRows();
      continue;
    }
    if (at != i) {
      beginMoveRows({}, at, at, {}, i);
      ids_.move(at, i);
      cards_.move(at, i);
      endMoveRows();
    }
    replace(i, std::move(next[i]));
  }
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
