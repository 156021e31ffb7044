// The usage report and the dev servers as values the views read. A report is
// converted once, on the thread that computed it; its lists are held ready as
// QVariantLists so that reading them from a view copies nothing but a handle.
#pragma once

#include "engine/records.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <optional>

namespace vesh::app {

// A session's token counts as the views read them. Memberwise equality lets a converted value be
// compared with the one shown.
struct Tokens {
  Q_GADGET
  Q_PROPERTY(quint64 input MEMBER input)
  Q_PROPERTY(quint64 output MEMBER output)
  Q_PROPERTY(quint64 cacheRead MEMBER cacheRead)
  Q_PROPERTY(quint64 cacheWrite MEMBER cacheWrite)
  Q_PROPERTY(quint64 total MEMBER total)
 public:
  quint64 input = 0;
  quint64 output = 0;
  quint64 cacheRead = 0;
  quint64 cacheWrite = 0;
  quint64 total = 0;  // all four
  static Tokens from(const VeshTokens& tokens);
  bool operator==(const Tokens&) const = default;
};

// One session's usage. branch stays a std::optional here and reaches QML only through branchValue,
// so a missing branch differs from an empty name.
struct SessionUsage {
  Q_GADGET
  Q_PROPERTY(QString id MEMBER id)
  Q_PROPERTY(QString agent MEMBER agent)  // "claude-code" or "codex"
  Q_PROPERTY(QString project MEMBER project)
  Q_PROPERTY(QString cwd MEMBER cwd)
  Q_PROPERTY(QString title MEMBER title)
  Q_PROPERTY(QString model MEMBER model)
  Q_PROPERTY(QVariant branch READ branchValue)  // null: none
  Q_PROPERTY(vesh::app::Tokens tokens MEMBER tokens)
  Q_PROPERTY(double costUsd MEMBER costUsd)
  Q_PROPERTY(quint32 messages MEMBER messages)
  Q_PROPERTY(qint64 startedMs MEMBER startedMs)
  Q_PROPERTY(qint64 lastMs MEMBER lastMs)
  Q_PROPERTY(QString transcriptPath MEMBER transcriptPath)
 public:
  QString id;
  QString agent;
  QString project;
  QString cwd;
  QString title;
  QString model;
  // Read from QML through branchValue, not directly.
  std::optional<QString> branch;
  Tokens tokens;
  double costUsd = 0;
  quint32 messages = 0;
  qint64 startedMs = 0;
  qint64 lastMs = 0;
  QString transcriptPath;
  static SessionUsage from(const VeshSessionUsage& session);
  QVariant branchValue() const;
  bool operator==(const SessionUsage&) const = default;
};

// One row of the per-day history. day is kept as text, so views show and compare it as given.
struct DayUsage {
  Q_GADGET
  Q_PROPERTY(QString day MEMBER day)  // local date, 2025-03-14
  Q_PROPERTY(quint64 claudeTokens MEMBER claudeTokens)
  Q_PROPERTY(quint64 codexTokens MEMBER codexTokens)
  Q_PROPERTY(double costUsd MEMBER costUsd)
  Q_PROPERTY(quint32 sessions MEMBER sessions)
  Q_PROPERTY(quint64 cacheReadTokens MEMBER cacheReadTokens)
  Q_PROPERTY(quint64 promptTokens MEMBER promptTokens)
 public:
  QString day;
  quint64 claudeTokens = 0;
  quint64 codexTokens = 0;
  double costUsd = 0;
  quint32 sessions = 0;
  quint64 cacheReadTokens = 0;
  quint64 promptTokens = 0;
  static DayUsage from(const VeshDayUsage& day);
  bool operator==(const DayUsage&) const = default;
};

// Usage against one limit window: usedTokens out of limitTokens, with the share as usedPercent.
// estimated is the engine's flag, copied as is.
struct LimitWindow {
  Q_GADGET
  Q_PROPERTY(quint64 usedTokens MEMBER usedTokens)
  Q_PROPERTY(quint64 limitTokens MEMBER limitTokens)
  Q_PROPERTY(double usedPercent MEMBER usedPercent)
  Q_PROPERTY(QVariant resetsAtMs READ resetsAtValue)  // null: none
  Q_PROPERTY(bool estimated MEMBER estimated)
 public:
  quint64 usedTokens = 0;
  quint64 limitTokens = 0;
  double usedPercent = 0;
  // Exposed through resetsAtValue, which is null when there is no reset time.
  std::optional<qint64> resetsAtMs;
  bool estimated = false;
  static LimitWindow from(const VeshLimitWindow& window);
  QVariant resetsAtValue() const;
  bool operator==(const LimitWindow&) const = default;
};

// Codex's two limit windows plus its plan and observedMs. The whole value sits in
// UsageReport::codex only when the engine reported Codex limits.
struct CodexLimits {
  Q_GADGET
  Q_PROPERTY(vesh::app::LimitWindow fiveHour MEMBER fiveHour)
  Q_PROPERTY(vesh::app::LimitWindow weekly MEMBER weekly)
  Q_PROPERTY(QVariant plan READ planValue)  // null: none
  Q_PROPERTY(qint64 observedMs MEMBER observedMs)
 public:
  LimitWindow fiveHour;
  LimitWindow weekly;
  std::optional<QString> plan;
  qint64 observedMs = 0;
  static CodexLimits from(const VeshCodexLimits& limits);
  QVariant planValue() const;
  bool operator==(const CodexLimits&) const = default;
};

// Month totals copied field for field from the engine. forecastUsd and daysInMonth are the
// engine's values; no arithmetic is done here.
struct MonthSummary {
  Q_GADGET
  Q_PROPERTY(quint64 tokens MEMBER tokens)
  Q_PROPERTY(double costUsd MEMBER costUsd)
  Q_PROPERTY(double forecastUsd MEMBER forecastUsd)
  Q_PROPERTY(quint32 sessions MEMBER sessions)
  Q_PROPERTY(quint32 activeDays MEMBER activeDays)
  Q_PROPERTY(quint32 daysInMonth MEMBER daysInMonth)
  Q_PROPERTY(double cacheHitRate MEMBER cacheHitRate)
 public:
  quint64 tokens = 0;
  double costUsd = 0;
  double forecastUsd = 0;
  quint32 sessions = 0;
  quint32 activeDays = 0;
  quint32 daysInMonth = 0;
  double cacheHitRate = 0;
  static MonthSummary from(const VeshMonthSummary& month);
  bool operator==(const MonthSummary&) const = default;
};

// The whole report the usage views read, built once by from() on the scanning thread. It has no
// operator==: the usage store compares the engine's reports instead.
struct UsageReport {
  Q_GADGET
  Q_PROPERTY(QVariantList sessions MEMBER sessions)  // SessionUsage, most recently active first
  Q_PROPERTY(QVariantList days MEMBER days)          // DayUsage, oldest first, ending today
  Q_PROPERTY(QList<int> heatmap MEMBER heatmap)      // row * 24 + local hour, row 0 = Monday
  Q_PROPERTY(vesh::app::LimitWindow claudeFiveHour MEMBER claudeFiveHour)
  Q_PROPERTY(vesh::app::LimitWindow claudeWeekly MEMBER claudeWeekly)
  Q_PROPERTY(QVariant codex MEMBER codex)  // CodexLimits; null: none
  Q_PROPERTY(vesh::app::MonthSummary month MEMBER month)
  Q_PROPERTY(qint64 generatedMs MEMBER generatedMs)
 public:
  QVariantList sessions;
  QVariantList days;
  // Index is row * 24 + local hour, so Tuesday at 15:00 is 1 * 24 + 15 = 39.
  QList<int> heatmap;
  LimitWindow claudeFiveHour;
  LimitWindow claudeWeekly;
  // Holds a CodexLimits, or null when there is none.
  QVariant codex;
  MonthSummary month;
  // Copied from generated_ms, the one field the usage store ignores when it decides whether a
  // fresh report is news.
  qint64 generatedMs = 0;
  static UsageReport from(const VeshUsageReport& report);
};

// One listening dev server. The store's stop() targets a process only while that pid still listens
// on this port. operator== lets setServers skip a list that has not changed.
struct DevServer {
  Q_GADGET
  Q_PROPERTY(quint32 pid MEMBER pid)
  Q_PROPERTY(int port MEMBER port)
  Q_PROPERTY(QString process MEMBER process)
  Q_PROPERTY(QString framework MEMBER framework)
  Q_PROPERTY(QString cwd MEMBER cwd)          // empty: unknown
  Q_PROPERTY(QString command MEMBER command)  // empty: unknown
  Q_PROPERTY(quint64 uptimeSeconds MEMBER uptimeSeconds)
 public:
  quint32 pid = 0;
  // open() ignores ports outside 1 to 65535.
  int port = 0;
  QString process;
  QString framework;
  QString cwd;
  QString command;
  quint64 uptimeSeconds = 0;
  static DevServer from(const VeshDevServer& server);
  bool operator==(const DevServer&) const = default;
};

}  // namespace vesh::app

// Registers each gadget with the meta-type system, so QVariant::fromValue can hold them in the
// lists and properties above.
Q_DECLARE_METATYPE(vesh::app::Tokens)
Q_DECLARE_METATYPE(vesh::app::SessionUsage)
Q_DECLARE_METATYPE(vesh::app::DayUsage)
Q_DECLARE_METATYPE(vesh::app::LimitWindow)
Q_DECLARE_METATYPE(vesh::app::CodexLimits)
Q_DECLARE_METATYPE(vesh::app::MonthSummary)
Q_DECLARE_METATYPE(vesh::app::UsageReport)
Q_DECLARE_METATYPE(vesh::app::DevServer)
