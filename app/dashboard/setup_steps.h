// How far Vesh Agent is set up on this computer: the five steps of the
// overview's banner and checklist, worked out from the model on every read,
// and what each step's button does.
#pragma once

#include "app/model/choices.h"
#include "app/model/records.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace vesh::app {
class AppModel;
}

namespace vesh::dashboard {

class SetupActions : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("enumeration only")
 public:
  enum Kind { None, Connect, SignIn, ReloadAccount, Retry, Subscribe, Unmute };
  Q_ENUM(Kind)
};
using SetupAction = SetupActions::Kind;

struct SetupStep {
  Q_GADGET
  Q_PROPERTY(QString id MEMBER id)
  Q_PROPERTY(QString title MEMBER title)
  Q_PROPERTY(bool ready MEMBER ready)
  Q_PROPERTY(QString status MEMBER status)
  Q_PROPERTY(QString actionLabel MEMBER actionLabel)  // empty: no button
  Q_PROPERTY(int actionKind READ actionKindValue)
  Q_PROPERTY(bool required MEMBER required)
  Q_PROPERTY(QString brand READ brand)  // the agent's mark, "" for other steps
  Q_PROPERTY(QString next MEMBER next)
  Q_PROPERTY(QString address MEMBER address)
 public:
  QString id;
  QString title;
  bool ready = false;
  QString status;
  QString actionLabel;
  SetupAction actionKind = SetupAction::None;
  bool required = false;
  std::optional<app::AgentKind> agent;
  QString next;
  QString address;  // the page the button could not open in a browser, to copy; empty: none

  int actionKindValue() const { return int(actionKind); }
  QString brand() const;
  bool operator==(const SetupStep&) const = default;
};

// What the steps are worked out from.
struct SetupState {
  std::optional<app::Account> account;
  bool hasSession = false;
  QString accountError;  // empty: none
  QString signInError;   // empty: none, or another sign-in is under way
  QString signInAddress; // the sign-in page no browser opened; empty: none
  QString planError;     // why the plans page did not open; empty: none
  QString planAddress;   // that page's address; empty: none
  QString engineError;   // empty: listening
  QMap<app::AgentKind, bool> hookStatus;
  app::AccountState accountState;
  bool muted = false;
};

// "signin", "listening", "claude", "codex", "voice", in that order.
QList<SetupStep> setupSteps(const SetupState& state);
bool anyAgentConnected(const QMap<app::AgentKind, bool>& hookStatus);
// Every required step ready and at least one agent connected.
bool isFullySetUp(const QList<SetupStep>& steps, const QMap<app::AgentKind, bool>& hookStatus);

// The banner's view of the steps.
struct SetupProgress {
  QList<bool> checks;  // any agent connected, then each required step's readiness
  int done = 0;
  std::optional<SetupStep> blocker;  // the step to take up next
};
SetupProgress setupProgress(const QList<SetupStep>& steps, const QMap<app::AgentKind, bool>& hookStatus);

// The checklist's rows: the "claude", "codex" and "listening" steps.
QList<SetupStep> checklistRows(const QList<SetupStep>& steps);

// The steps of the live model for the overview, and their buttons.
class SetupModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QObject* app READ app WRITE setApp NOTIFY changed)
  Q_PROPERTY(QVariantList steps READ steps NOTIFY changed)
  Q_PROPERTY(QVariantList checklist READ checklist NOTIFY changed)
  Q_PROPERTY(bool fullySetUp READ fullySetUp NOTIFY changed)
  Q_PROPERTY(QVariantList checks READ checks NOTIFY changed)
  Q_PROPERTY(int done READ done NOTIFY changed)
  Q_PROPERTY(QVariant blocker READ blocker NOTIFY changed)  // null: none
 public:
  explicit SetupModel(QObject* parent = nullptr);
  QObject* app() const;
  void setApp(QObject* app);

  SetupState state() const;
  QVariantList steps() const;
  QVariantList checklist() const;
  bool fullySetUp() const;
  QVariantList checks() const;
  int done() const;
  QVariant blocker() const;

  // A step's button: its actionKind, and for "connect" its step id.
  Q_INVOKABLE void perform(int kind, const QString& stepId);

 signals:
  void changed();

 private:
  QPointer<app::AppModel> app_;
};

}  // namespace vesh::dashboard

Q_DECLARE_METATYPE(vesh::dashboard::SetupStep)
