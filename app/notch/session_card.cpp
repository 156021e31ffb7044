#include "app/notch/session_card.h"

#include "app/kit/format.h"
#include "app/model/app_model.h"

#include <algorithm>

namespace vesh::notch {
namespace {

using app::SessionStatus;

const QString kDot = QStringLiteral(" · ");

QString text(const std::string& s) { return QString::fromStdString(s); }

// The branch, then the short model name, whichever exist.
QString branchLine(const app::Session& session, const std::optional<VeshSessionUsage>& usage) {
  QStringList parts;
  if (usage && usage->branch && !usage->branch->empty()) {
    parts << text(*usage->branch);
  } else {
    const QStringList pieces = session.name.split(kDot);
    if (pieces.size() >= 2) parts << pieces[1];
  }
  if (usage) {
    const QString model = kit::format::shortModel(text(usage->model));
    if (!model.isEmpty()) parts << model;
  }
  return parts.join(kDot);
}

void fillAttention(SessionCard& card, const std::optional<app::AllowRuleItem>& rule, bool showsShortcuts) {
  const app::Session& s = card.session;
  card.failed = s.status == SessionStatus::Failed;
  card.statusWord = card.failed ? QStringLiteral("Stopped") : QStringLiteral("Needs you");
  if (card.failed)
    card.bannerTitle = QStringLiteral("RUN STOPPED");
  else if (s.pending)
    card.bannerTitle = QStringLiteral("PERMISSION PENDING · ") + s.pending->tool.toUpper();
  else
    card.bannerTitle = QStringLiteral("WAITING FOR YOU");
  card.bannerSymbol = card.failed ? QStringLiteral("exclamationmark.octagon.fill")
                                  : QStringLiteral("exclamationmark.triangle.fill");
  if (s.pending)
    card.detail = s.pending->subject.isEmpty() ? s.pending->action : s.pending->subject;
  else
    card.detail = s.lastUpdate;
  card.hasAnswers = s.pending.has_value();
  card.showsShortcuts = showsShortcuts;
  if (showsShortcuts) {
    card.denyKeys = {QStringLiteral("Ctrl"), QStringLiteral("Alt"), QStringLiteral("N")};
    card.alwaysAllowKeys = {QStringLiteral("Shift"), QStringLiteral("Ctrl"), QStringLiteral("Alt"), QStringLiteral("Y")};
    card.allowKeys = {QStringLiteral("Ctrl"), QStringLiteral("Alt"), QStringLiteral("Y")};
  }
  if (s.pending) {
    card.hasRule = rule.has_value();
    card.alwaysAllowTip = alwaysAllowTip(rule);
  }
}

void fillRunning(SessionCard& card, std::int64_t nowMs) {
  const app::Session& s = card.session;
  const bool done = s.status == SessionStatus::Done;
  card.age = kit::format::ago(static_cast<std::int64_t>(s.lastEventMs), nowMs);
  card.branchLine = branchLine(s, card.usage);
  if (card.usage) {
    card.spend = kit::format::usd(card.usage->cost_usd);
    card.tokens = kit::format::tokens(card.usage->tokens.total());
  }
  card.prompt = s.lastPrompt;
  if (!s.lastMessage.isEmpty())
    card.message = s.lastMessage;
  else if (done)
    card.message = s.lastUpdate;
  if (s.activity)
    card.activity = s.activity->line;
  else
    card.activity = done ? QStringLiteral("Session complete") : QStringLiteral("Thinking…");
  card.working = s.status == SessionStatus::Working;
  card.stateText = card.working ? QStringLiteral("Running") : QStringLiteral("Done");
}

}  // namespace

QString alwaysAllowTip(const std::optional<app::AllowRuleItem>& rule) {
  if (!rule) return QStringLiteral("Allows this request once: no rule fits just it, so nothing is saved");
  return QStringLiteral("Allow ") + rule->tool + QLatin1Char(' ') + rule->pattern + QStringLiteral(" from now on");
}

SessionCard makeCard(const app::Session& session, const std::optional<VeshSessionUsage>& usage,
                     const std::optional<app::AllowRuleItem>& rule, bool showsShortcuts, std::int64_t nowMs) {
  SessionCard card;
  card.session = session;
  card.usage = usage;
  // A row without a title would leave the header blank.
  card.title = usage && !usage->title.empty() ? text(usage->title) : session.name;
  const bool attention = session.status == SessionStatus::NeedsYou || session.status == SessionStatus::Failed;
  card.kind = attention ? SessionCard::Kind::Attention : SessionCard::Kind::Running;
  if (attention)
    fillAttention(card, rule, showsShortcuts);
  else
    fillRunning(card, nowMs);
  return card;
}

QList<SessionCard> makeCards(const app::AppModel& model, std::int64_t nowMs) {
  // The hot keys answer the first session with a request; its card alone
  // shows them (by position, so a repeated key cannot show them twice).
  const QList<app::Session>& sessions = model.sessions();
  const auto first = std::find_if(sessions.cbegin(), sessions.cend(),
                                  [&](const app::Session& s) { return model.awaitsAnswer(s); });
  const qsizetype hinted = first == sessions.cend() ? -1 : first - sessions.cbegin();
  QList<SessionCard> cards;
  cards.reserve(sessions.size());
  for (qsizetype i = 0; i < sessions.size(); ++i) {
    const app::Session& s = sessions[i];
    const bool attention = s.status == SessionStatus::NeedsYou || s.status == SessionStatus::Failed;
    cards.append(makeCard(s, model.usage(s), attention ? model.suggestedRule(s) : std::nullopt, i == hinted, nowMs));
  }
  return cards;
}

}  // namespace vesh::notch
