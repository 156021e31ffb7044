// The engine's records as values the views read: copies, made on the main
// thread from what the engine handed over. Optional parts are QVariant (null
// when absent) so that views can test them.
#pragma once

#include "app/model/choices.h"
#include "engine/records.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace vesh::app {

struct Activity {
  Q_GADGET
  Q_PROPERTY(QString tool MEMBER tool)
  Q_PROPERTY(QString line MEMBER line)
  Q_PROPERTY(quint64 atMs MEMBER atMs)
 public:
  QString tool;
  QString line;
  quint64 atMs = 0;
  static Activity from(const VeshActivity& activity);
  bool operator==(const Activity&) const = default;
};

struct Todo {
  Q_GADGET
  Q_PROPERTY(QString id MEMBER id)
  Q_PROPERTY(QString content MEMBER content)
  Q_PROPERTY(vesh::app::TodoStatus status MEMBER status)
 public:
  QString id;
  QString content;
  TodoStatus status = TodoStatus::Pending;
  static Todo from(const VeshTodo& todo);
  bool operator==(const Todo&) const = default;
};

struct PendingApproval {
  Q_GADGET
  Q_PROPERTY(quint64 id MEMBER id)
  Q_PROPERTY(QString tool MEMBER tool)
  Q_PROPERTY(QString subject MEMBER subject)
  Q_PROPERTY(QString action MEMBER action)
  Q_PROPERTY(quint64 atMs MEMBER atMs)
  Q_PROPERTY(QStringList paths MEMBER paths)
 public:
  quint64 id = 0;
  QString tool;
  QString subject;
  QString action;
  quint64 atMs = 0;
  // Every file a patch touches (the subject names the first); a saved rule
  // must cover them all.
  QStringList paths;
  static PendingApproval from(const VeshPendingApproval& pending);
  bool operator==(const PendingApproval&) const = default;
};

struct Session {
  Q_GADGET
  Q_PROPERTY(QString key MEMBER key)
  Q_PROPERTY(QString agent MEMBER agent)
  Q_PROPERTY(QString name MEMBER name)
  Q_PROPERTY(QString cwd MEMBER cwd)
  Q_PROPERTY(vesh::app::SessionStatus status MEMBER status)
  Q_PROPERTY(QString lastUpdate MEMBER lastUpdate)
  Q_PROPERTY(quint64 lastEventMs MEMBER lastEventMs)
  Q_PROPERTY(bool pinned MEMBER pinned)
  Q_PROPERTY(QString sessionId MEMBER sessionId)
  Q_PROPERTY(QString transcriptPath MEMBER transcriptPath)
  Q_PROPERTY(QString lastPrompt MEMBER lastPrompt)
  Q_PROPERTY(QString lastMessage MEMBER lastMessage)
  Q_PROPERTY(QVariant activity READ activityValue)
  Q_PROPERTY(QVariantList todos READ todoValues)
  Q_PROPERTY(QVariant pending READ pendingValue)
 public:
  QString key;
  QString agent;
  QString name;
  QString cwd;
  SessionStatus status = SessionStatus::Working;
  QString lastUpdate;
  quint64 lastEventMs = 0;
  bool pinned = false;
  QString sessionId;
  QString transcriptPath;
  QString lastPrompt;
  QString lastMessage;
  std::optional<Activity> activity;
  QList<Todo> todos;
  std::optional<PendingApproval> pending;

  static Session from(const VeshSession& session);
  QVariant activityValue() const;
  QVariantList todoValues() const;
  QVariant pendingValue() const;
  bool operator==(const Session&) const = default;
};

struct Subscription {
  Q_GADGET
  Q_PROPERTY(QString status MEMBER status)
  Q_PROPERTY(bool active MEMBER active)
  Q_PROPERTY(QString planId MEMBER planId)
  Q_PROPERTY(QString planName MEMBER planName)
  Q_PROPERTY(qint64 creditsTotal MEMBER creditsTotal)
  Q_PROPERTY(qint64 creditsUsed MEMBER creditsUsed)
  Q_PROPERTY(qint64 creditsRemaining MEMBER creditsRemaining)
  Q_PROPERTY(QString periodEnd MEMBER periodEnd)  // empty: none
  Q_PROPERTY(QString renewsAt MEMBER renewsAt)    // empty: none (a lifetime plan)
  Q_PROPERTY(bool cancelAtPeriodEnd MEMBER cancelAtPeriodEnd)
 public:
  QString status;
  bool active = false;
  QString planId;
  QString planName;
  qint64 creditsTotal = 0;
  qint64 creditsUsed = 0;
  qint64 creditsRemaining = 0;
  QString periodEnd;
  QString renewsAt;
  bool cancelAtPeriodEnd = false;
  static Subscription from(const VeshSubscription& subscription);
  bool operator==(const Subscription&) const = default;
};

struct Account {
  Q_GADGET
  Q_PROPERTY(QString email MEMBER email)
  Q_PROPERTY(QString name MEMBER name)
  Q_PROPERTY(QVariant subscription READ subscriptionValue)
 public:
  QString email;
  QString name;
  std::optional<Subscription> subscription;
  static Account from(const VeshAccount& account);
  QVariant subscriptionValue() const;
  bool operator==(const Account&) const = default;
};

// What the service last said about the user's right to spoken updates.
struct AccountState {
  Q_GADGET
  Q_PROPERTY(vesh::app::AccountState::Kind kind MEMBER kind)
  Q_PROPERTY(QString periodEnd READ periodEndText)  // CreditsExhausted, Active; empty: none
  Q_PROPERTY(QString message MEMBER message)      // Offline
  Q_PROPERTY(qint64 creditsRemaining MEMBER creditsRemaining)
  Q_PROPERTY(qint64 creditsTotal MEMBER creditsTotal)
 public:
  enum class Kind { SignedOut, NoSubscription, CreditsExhausted, Offline, Active };
  Q_ENUM(Kind)
  Kind kind = Kind::SignedOut;
  std::optional<QString> periodEnd;
  QString message;
  qint64 creditsRemaining = 0;
  qint64 creditsTotal = 0;

  static AccountState from(const VeshAccountState& state);
  QString periodEndText() const { return periodEnd.value_or(QString()); }
  // For the log: the state and its values written out.
  QString describe() const;
  bool operator==(const AccountState&) const = default;
};

// One line the narrator spoke (or a test update), kept for replay.
struct SpokenUpdate {
  Q_GADGET
  Q_PROPERTY(QString id READ idText)  // as text: JavaScript numbers cannot hold every 64-bit id
  Q_PROPERTY(vesh::app::SpeechKind kind MEMBER kind)
  Q_PROPERTY(QString text MEMBER text)
  Q_PROPERTY(QString sessionKey MEMBER sessionKey)
  Q_PROPERTY(QDateTime at MEMBER at)
  Q_PROPERTY(bool played MEMBER played)
 public:
  quint64 id = 0;
  SpeechKind kind = SpeechKind::Summary;
  QString text;
  QString sessionKey;
  QDateTime at;
  QByteArray audio;  // MP3
  bool played = true;  // false after its playback failed, until one succeeds
  QString idText() const { return QString::number(id); }
  bool operator==(const SpokenUpdate&) const = default;
};

SpeechKind toApp(VeshSpeechKind kind);
QString speechKindName(SpeechKind kind);  // "approval", "summary", "stopFailure"

}  // namespace vesh::app

Q_DECLARE_METATYPE(vesh::app::Activity)
Q_DECLARE_METATYPE(vesh::app::Todo)
Q_DECLARE_METATYPE(vesh::app::PendingApproval)
Q_DECLARE_METATYPE(vesh::app::Session)
Q_DECLARE_METATYPE(vesh::app::Subscription)
Q_DECLARE_METATYPE(vesh::app::Account)
Q_DECLARE_METATYPE(vesh::app::AccountState)
Q_DECLARE_METATYPE(vesh::app::SpokenUpdate)
