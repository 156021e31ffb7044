/*
 * Turns the live sessions and the usage report into the board's three columns of card records, and
 * decides what a tap or the corner button does. A live session finds its report record by the id
 * after its key's first colon. A report record finds its live session through liveKey, which is
 * the agent prefix plus the id. Board::build places the live sessions by status, then appends the
 * report's records of the last kRecentMs that no live session covers. Nothing is kept between
 * calls.
 */
#include "app/dashboard/usage/board.h"

#include <QSet>

#include <string>
#include <string_view>
#include <unordered_map>

namespace vesh::dashboard {

QString liveKey(const VeshSessionUsage& usage) {
  // Any agent other than Codex takes the "claude-code:" prefix; a Codex record with id "abc" gives
  // "codex:abc".
  const char* prefix = usage.agent == AgentKind::Codex ? "codex:" : "claude-code:";
  return QLatin1String(prefix) + QString::fromStdString(usage.id);
}

namespace {

std::string idOf(const app::Session& session) {
  // Only the first colon splits: "claude-code:a:b" gives "a:b", and a key with no colon is the id
  // as it stands.
  const qsizetype colon = session.key.indexOf(QLatin1Char(':'));
  return (colon < 0 ? session.key : session.key.mid(colon + 1)).toStdString();
}

// The report's records by id, the first of each as usageOf finds it: a
// board of many sessions against a long report looks each up once.
std::unordered_map<std::string_view, const VeshSessionUsage*> recordsById(const VeshUsageReport* report) {
  std::unordered_map<std::string_view, const VeshSessionUsage*> out;
  if (!report) return out;
  out.reserve(report->sessions.size());
  // try_emplace keeps the first record of a repeated id. The keys view the records' own strings,
  // so the map is good only while the report lives.
  for (const auto& record : report->sessions) out.try_emplace(record.id, &record);
  return out;
}

// Declared ahead because liveItem calls it before its definition below.
BoardItem liveItemOf(const app::Session& session, const VeshSessionUsage* usage);

}  // namespace

const VeshSessionUsage* usageOf(const app::Session& session, const VeshUsageReport* report) {
  if (!report) return nullptr;
  // A linear scan per call; Board::build looks sessions up through recordsById instead.
  const std::string id = idOf(session);
  for (const auto& record : report->sessions)
    if (record.id == id) return &record;
  return nullptr;
}

QString toolIcon(const QString& tool) {
  // Names are matched exactly, so any spelling not listed here falls through to the terminal
  // symbol.
  static const QSet<QString> edits{"Edit", "MultiEdit", "Write", "NotebookEdit", "apply_patch"};
  static const QSet<QString> reads{"Read", "Grep", "Glob"};
  if (edits.contains(tool)) return QStringLiteral("pencil.line");
  if (reads.contains(tool)) return QStringLiteral("doc.text.magnifyingglass");
  if (tool == u"WebFetch" || tool == u"WebSearch") return QStringLiteral("globe");
  if (tool == u"Task" || tool == u"Agent") return QStringLiteral("person.2");
  return QStringLiteral("terminal");
}

BoardLine statusLine(const app::Session& session) {
  switch (session.status) {
    case app::SessionStatus::Working:
      // While working, the activity's tool picks the icon and its line is the text; without an
      // activity a generic line shows.
      if (session.activity) return {toolIcon(session.activity->tool), session.activity->line, LineTone::green};
      return {QStringLiteral("ellipsis"), QStringLiteral("Working…"), LineTone::green};
    case app::SessionStatus::NeedsYou:
      // A pending permission is orange; needing the user with nothing pending is blue.
      if (session.pending)
        return {QStringLiteral("exclamationmark.circle"), QStringLiteral("Permission pending"), LineTone::orange};
      return {QStringLiteral("hourglass"), QStringLiteral("Waiting for you"), LineTone::blue};
    case app::SessionStatus::Failed:
      return {QStringLiteral("exclamationmark.octagon"), session.lastUpdate, LineTone::red};
    // Done breaks out to share the completed line below, the same line recentItem gives.
    case app::SessionStatus::Done:
      break;
  }
  return {QStringLiteral("checkmark"), QStringLiteral("Session complete"), LineTone::green};
}

BoardItem liveItem(const app::Session& session, const VeshUsageReport* report) {
  return liveItemOf(session, usageOf(session, report));
}

namespace {

BoardItem liveItemOf(const app::Session& session, const VeshSessionUsage* usage) {
  BoardItem item;
  item.id = session.key;
  item.agent = session.agent;
  // Without a record the title is the session's name, and model, tokens, cost and usage stay
  // empty.
  item.title = usage ? QString::fromStdString(usage->title) : session.name;
  item.line = statusLine(session);
  if (usage && usage->branch) {
    item.branch = QString::fromStdString(*usage->branch);
  } else {
    // Otherwise the second " · " part of the name is the branch: "fix · main · x" gives "main",
    // and a name with no separator leaves none.
    const QStringList parts = session.name.split(QStringLiteral(" \u00B7 "));
    if (parts.size() >= 2) item.branch = parts[1];
  }
  if (usage) {
    item.model = QString::fromStdString(usage->model);
    item.tokens = app::Tokens::from(usage->tokens);
    item.cost = usage->cost_usd;
    item.usage = app::SessionUsage::from(*usage);
  }
  item.time = std::int64_t(session.lastEventMs);
  item.cwd = session.cwd;
  return item;
}

}  // namespace

BoardItem recentItem(const VeshSessionUsage& usage) {
  BoardItem item;
  // The id takes the live-key form that build compares against live session keys.
  item.id = liveKey(usage);
  item.agent = usage.agent == AgentKind::Codex ? QStringLiteral("Codex") : QStringLiteral("Claude");
  item.title = QString::fromStdString(usage.title);
  item.line = {QStringLiteral("checkmark"), QStringLiteral("Session complete"), LineTone::green};
  item.model = QString::fromStdString(usage.model);
  if (usage.branch) item.branch = QString::fromStdString(*usage.branch);
  item.tokens = app::Tokens::from(usage.tokens);
  item.cost = usage.cost_usd;
  item.time = usage.last_ms;
  item.cwd = QString::fromStdString(usage.cwd);
  item.usage = app::SessionUsage::from(usage);
  return item;
}

Board Board::build(const QList<app::Session>& sessions, const VeshUsageReport* report, std::int64_t nowMs) {
  Board board;
  QSet<QString> live;
  // Collected first so that report records of sessions still live are left out of the recent ones
  // below.
  for (const auto& s : sessions) live.insert(s.key);
  const auto records = recordsById(report);
  const auto item = [&](const app::Session& s) {
    const auto found = records.find(idOf(s));
    return liveItemOf(s, found == records.end() ? nullptr : found->second);
  };
  for (const auto& s : sessions) {
    switch (s.status) {
      case app::SessionStatus::Working: board.working.push_back(item(s)); break;
      case app::SessionStatus::NeedsYou:
      // Failed sessions share the needs-you column, and each column keeps the sessions' order.
      case app::SessionStatus::Failed: board.needsYou.push_back(item(s)); break;
      case app::SessionStatus::Done: board.done.push_back(item(s)); break;
    }
  }
  // A record must be strictly newer than nowMs - kRecentMs. At nowMs 100,000,000, a record at
  // 13,600,000 is left out and one at 13,600,001 is kept. Kept records follow the done live
  // sessions in report order.
  if (report) {
    // Within the last 24 hours, in whole milliseconds so the boundary is exact.
    for (const auto& usage : report->sessions)
      if (usage.last_ms > nowMs - kRecentMs && !live.contains(liveKey(usage)))
        board.done.push_back(recentItem(usage));
  }
  return board;
}

TapPlan tapPlan(const BoardItem& item, const std::optional<app::Session>& live) {
  // A card with no record can only focus its own folder.
  if (!item.usage) return {CardAction::focusFolder, item.cwd};
  // A live session not yet done is focused in the live session's cwd, not the card's.
  if (live && live->status != app::SessionStatus::Done) return {CardAction::focusFolder, live->cwd};
  return {CardAction::resume, {}};
}

TapPlan buttonPlan(const BoardItem& item) {
  // Unlike a tap, the button resumes even while the session is live.
  if (!item.usage) return {CardAction::focusFolder, item.cwd};
  return {CardAction::resume, {}};
}

}  // namespace vesh::dashboard
