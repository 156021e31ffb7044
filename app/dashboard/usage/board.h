// The session board: the live sessions and the last day's finished ones laid
// out in three columns by status, each entry turned into one card's record.
// Pure: the sessions, the report and the clock come in.
#pragma once

#include "app/model/records.h"
#include "app/model/usage_records.h"
#include "engine/records.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace vesh::dashboard {

// The colour of a status line, resolved against the palette by the view.
enum class LineTone { green, orange, blue, red };

struct BoardLine {
  QString icon;
  QString text;
  LineTone tone = LineTone::green;
  bool operator==(const BoardLine&) const = default;
};

struct BoardItem {
  QString id;  // the session key
  QString agent;
  QString title;
  BoardLine line;
  std::optional<QString> model;
  std::optional<QString> branch;
  std::optional<app::Tokens> tokens;
  std::optional<double> cost;
  std::int64_t time = 0;  // last activity, ms since the epoch
  QString cwd;
  std::optional<app::SessionUsage> usage;
};

// A usage record's live key: "codex:" or "claude-code:" and its id.
QString liveKey(const VeshSessionUsage& usage);
// The report's record of a live session: the id after the key's first colon.
const VeshSessionUsage* usageOf(const app::Session& session, const VeshUsageReport* report);
// The symbol of an agent's tool, by its exact name.
QString toolIcon(const QString& tool);
// A live session's status line.
BoardLine statusLine(const app::Session& session);
BoardItem liveItem(const app::Session& session, const VeshUsageReport* report);
BoardItem recentItem(const VeshSessionUsage& usage);

inline constexpr int kColumnCards = 30;
inline constexpr std::int64_t kRecentMs = 86'400'000;

struct Board {
  std::vector<BoardItem> working;
  std::vector<BoardItem> needsYou;  // needing the user or failed
  std::vector<BoardItem> done;      // done live sessions, then the last day's others

  // report: null before the first.
  static Board build(const QList<app::Session>& sessions, const VeshUsageReport* report, std::int64_t nowMs);
};

// What a tap on a card does.
enum class CardAction { focusFolder, resume };
struct TapPlan {
  CardAction action = CardAction::focusFolder;
  QString folder;  // for focusFolder
  bool operator==(const TapPlan&) const = default;
};
// The card: the live session's own terminal while it is not done, else a
// new terminal resuming the record; without a record, the card's folder.
TapPlan tapPlan(const BoardItem& item, const std::optional<app::Session>& live);
// The corner button: resume whenever there is a record.
TapPlan buttonPlan(const BoardItem& item);

}  // namespace vesh::dashboard
