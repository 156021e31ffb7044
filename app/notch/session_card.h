// What one card of the notch's sessions tab shows: worked out from a live
// session, its usage row, the rule "Always allow" would save and whether it
// carries the key hints. Plain values, no view.
#pragma once

#include "app/model/preferences.h"
#include "app/model/records.h"
#include "engine/records.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace vesh::app {
class AppModel;
}  // namespace vesh::app

namespace vesh::notch {

struct SessionCard {
  enum class Kind { Attention, Running };

  Kind kind = Kind::Running;
  app::Session session;  // the card's own copy: its buttons answer this
  QString title;

  // Attention cards.
  bool failed = false;
  QString statusWord;    // "Needs you", "Stopped"
  QString bannerTitle;
  QString bannerSymbol;
  QString detail;      // at most the first 64 KiB of the subject, as drawn
  QString detailRest;  // "the rest, 7.9 MB, not shown"; empty when all of it is in detail
  QString preview;     // the start of detail, all that three collapsed lines can hold
  // Line breaks and characters in detail after preview, for the cut note.
  int tailBreaks = 0;
  int tailChars = 0;
  bool hasAnswers = false;
  bool showsShortcuts = false;
  // Each answer's keys, one cap each; empty without the hints.
  QStringList denyKeys;
  QStringList alwaysAllowKeys;
  QStringList allowKeys;

  // Running cards.
  QString age;
  std::optional<VeshSessionUsage> usage;
  QString branchLine;
  QString spend;   // empty without a usage row
  QString tokens;  // empty without a usage row
  QString prompt;  // empty: no bubble
  QString message; // empty: no message row
  QString activity;
  bool working = false;
  QString stateText;  // "Running", "Done"

  bool operator==(const SessionCard&) const = default;
};

// One card. Every text that came from the agent is as drawn (markers for
// hidden characters, bounded), so making a card costs no more for a huge
// request than for a short one; the rule "Always allow" would save is left
// to its tooltip.
SessionCard makeCard(const app::Session& session, const std::optional<VeshSessionUsage>& usage, bool showsShortcuts,
                     std::int64_t nowMs);

// A running card's age: how long since the session's last event.
QString ageOf(const app::Session& session, std::int64_t nowMs);

// Every card of the model's sessions, in the model's order; the key hints go
// to the first session with a pending request.
QList<SessionCard> makeCards(const app::AppModel& model, std::int64_t nowMs);

}  // namespace vesh::notch
