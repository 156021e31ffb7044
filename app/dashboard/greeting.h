// The overview's title: a salutation by the hour and the user's first name,
// and the ticker that redraws it at the start of every minute.
#pragma once

#include "app/model/records.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace vesh::dashboard {

// "Good morning" 5–11, "Good afternoon" 12–15, "Good evening" otherwise.
QString salutation(int hour);
// The salutation and the first word of the account's name, else of the
// user's full name; the salutation alone when neither has a word.
QString greetingTitle(const std::optional<app::Account>& account, const QDateTime& at, const QString& fullName);

// The user's full name: the first comma-separated field of the account's
// GECOS entry. Tests and screens may put another source in its place
// (nullptr restores the real one).
QString fullUserName();
void setFullUserNameSource(std::function<QString()> source);

// The clock every ticker reads; nullptr restores the system clock.
using Clock = std::function<QDateTime()>;
QDateTime dashboardNow();
void setDashboardClock(Clock clock);

// Milliseconds from `now` to the start of the next minute (1 to 60,000).
int msUntilNextMinute(const QDateTime& now);

// `minute` is the start of the current minute, renewed when the next begins.
class MinuteTicker : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QDateTime minute READ minute NOTIFY minuteChanged)
 public:
  explicit MinuteTicker(QObject* parent = nullptr);
  QDateTime minute() const { return minute_; }
  // The wait before the next renewal, as armed.
  int nextTickIn() const { return timer_.interval(); }
  // Reads the clock again and re-arms (after the clock was replaced).
  void tick();

 signals:
  void minuteChanged();

 private:
  QDateTime minute_;
  QTimer timer_;
};

class HeaderRules : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
 public:
  using QObject::QObject;
  // account: App.account (null: none).
  Q_INVOKABLE QString greeting(const QVariant& account, const QDateTime& at) const;
  // statuses: App.sessionStatuses.
  Q_INVOKABLE QString overviewSubtitle(const QList<int>& statuses) const;
};

}  // namespace vesh::dashboard
