// The user's settings in an INI file ($XDG_CONFIG_HOME/vesh-agent/vesh-agent.conf),
// read through QSettings and written only through the settings file's writer,
// which leaves every line it was not asked to change as it was written.
// Every setting is read once at creation and handed to the writer on every
// assignment, which writes the file shortly after, off the main thread (and
// everything left at quit); only a change notifies. A missing value gives the
// default, and so does one that cannot be used, which is named in the log;
// volume and speaking speed are held to the ranges their sliders offer, the
// limits to the integers', also when written past what a double holds.
// A settings file without write permission is left as it is: changes then
// last until the process ends.
#pragma once

#include "app/model/choices.h"

#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QSet>
#include <QTemporaryFile>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

namespace vesh::app {

class SettingsWriter;

// An always-allow rule as the application keeps it.
struct AllowRuleItem {
  Q_GADGET
  Q_PROPERTY(QString tool MEMBER tool)
  Q_PROPERTY(QString pattern MEMBER pattern)
  Q_PROPERTY(QString id READ id)
 public:
  QString tool;
  QString pattern;
  QString id() const { return tool + QLatin1Char(' ') + pattern; }
  bool operator==(const AllowRuleItem&) const = default;
};

// Compact JSON array of {"tool", "pattern"} objects; reading gives none when
// the text is not such an array (one bad element spoils the whole list).
QByteArray allowRulesToJson(const QList<AllowRuleItem>& rules);
std::optional<QList<AllowRuleItem>> allowRulesFromJson(const QByteArray& json);

class Preferences : public QObject {
  Q_OBJECT
  Q_PROPERTY(double volume READ volume WRITE setVolume NOTIFY volumeChanged)
  Q_PROPERTY(vesh::app::Appearance appearance READ appearance WRITE setAppearance NOTIFY appearanceChanged)
  Q_PROPERTY(bool muted READ muted WRITE setMuted NOTIFY mutedChanged)
  Q_PROPERTY(vesh::app::NarratorVoice voice READ voice WRITE setVoice NOTIFY voiceChanged)
  Q_PROPERTY(double voiceSpeed READ voiceSpeed WRITE setVoiceSpeed NOTIFY voiceSpeedChanged)
  Q_PROPERTY(bool speakApprovals READ speakApprovals WRITE setSpeakApprovals NOTIFY speakApprovalsChanged)
  Q_PROPERTY(bool speakSummaries READ speakSummaries WRITE setSpeakSummaries NOTIFY speakSummariesChanged)
  Q_PROPERTY(bool speakStops READ speakStops WRITE setSpeakStops NOTIFY speakStopsChanged)
  Q_PROPERTY(bool notchEnabled READ notchEnabled WRITE setNotchEnabled NOTIFY notchEnabledChanged)
  Q_PROPERTY(bool notchExpandOnHover READ notchExpandOnHover WRITE setNotchExpandOnHover NOTIFY
                 notchExpandOnHoverChanged)
  Q_PROPERTY(bool notchOpenOnApproval READ notchOpenOnApproval WRITE setNotchOpenOnApproval NOTIFY
                 notchOpenOnApprovalChanged)
  Q_PROPERTY(bool showMenuBarIcon READ showMenuBarIcon WRITE setShowMenuBarIcon NOTIFY showMenuBarIconChanged)
  Q_PROPERTY(qint64 claudeFiveHourLimit READ claudeFiveHourLimit WRITE setClaudeFiveHourLimit NOTIFY
                 claudeFiveHourLimitChanged)
  Q_PROPERTY(qint64 claudeWeeklyLimit READ claudeWeeklyLimit WRITE setClaudeWeeklyLimit NOTIFY
                 claudeWeeklyLimitChanged)
  Q_PROPERTY(bool notifyOnPermission READ notifyOnPermission WRITE setNotifyOnPermission NOTIFY
                 notifyOnPermissionChanged)
  Q_PROPERTY(bool notifyOnFinish READ notifyOnFinish WRITE setNotifyOnFinish NOTIFY notifyOnFinishChanged)
  Q_PROPERTY(bool approveFromNotch READ approveFromNotch WRITE setApproveFromNotch NOTIFY approveFromNotchChanged)
  Q_PROPERTY(QList<vesh::app::AllowRuleItem> allowRules READ allowRules WRITE setAllowRules NOTIFY allowRulesChanged)
  Q_PROPERTY(QString apiBaseURL READ apiBaseURL CONSTANT)
  Q_PROPERTY(QString supabaseURL READ supabaseURL CONSTANT)
  Q_PROPERTY(QString supabaseKey READ supabaseKey CONSTANT)

 public:
  // Over the application's settings file; a vesh-agent.ini that earlier
  // builds wrote beside it is moved to the new name once.
  explicit Preferences(QObject* parent = nullptr);
  // Over the given store (tests).
  explicit Preferences(std::unique_ptr<QSettings> settings, QObject* parent = nullptr);
  ~Preferences() override;

  // $XDG_CONFIG_HOME/vesh-agent/vesh-agent.conf
  static QString settingsPath();

  double volume() const { return volume_; }
  Appearance appearance() const { return appearance_; }
  bool muted() const { return muted_; }
  NarratorVoice voice() const { return voice_; }
  double voiceSpeed() const { return voiceSpeed_; }
  bool speakApprovals() const { return speakApprovals_; }
  bool speakSummaries() const { return speakSummaries_; }
  bool speakStops() const { return speakStops_; }
  bool notchEnabled() const { return notchEnabled_; }
  bool notchExpandOnHover() const { return notchExpandOnHover_; }
  bool notchOpenOnApproval() const { return notchOpenOnApproval_; }
  bool showMenuBarIcon() const { return showMenuBarIcon_; }
  qint64 claudeFiveHourLimit() const { return claudeFiveHourLimit_; }
  qint64 claudeWeeklyLimit() const { return claudeWeeklyLimit_; }
  bool notifyOnPermission() const { return notifyOnPermission_; }
  bool notifyOnFinish() const { return notifyOnFinish_; }
  bool approveFromNotch() const { return approveFromNotch_; }
  QList<AllowRuleItem> allowRules() const { return allowRules_; }

  void setVolume(double value);
  void setAppearance(Appearance value);
  void setMuted(bool value);
  void setVoice(NarratorVoice value);
  void setVoiceSpeed(double value);
  void setSpeakApprovals(bool value);
  void setSpeakSummaries(bool value);
  void setSpeakStops(bool value);
  void setNotchEnabled(bool value);
  void setNotchExpandOnHover(bool value);
  void setNotchOpenOnApproval(bool value);
  void setShowMenuBarIcon(bool value);
  void setClaudeFiveHourLimit(qint64 value);
  void setClaudeWeeklyLimit(qint64 value);
  void setNotifyOnPermission(bool value);
  void setNotifyOnFinish(bool value);
  void setApproveFromNotch(bool value);
  void setAllowRules(const QList<AllowRuleItem>& value);

  // Worked out on every read: the environment's VESHAGENT_API_BASE_URL
  // (VESHAGENT_SUPABASE_URL, VESHAGENT_SUPABASE_KEY) when set and not empty,
  // so that one run can point at a local stand-in without touching the
  // user's file; else the settings file's text when not empty; else the
  // built-in value when the build defines one (even empty); else the fallback.
  QString apiBaseURL() const;
  QString supabaseURL() const;
  QString supabaseKey() const;
  static QString endpointSetting(const QString& environment, const QVariant& stored, bool builtInDefined,
                                 const QString& builtIn, const QString& fallback);

  // Any JSON value under a key, and back; none when absent or not JSON. A
  // value a person wrote into the file as plain JSON (commas and quotes
  // unescaped, which QSettings would read as a list) is read as written; one
  // that is not JSON is marked unusable.
  void save(const QJsonValue& value, const QString& key);
  std::optional<QJsonValue> load(const QString& key) const;

  // Any key of the file: what this run wrote to it, else what the file held
  // at its last read. A write changes only that key's line, at once.
  QVariant value(const QString& key) const;
  void setValue(const QString& key, const QVariant& value);
  void remove(const QString& key);
  bool contains(const QString& key) const;

  // A value the file holds under the key that cannot be used: said once in
  // the log, and its line is kept beside the file before it is replaced.
  void unusable(const QString& key, const QString& why) const;

  // Returns once every assignment so far is in the file (or failed to be).
  void flush();

  // The theme's palette follows the appearance; the UI kit installs the
  // function that switches it. Called at creation and on every assignment.
  static void setPaletteSelector(std::function<void(Appearance)> selector);

 signals:
  void volumeChanged();
  void appearanceChanged();
  void mutedChanged();
  void voiceChanged();
  void voiceSpeedChanged();
  void speakApprovalsChanged();
  void speakSummariesChanged();
  void speakStopsChanged();
  void notchEnabledChanged();
  void notchExpandOnHoverChanged();
  void notchOpenOnApprovalChanged();
  void showMenuBarIconChanged();
  void claudeFiveHourLimitChanged();
  void claudeWeeklyLimitChanged();
  void notifyOnPermissionChanged();
  void notifyOnFinishChanged();
  void approveFromNotchChanged();
  void allowRulesChanged();

 private:
  void read();
  // A number the file holds under the key, held to the range; the fallback
  // when absent, and also, said in the log, when it is not a number.
  double readRanged(const char* key, double low, double high, double fallback);
  // A whole number, 0 when absent or (said in the log) not a whole number.
  qint64 readWhole(const char* key);
  void write(const QString& key, std::optional<QVariant> value);
  template <typename T, typename Stored>
  void assign(T& field, const T& value, const char* key, const Stored& stored, void (Preferences::*changed)());

  std::unique_ptr<QTemporaryFile> readOnlyCopy_;  // declared first: the settings write into it
  std::unique_ptr<QSettings> settings_;  // reads only
  std::unique_ptr<SettingsWriter> writer_;  // after the file it writes: gone first, having written
  QMap<QString, std::optional<QVariant>> written_;  // this run's values, none for removed
  mutable QSet<QString> unusableSaid_;
  double volume_ = 1.0;
  Appearance appearance_ = Appearance::Classic;
  bool muted_ = false;
  NarratorVoice voice_ = NarratorVoice::Lauren;
  double voiceSpeed_ = 1.0;
  bool speakApprovals_ = true;
  bool speakSummaries_ = true;
  bool speakStops_ = true;
  bool notchEnabled_ = true;
  bool notchExpandOnHover_ = true;
  bool notchOpenOnApproval_ = true;
  bool showMenuBarIcon_ = true;
  qint64 claudeFiveHourLimit_ = 0;
  qint64 claudeWeeklyLimit_ = 0;
  bool notifyOnPermission_ = true;
  bool notifyOnFinish_ = false;
  bool approveFromNotch_ = true;
  QList<AllowRuleItem> allowRules_;
};

}  // namespace vesh::app

Q_DECLARE_METATYPE(vesh::app::AllowRuleItem)
