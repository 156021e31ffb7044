/*
 * With VESH_STALL_PROBE set, a precise timer times each tick and logs whenever the event loop
 * delivers one late by 20 ms or more.
 */
#include "app/shell/stall_probe.h"

#include "app/platform/log.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>

#include <memory>

namespace vesh::shell {
namespace {

constexpr int kTickMs = 10;
constexpr qint64 kReportMs = 20;  // lateness below this is the timer's own jitter

}  // namespace

void startStallProbeIfAsked(QObject* parent) {
  if (qEnvironmentVariableIsEmpty("VESH_STALL_PROBE")) return;
  auto* timer = new QTimer(parent);
  timer->setTimerType(Qt::PreciseTimer);
  timer->setInterval(kTickMs);
  // Shared so that the lambda's copy keeps the clock alive as long as the connection lives.
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  QObject::connect(timer, &QTimer::timeout, timer, [clock] {
    // restart gives the time since the last tick. For example, 45 ms elapsed is 35 ms late, so it
    // is logged.
    const qint64 late = clock->restart() - kTickMs;
    if (late >= kReportMs)
      qCInfo(lcEngine).noquote() << "event loop stalled" << late << "ms until" << QDateTime::currentMSecsSinceEpoch();
  });
  timer->start();
  qCInfo(lcEngine).noquote() << "stall probe on at" << QDateTime::currentMSecsSinceEpoch();
}

}  // namespace vesh::shell
