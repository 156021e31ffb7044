// Sample contents of the notch's tabs, for their screens and benchmark.
#pragma once

#include "app/model/records.h"
#include "app/model/usage_records.h"

#include <QDateTime>
#include <QDir>
#include <QVariant>

#include <iterator>

namespace notch_tab_samples {

using namespace vesh::app;

// One hour in milliseconds, the unit of the samples' reset times.
inline constexpr qint64 kHour = 3'600'000;

// Plain concatenation, so the path must start with a slash, as every path passed here does.
inline QString home(const QString& path) { return QDir::homePath() + path; }

// The reset is measured from when the sample is built: 2 * kHour + 13 * 60'000 is 7,980,000 ms
// ahead.
inline LimitWindow window(double used, qint64 resetsInMs) {
  LimitWindow w;
  w.usedPercent = used;
  w.resetsAtMs = QDateTime::currentMSecsSinceEpoch() + resetsInMs;
  return w;
}

inline QVariant fullReport() {
  UsageReport report;
  report.claudeFiveHour = window(62, 2 * kHour + 13 * 60'000);
  report.claudeWeekly = window(91, 3 * 24 * kHour);
  CodexLimits codex;
  codex.fiveHour = window(20, 4 * kHour);
  codex.weekly = window(78, 5 * 24 * kHour);
  report.codex = QVariant::fromValue(codex);
  const QDate today = QDate::currentDate();
  // Day d takes pattern[d % 12], so day 12 reads index 0 and the values repeat every 12 days. Only
  // days up to today are listed, and Codex tokens fall only on days divisible by 4.
  static constexpr quint64 pattern[] = {0, 2'400'000, 5'100'000, 0, 800'000, 7'900'000, 3'300'000,
                                        12'000, 0, 4'700'000, 6'200'000, 1'500'000};
  for (int d = 1; d <= today.day(); ++d) {
    DayUsage day;
    day.day = QDate(today.year(), today.month(), d).toString(Qt::ISODate);
    day.claudeTokens = pattern[d % std::size(pattern)];
    day.codexTokens = d % 4 == 0 ? 900'000 : 0;
    report.days.append(QVariant::fromValue(day));
  }
  report.month.tokens = 48'200'000;
  report.month.costUsd = 312.4;
  report.month.forecastUsd = 701.85;
  report.month.activeDays = 9;
  report.month.daysInMonth = quint32(today.daysInMonth());
  return QVariant::fromValue(report);
}

inline QVariant servers() {
  // Every server reports the process "node". The first two share pid 4121 on ports 3000 and 3001.
  auto server = [](quint32 pid, int port, const char* framework, const QString& cwd, quint64 uptime) {
    DevServer s;
    s.pid = pid;
    s.port = port;
    s.process = "node";
    s.framework = framework;
    s.cwd = cwd;
    s.uptimeSeconds = uptime;
    return QVariant::fromValue(s);
  };
  return QVariantList{server(4121, 3000, "Next.js", home("/projects/shop"), 8100),
                      server(4121, 3001, "Next.js", home("/projects/shop"), 8100),
                      server(5230, 5173, "Vite", home("/projects/dashboard"), 320),
                      server(6011, 8000, "Django", home("/code/api-server/backend/services/payments"), 200'000)};
}

inline QVariant history() {
  static const struct {
    SpeechKind kind;
    const char* text;
    int minutesAgo;
  } lines[] = {
      {SpeechKind::Approval, "Claude wants to run npm install in shop.", 1},
      {SpeechKind::Summary, "Finished the checkout refactor; all 214 tests pass.", 6},
      {SpeechKind::StopFailure, "Codex stopped: the build failed with a type error in cart.ts.", 14},
      {SpeechKind::Summary,
       "Updated the README with the new environment variables and added a section on running the payment "
       "service locally, including the webhook secret it expects.",
       31},
      {SpeechKind::Summary, "Renamed <Cart> to <Basket> & updated imports.", 52},
  };
  QVariantList list;
  // Ids count down from 40 to 36 as the lines grow older, so the list stays newest first with the
  // highest id first.
  quint64 id = 40;
  for (const auto& l : lines) {
    SpokenUpdate u;
    u.id = id--;
    u.kind = l.kind;
    u.text = QString::fromUtf8(l.text);
    u.sessionKey = "claude-code:s1";
    // Each time is counted back from the moment the sample is built, minutesAgo minutes before it.
    u.at = QDateTime::currentDateTime().addSecs(-60 * l.minutesAgo);
    list.append(QVariant::fromValue(u));
  }
  return list;
}

}  // namespace notch_tab_samples
