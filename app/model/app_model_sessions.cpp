// What the model does with each new session list, and its answers to
// permission requests with the allow rules behind "Always allow".
#include "app/model/app_model.h"

#include "app/model/outside_text.h"
#include "app/platform/terminal_launcher.h"
#include "engine/engine.h"
#include "engine/functions.h"

#include <QGuiApplication>
#include <QWindow>

#include <algorithm>

namespace vesh::app {
namespace {

// A banner holds a few lines: the agent's texts go in as drawn, and short.
constexpr qsizetype kBannerLimit = 256;

QString bannerText(const QString& text) { return outside::shown(text, kBannerLimit); }
// A title is one line: a folder's name may hold a line feed.
QString bannerTitle(const QString& name, QLatin1String what) { return outside::line(name, kBannerLimit) + what; }

QString permissionBody(const PendingApproval& pending) {
  if (pending.subject.isEmpty()) return bannerText(pending.action);
  return bannerText(pending.tool) + QStringLiteral(": ") + bannerText(pending.subject);
}

}  // namespace

void AppModel::sessionsReported(const std::vector<VeshSession>& reported) {
  QList<Session> list;
  list.reserve(static_cast<qsizetype>(reported.size()));
  for (const auto& session : reported) list.append(Session::from(session));
  applySessions(std::move(list));
}

void AppModel::applySessions(QList<Session> next) {
  // Read only, here and below: the lists share their rows with the
  // listener's copy, and a write would copy every session.
  const QList<Session>& list = next;
  QSet<QString> neededYou;
  QSet<QString> done;
  QSet<quint64> requests;
  for (const auto& s : std::as_const(sessions_)) {
    if (s.status == SessionStatus::NeedsYou) neededYou.insert(s.key);
    if (s.status == SessionStatus::Done) done.insert(s.key);
    if (s.pending) requests.insert(s.pending->id);
  }

  if (list != sessions_) {
    // Sessions that ended or requests answered leave memory to give back.
    const bool letGo = list.size() < sessions_.size() ||
                       std::count_if(list.cbegin(), list.cend(), [](const Session& s) { return s.pending.has_value(); }) <
                           requests.size();
    sessions_ = list;
    sessionRowsStale_ = true;
    if (!answered_.isEmpty()) {
      QSet<quint64> stillWaiting;
      for (const auto& s : list)
        if (s.pending && answered_.contains(s.pending->id)) stillWaiting.insert(s.pending->id);
      // An answered request the engine no longer lists is done with; one it
      // still lists was answered after this list was made.
      answered_ = std::move(stillWaiting);
    }
    emit sessionsChanged();
    if (letGo) trim_.released();
  }

  // One tick per list, however many sessions newly need the user.
  if (std::any_of(list.cbegin(), list.cend(), [&](const Session& s) {
        return s.status == SessionStatus::NeedsYou && !neededYou.contains(s.key);
      })) {
    ++attentionTick_;
    emit attentionTickChanged();
  }

  answerNewRequests(list, requests);

  QList<Session> newlyDone;
  for (const auto& s : list)
    if (s.status == SessionStatus::Done && !done.contains(s.key)) newlyDone.append(s);
  finished(newlyDone);
}

const QHash<QString, qsizetype>& AppModel::sessionRows() const {
  if (sessionRowsStale_) {
    sessionRows_.clear();
    sessionRows_.reserve(sessions_.size());
    for (qsizetype i = 0; i < sessions_.size(); ++i)
      if (!sessionRows_.contains(sessions_.at(i).key)) sessionRows_.insert(sessions_.at(i).key, i);
    sessionRowsStale_ = false;
  }
  return sessionRows_;
}

void AppModel::answerNewRequests(const QList<Session>& sessions, const QSet<quint64>& known) {
  for (const auto& s : sessions) {
    if (!s.pending || known.contains(s.pending->id)) continue;
    if (!preferences_.approveFromNotch()) {
      // The agent's own prompt in its terminal takes over.
      engine_->decide(s.pending->id, VeshDecision::Ask);
      continue;
    }
    if (preferences_.notifyOnPermission() && !applicationActive())
      banner(QStringLiteral("approval-") + QString::number(s.pending->id), bannerTitle(s.name, QLatin1String(" needs permission")),
             permissionBody(*s.pending));
  }
}

void AppModel::finished(const QList<Session>& sessions) {
  if (sessions.isEmpty()) return;
  refreshUsage();
  if (!preferences_.notifyOnFinish() || applicationActive()) return;
  for (const auto& s : sessions)
    banner(QStringLiteral("done-") + s.key, bannerTitle(s.name, QLatin1String(" finished")), bannerText(s.lastUpdate));
}

void AppModel::refreshUsage() {
  ++usageRefreshRequests_;
  usage_.refresh();
}

bool AppModel::applicationActive() const {
  const auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!app || QGuiApplication::applicationState() != Qt::ApplicationActive) return false;
  // A hidden window can keep Qt's focus and with it the active state; the user
  // sees us only while one of our windows is shown and has the focus.
  const QWindow* focus = QGuiApplication::focusWindow();
  return focus && focus->isVisible();
}

void AppModel::decide(const Session& session, ApprovalChoice choice) {
  if (choice == ApprovalChoice::OpenTerminal) {
    platform::TerminalLauncher::focus(session.cwd);
    return;
  }
  if (!session.pending) return;
  const quint64 id = session.pending->id;
  switch (choice) {
    case ApprovalChoice::Allow: engine_->decide(id, VeshDecision::Allow); break;
    case ApprovalChoice::Deny: engine_->decide(id, VeshDecision::Deny); break;
    case ApprovalChoice::AlwaysAllow:
      // The agent has its answer before the rule is kept. Without a rule
      // that allows just this request, it is allowed once.
      engine_->decide(id, VeshDecision::Allow);
      if (const auto rule = suggestedRule(session)) addAllowRule(*rule);
      break;
    case ApprovalChoice::OpenTerminal: return;
  }
  // The engine sends the answer when it is free; the card shows it sent now.
  answered_.insert(id);
  emit sessionsChanged();
}

std::optional<AllowRuleItem> AppModel::suggestedRule(const Session& session) const {
  if (!session.pending) return std::nullopt;
  std::vector<std::string> files;
  files.reserve(static_cast<std::size_t>(session.pending->paths.size()));
  for (const QString& path : session.pending->paths) files.push_back(path.toStdString());
  const auto rule = suggest_allow_rule(session.pending->tool.toStdString(), session.pending->subject.toStdString(),
                                       session.cwd.toStdString(), files);
  if (!rule) return std::nullopt;
  return AllowRuleItem{QString::fromStdString(rule->tool), QString::fromStdString(rule->pattern)};
}

QVariant AppModel::suggestedRuleValue(const Session& session) const {
  const auto rule = suggestedRule(session);
  return rule ? QVariant::fromValue(*rule) : QVariant();
}

void AppModel::addAllowRule(const AllowRuleItem& item) {
  QList<AllowRuleItem> rules = preferences_.allowRules();
  if (rules.contains(item)) return;
  rules.append(item);
  preferences_.setAllowRules(rules);
  applyAllowRules();
}

void AppModel::removeAllowRule(const AllowRuleItem& item) {
  QList<AllowRuleItem> rules = preferences_.allowRules();
  rules.removeAll(item);
  preferences_.setAllowRules(rules);
  applyAllowRules();
}

}  // namespace vesh::app
