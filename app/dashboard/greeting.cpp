/*
 * Builds the overview's greeting and a clock that ticks once a minute. The user's name and the
 * current time come from replaceable sources kept in function-local statics, and an empty function
 * falls back to the GECOS entry or the system clock. MinuteTicker reads dashboardNow on every tick
 * and re-arms its single-shot timer for the next minute boundary.
 */
#include "app/dashboard/greeting.h"

#include "app/dashboard/page_header.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace vesh::dashboard {
namespace {

std::function<QString()>& nameSource() {
  static std::function<QString()> source;
  return source;
}

Clock& clock() {
  static Clock c;
  return c;
}

// Empty when the lookup fails or the entry has no GECOS field; the buffer is 16384 bytes when
// sysconf reports no limit (-1).
QString gecosName() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_gecos)
    return {};
  return QString::fromLocal8Bit(found->pw_gecos).section(u',', 0, 0);
}

}  // namespace

QString salutation(int hour) {
  if (hour >= 5 && hour <= 11) return QStringLiteral("Good morning");
  if (hour >= 12 && hour <= 15) return QStringLiteral("Good afternoon");
  return QStringLiteral("Good evening");
}

QString greetingTitle(const std::optional<app::Account>& account, const QDateTime& at, const QString& fullName) {
  const QString source = account && !account->name.isEmpty() ? account->name : fullName;
  // The first word, ignoring extra spaces: "  Sam Lee" gives "Sam"; with no word the value is
  // empty, so the title is the salutation alone.
  const QString first = source.split(u' ', Qt::SkipEmptyParts).value(0);
  const QString hello = salutation(at.toLocalTime().time().hour());
  return first.isEmpty() ? hello : hello + QStringLiteral(", ") + first;
}

QString fullUserName() { return nameSource() ? nameSource()() : gecosName(); }
void setFullUserNameSource(std::function<QString()> source) { nameSource() = std::move(source); }

QDateTime dashboardNow() { return clock() ? clock()() : QDateTime::currentDateTime(); }
void setDashboardClock(Clock c) { clock() = std::move(c); }

int msUntilNextMinute(const QDateTime& now) {
  const QTime t = now.toLocalTime().time();
  // At 10:15:42.250, into is 42250 and the wait is 17750 ms; exactly on the minute the wait is the
  // full 60000.
  const int into = t.second() * 1000 + t.msec();
  return 60'000 - into;
}

MinuteTicker::MinuteTicker(QObject* parent) : QObject(parent) {
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &MinuteTicker::tick);
  // Called once here so that minute is set and the timer is armed before anything reads them.
  tick();
}

void MinuteTicker::tick() {
  const QDateTime now = dashboardNow();
  QDateTime minute = now;
  minute.setTime(QTime(now.time().hour(), now.time().minute()));
  // Emits only when the truncated minute differs, so a second tick in the same minute stays
  // silent.
  if (minute != minute_) {
    minute_ = minute;
    emit minuteChanged();
  }
  timer_.start(msUntilNextMinute(now));
}

QString HeaderRules::greeting(const QVariant& account, const QDateTime& at) const {
  return greetingTitle(accountOf(account), at, fullUserName());
}

QString HeaderRules::overviewSubtitle(const QList<int>& statuses) const {
  return dashboard::overviewSubtitle(statusesOf(statuses));
}

}  // namespace vesh::dashboard
