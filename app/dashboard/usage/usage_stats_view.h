// The usage page's figures for QML, worked out again whenever the report or
// the chosen period changes.
#pragma once

#include "app/dashboard/usage/usage_stats.h"

#include "app/model/app_model.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace vesh::dashboard {

inline constexpr std::size_t kRecentSessions = 8;

class UsageFigures : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(vesh::app::AppModel* app READ app WRITE setApp NOTIFY appChanged)
  Q_PROPERTY(bool hasReport READ hasReport NOTIFY changed)
  Q_PROPERTY(QString caption READ caption NOTIFY changed)
  Q_PROPERTY(double totalSpend READ totalSpend NOTIFY changed)
  Q_PROPERTY(double spendChange READ spendChange NOTIFY changed)
  Q_PROPERTY(double tokens READ tokens NOTIFY changed)
  Q_PROPERTY(double tokenChange READ tokenChange NOTIFY changed)
  Q_PROPERTY(double ratePercent READ ratePercent NOTIFY changed)
  Q_PROPERTY(double rateChange READ rateChange NOTIFY changed)
  Q_PROPERTY(double peakSpend READ peakSpend NOTIFY changed)
  Q_PROPERTY(QString peakLabel READ peakLabel NOTIFY changed)  // empty: no peak day
  Q_PROPERTY(double rateFloor READ rateFloor NOTIFY changed)
  // One {date, value} per bucket, and each bucket's hover text.
  Q_PROPERTY(QVariantList spendPoints READ spendPoints NOTIFY changed)
  Q_PROPERTY(QVariantList peakPoints READ peakPoints NOTIFY changed)
  Q_PROPERTY(QVariantList ratePoints READ ratePoints NOTIFY changed)
  Q_PROPERTY(QVariantList tokenPoints READ tokenPoints NOTIFY changed)
  Q_PROPERTY(QStringList bucketLabels READ bucketLabels NOTIFY changed)
  Q_PROPERTY(QStringList peakLabels READ peakLabels NOTIFY changed)
  // The two large charts: one point per day of the period.
  Q_PROPERTY(QString periodLabel READ periodLabel NOTIFY changed)
  Q_PROPERTY(QVariantList growthPoints READ growthPoints NOTIFY changed)
  Q_PROPERTY(QVariantList dailyTokenPoints READ dailyTokenPoints NOTIFY changed)
  Q_PROPERTY(double dailyAverage READ dailyAverage NOTIFY changed)
  // The report's 8 most recent sessions (SessionUsage).
  Q_PROPERTY(QVariantList recentSessions READ recentSessions NOTIFY changed)
  // Points of a card with fewer than two of its own.
  Q_PROPERTY(QVariantList flatPoints READ flatPoints NOTIFY changed)

 public:
  explicit UsageFigures(QObject* parent = nullptr);

  app::AppModel* app() const { return app_; }
  void setApp(app::AppModel* app);

  bool hasReport() const { return hasReport_; }
  QString caption() const { return stats_.caption; }
  double totalSpend() const { return stats_.now.cost; }
  double spendChange() const { return stats_.spendChange; }
  double tokens() const { return double(stats_.now.tokens); }
  double tokenChange() const { return stats_.tokenChange; }
  double ratePercent() const { return stats_.rate * 100.0; }
  double rateChange() const { return stats_.rateChange; }
  double peakSpend() const { return stats_.peak ? stats_.peak->cost_usd : 0.0; }
  QString peakLabel() const { return peakLabel_; }
  double rateFloor() const { return stats_.rateFloor; }
  QVariantList spendPoints() const { return spendPoints_; }
  QVariantList peakPoints() const { return peakPoints_; }
  QVariantList ratePoints() const { return ratePoints_; }
  QVariantList tokenPoints() const { return tokenPoints_; }
  QStringList bucketLabels() const { return bucketLabels_; }
  QStringList peakLabels() const { return peakLabels_; }
  QString periodLabel() const { return periodLabel_; }
  QVariantList growthPoints() const { return growthPoints_; }
  QVariantList dailyTokenPoints() const { return dailyTokenPoints_; }
  double dailyAverage() const { return dailyAverage_; }
  QVariantList recentSessions() const { return recentSessions_; }
  QVariantList flatPoints() const { return flatPoints_; }
  const UsageStats& stats() const { return stats_; }

  // Chart tips of the large cards: {title, rows: [{label, value}]}.
  Q_INVOKABLE QVariantMap growthTip(int index) const;
  Q_INVOKABLE QVariantMap tokensTip(int index) const;

  // Works everything out again (the report, the period, the clock).
  Q_INVOKABLE void recompute();

 signals:
  void appChanged();
  void changed();

 private:
  QPointer<app::AppModel> app_;
  QList<QMetaObject::Connection> connections_;
  QDateTime now_;
  VeshUsageReport snapshot_;  // days and month of the report
  UsageStats stats_;
  bool hasReport_ = false;
  QString peakLabel_, periodLabel_;
  QVariantList spendPoints_, peakPoints_, ratePoints_, tokenPoints_;
  QStringList bucketLabels_, peakLabels_;
  QVariantList growthPoints_, dailyTokenPoints_, recentSessions_, flatPoints_;
  double dailyAverage_ = 0;
};

}  // namespace vesh::dashboard
