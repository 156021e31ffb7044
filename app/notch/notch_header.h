// The rules of the notch card's header: the five-hour limit wings, the time
// to a window's reset, the month chip, the buttons' symbols and tooltips,
// the refresh arrow's turns and the every-minute tick the wings redraw on.
#pragma once

#include "app/model/usage_records.h"

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace vesh::notch {

enum class LimitLevel { Green, Amber, Red };

// The share of the window used, as reported (not clamped); 0 without a
// window or once its reset time has come.
double limitFigure(const std::optional<app::LimitWindow>& window, qint64 nowMs);
// Red from 90, amber from 70, else green.
LimitLevel limitLevel(double figure);
QColor limitColor(LimitLevel level);
// "2d2h", "2h5m", "7m"; none when there is no reset time or it is less than
// a minute away.
std::optional<QString> timeLeft(std::optional<qint64> resetsAtMs, qint64 nowMs);
// "MO $1,235"; MO $0 without a report.
QString monthChip(const std::optional<app::UsageReport>& report);

QString pinSymbol(bool pinned);
QString pinTip(bool pinned);
QString muteSymbol(bool muted);
QString muteTip(bool muted);
QString claudeWingTip();
QString codexWingTip();

// For the views: the same rules over the model's QML values.
class NotchHeaderRules : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(int settingsPage READ settingsPage CONSTANT)  // the dashboard's settings page
  Q_PROPERTY(QString claudeTip READ claudeTip CONSTANT)
  Q_PROPERTY(QString codexTip READ codexTip CONSTANT)

 public:
  using QObject::QObject;
  static int settingsPage();
  static QString claudeTip() { return claudeWingTip(); }
  static QString codexTip() { return codexWingTip(); }

  // The report's windows: Claude Code's always, Codex's only when the report
  // has Codex limits; null otherwise.
  Q_INVOKABLE QVariant claudeWindow(const QVariant& report) const;
  Q_INVOKABLE QVariant codexWindow(const QVariant& report) const;
  // One wing for a window (null: none) at `now`: {percent: "42%", color, left: "2h5m" or "idle"}.
  Q_INVOKABLE QVariantMap wing(const QVariant& window, const QDateTime& now) const;
  Q_INVOKABLE QString monthChip(const QVariant& report) const;
  Q_INVOKABLE QString pinSymbol(bool pinned) const { return notch::pinSymbol(pinned); }
  Q_INVOKABLE QString pinTip(bool pinned) const { return notch::pinTip(pinned); }
  Q_INVOKABLE QString muteSymbol(bool muted) const { return notch::muteSymbol(muted); }
  Q_INVOKABLE QString muteTip(bool muted) const { return notch::muteTip(muted); }
};

// How many full turns the refresh arrow has been asked to make: one per tap,
// and one whenever `spinning` turns true after its first value.
class RefreshTurns : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(bool spinning READ spinning WRITE setSpinning NOTIFY spinningChanged)
  Q_PROPERTY(int turns READ turns NOTIFY turnsChanged)

 public:
  using QObject::QObject;
  bool spinning() const { return spinning_; }
  int turns() const { return turns_; }
  void setSpinning(bool spinning);
  Q_INVOKABLE void tap();

  void classBegin() override { complete_ = false; }
  void componentComplete() override { complete_ = true; }

 signals:
  void spinningChanged();
  void turnsChanged();

 private:
  bool spinning_ = false;
  bool complete_ = true;  // made from C++: no first value to skip
  int turns_ = 0;
};

// The date of the start of the current minute's tick: set when it runs and
// again at the start of every minute.
class MinuteTicker : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QDateTime now READ now NOTIFY nowChanged)
  Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)

 public:
  using Clock = std::function<QDateTime()>;

  explicit MinuteTicker(QObject* parent = nullptr);
  QDateTime now() const { return now_; }
  bool running() const { return timer_.isActive(); }
  void setRunning(bool running);

  // Every ticker's clock (none: the system's); for tests and screens.
  static void setClock(Clock clock);
  static QDateTime clockNow();
  // Milliseconds from `now` to the start of the next minute (1 to 60 000).
  static int msToNextMinute(const QDateTime& now);

 signals:
  void nowChanged();
  void runningChanged();

 private:
  void tick();

  QDateTime now_;
  QTimer timer_;
};

}  // namespace vesh::notch
