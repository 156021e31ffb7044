/*
 * Turns one live session and its optional usage row into the plain values a notch card draws.
 * makeCard picks the kind from the status. NeedsYou and Failed fill the attention fields through
 * fillAttention; every other status fills the running fields through fillRunning, and the other
 * group of fields keeps its defaults. makeCards does this for each of the model's sessions in
 * order, and passes the hint flag only to the row the model reports as first pending.
 */
#include "app/notch/session_card.h"

#include "app/kit/format.h"
#include "app/model/app_model.h"
#include "app/model/outside_text.h"
#include "app/notch/card_text.h"
#include "app/platform/hot_keys.h"

#include <algorithm>

namespace vesh::notch {
namespace {

using app::SessionStatus;

const QString kDot = QStringLiteral(" · ");

QString text(const std::string& s) { return QString::fromStdString(s); }
// A label's text from the agent, as drawn.
QString shown(const QString& s) { return app::outside::shown(s); }

// The branch, then the short model name, whichever exist.
QString branchLine(const app::Session& session, const std::optional<VeshSessionUsage>& usage) {
  QStringList parts;
  if (usage && usage->branch && !usage->branch->empty()) {
    parts << shown(text(*usage->branch));
  } else {
    // Without a usage branch, the second piece of the name split on " · " stands in, so "vesh ·
    // main" gives "main"; a name with no separator adds nothing.
    const QStringList pieces = session.name.split(kDot);
    if (pieces.size() >= 2) parts << shown(pieces[1]);
  }
  if (usage) {
    const QString model = kit::format::shortModel(text(usage->model));
    if (!model.isEmpty()) parts << model;
  }
  return parts.join(kDot);
}

void fillAttention(SessionCard& card, bool showsShortcuts) {
  const app::Session& s = card.session;
  card.failed = s.status == SessionStatus::Failed;
  card.statusWord = card.failed ? QStringLiteral("Stopped") : QStringLiteral("Needs you");
  if (card.failed)
    card.bannerTitle = QStringLiteral("RUN STOPPED");
  else if (s.pending)
    card.bannerTitle = QStringLiteral("PERMISSION PENDING · ") + shown(s.pending->tool).toUpper();
  else
    card.bannerTitle = QStringLiteral("WAITING FOR YOU");
  card.bannerSymbol = card.failed ? QStringLiteral("exclamationmark.octagon.fill")
                                  : QStringLiteral("exclamationmark.triangle.fill");
  QStringView detail = s.lastUpdate;
  // A pending request's subject wins over its action, and either one wins over the last update; an
  // empty subject falls back to the action.
  if (s.pending) detail = s.pending->subject.isEmpty() ? s.pending->action : s.pending->subject;
  card.detail = app::outside::shown(detail, app::outside::kCardLimit);
  // Only a detail longer than kCardLimit gets the rest note, and the note's size is the excess:
  // the detail's length minus the limit.
  if (detail.size() > app::outside::kCardLimit) {
    // "…" already ends the detail; the size says how much more there was.
    card.detail.chop(1);
    card.detailRest = QStringLiteral("the rest, %1, not shown")
                          .arg(app::outside::size(detail.size() - app::outside::kCardLimit));
  }
  card.preview = collapsedPart(card.detail);
  // sliced relies on preview being no longer than detail, since it is taken from detail's start.
  const QStringView tail = QStringView(card.detail).sliced(card.preview.size());
  card.tailBreaks = int(tail.count(u'\n'));
  // Skipping low surrogates counts a surrogate pair once, so an emoji adds one character, not two.
  card.tailChars = int(std::count_if(tail.begin(), tail.end(), [](QChar c) { return !c.isLowSurrogate(); }));
  card.hasAnswers = s.pending.has_value();
  card.showsShortcuts = showsShortcuts;
  // Key caps are filled only for the hinted card; the others keep empty lists.
  if (showsShortcuts) {
    using Key = platform::ApprovalHotKeys::Key;
    card.denyKeys = platform::approvalKeyCaps(Key::Deny);
    card.alwaysAllowKeys = platform::approvalKeyCaps(Key::AlwaysAllow);
    card.allowKeys = platform::approvalKeyCaps(Key::Allow);
  }
}

void fillRunning(SessionCard& card, std::int64_t nowMs) {
  const app::Session& s = card.session;
  const bool done = s.status == SessionStatus::Done;
  card.age = ageOf(s, nowMs);
  card.branchLine = branchLine(s, card.usage);
  if (card.usage) {
    card.spend = kit::format::usd(card.usage->cost_usd);
    card.tokens = kit::format::tokens(card.usage->tokens.total());
  }
  card.prompt = shown(s.lastPrompt);
  // The last message comes first, else the last update for a finished run; a working session with
  // no message leaves it empty, which drops the message row.
  if (!s.lastMessage.isEmpty())
    card.message = shown(s.lastMessage);
  else if (done)
    card.message = shown(s.lastUpdate);
  if (s.activity)
    card.activity = shown(s.activity->line);
  else
    card.activity = done ? QStringLiteral("Session complete") : QStringLiteral("Thinking…");
  card.working = s.status == SessionStatus::Working;
  card.stateText = card.working ? QStringLiteral("Running") : QStringLiteral("Done");
}

}  // namespace

QString ageOf(const app::Session& session, std::int64_t nowMs) {
  return kit::format::ago(static_cast<std::int64_t>(session.lastEventMs), nowMs);
}

SessionCard makeCard(const app::Session& session, const std::optional<VeshSessionUsage>& usage, bool showsShortcuts,
                     std::int64_t nowMs) {
  SessionCard card;
  card.session = session;
  card.usage = usage;
  // A row without a title would leave the header blank.
  card.title = shown(usage && !usage->title.empty() ? text(usage->title) : session.name);
  const bool attention = session.status == SessionStatus::NeedsYou || session.status == SessionStatus::Failed;
  card.kind = attention ? SessionCard::Kind::Attention : SessionCard::Kind::Running;
  if (attention)
    fillAttention(card, showsShortcuts);
  else
    fillRunning(card, nowMs);
  return card;
}

QList<SessionCard> makeCards(const app::AppModel& model, std::int64_t nowMs) {
  // The hot keys answer the first session with a request; its card alone
  // shows them (by position, so a repeated key cannot show them twice).
  const QList<app::Session>& sessions = model.sessions();
  const qsizetype hinted = model.firstPendingRow();
  QList<SessionCard> cards;
  cards.reserve(sessions.size());
  for (qsizetype i = 0; i < sessions.size(); ++i) {
    const app::Session& s = sessions[i];
    cards.append(makeCard(s, model.usage(s), i == hinted, nowMs));
  }
  return cards;
}

}  // namespace vesh::notch
