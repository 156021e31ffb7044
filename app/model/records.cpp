/*
 * Converts the engine's records into the values that views read. Strings pass through
 * convert::text, and optionals become QVariants that QML reads as undefined. Engine enums are
 * mapped either case by case or by casting through int, which depends on both enums listing the
 * same values in the same order. Sessions, accounts and the account state are built from their
 * parts, and QML reads nested records through the value accessors.
 */
#include "app/model/records.h"

#include "app/model/record_values.h"

#include "core/util/overloaded.h"

#include <variant>

namespace vesh::app {
namespace {

using convert::optionalValue;
using convert::text;

}  // namespace

// Every engine kind is mapped; a value outside the enumerators falls through to Summary.
SpeechKind toApp(VeshSpeechKind kind) {
  switch (kind) {
    case VeshSpeechKind::Approval: return SpeechKind::Approval;
    case VeshSpeechKind::Summary: return SpeechKind::Summary;
    case VeshSpeechKind::StopFailure: return SpeechKind::StopFailure;
  }
  return SpeechKind::Summary;
}

// These are the names views compare against; an out-of-range kind gives an empty string.
QString speechKindName(SpeechKind kind) {
  switch (kind) {
    case SpeechKind::Approval: return QStringLiteral("approval");
    case SpeechKind::Summary: return QStringLiteral("summary");
    case SpeechKind::StopFailure: return QStringLiteral("stopFailure");
  }
  return {};
}

Activity Activity::from(const VeshActivity& a) { return {text(a.tool), text(a.line), a.at_ms}; }

Todo Todo::from(const VeshTodo& t) {
  return {text(t.id), text(t.content), static_cast<TodoStatus>(static_cast<int>(t.status))};
}

// The engine's record lists a patch's files where it keeps them.
template <typename Pending>
QStringList patchFiles(const Pending& p) {
  QStringList files;
  // Compiles for record types without a paths member and gives an empty list for them; paths
  // {"a.cpp","b.cpp"} give ["a.cpp","b.cpp"].
  if constexpr (requires { p.paths; }) {
    for (const auto& path : p.paths) files.append(text(path));
  }
  return files;
}

PendingApproval PendingApproval::from(const VeshPendingApproval& p) {
  return {p.id, text(p.tool), text(p.subject), text(p.action), p.at_ms, patchFiles(p)};
}

Session Session::from(const VeshSession& s) {
  Session out;
  out.key = text(s.key);
  out.agent = text(s.agent);
  out.name = text(s.name);
  out.cwd = text(s.cwd);
  out.status = static_cast<SessionStatus>(static_cast<int>(s.status));
  out.lastUpdate = text(s.last_update);
  out.lastEventMs = s.last_event_ms;
  out.pinned = s.pinned;
  out.sessionId = text(s.session_id);
  out.transcriptPath = text(s.transcript_path);
  out.lastPrompt = text(s.last_prompt);
  out.lastMessage = text(s.last_message);
  if (s.activity) out.activity = Activity::from(*s.activity);
  out.todos.reserve(static_cast<qsizetype>(s.todos.size()));
  for (const auto& todo : s.todos) out.todos.append(Todo::from(todo));
  if (s.pending) out.pending = PendingApproval::from(*s.pending);
  return out;
}

QVariant Session::activityValue() const { return optionalValue(activity); }
QVariant Session::pendingValue() const { return optionalValue(pending); }
QVariantList Session::todoValues() const {
  QVariantList list;
  for (const auto& todo : todos) list.append(QVariant::fromValue(todo));
  return list;
}

Subscription Subscription::from(const VeshSubscription& s) {
  // Values go in Subscription's field order; a missing period end or renewal date becomes an empty
  // string, not none.
  return {text(s.status),     s.active,          text(s.plan_id),
          text(s.plan_name),  s.credits_total,   s.credits_used,
          s.credits_remaining, text(s.period_end).value_or(QString()), text(s.renews_at).value_or(QString()),
          s.cancel_at_period_end};
}

Account Account::from(const VeshAccount& a) {
  // The subscription starts as none and is filled only when the engine's account carries one.
  Account out{text(a.email), text(a.name), std::nullopt};
  if (a.subscription) out.subscription = Subscription::from(*a.subscription);
  return out;
}

QVariant Account::subscriptionValue() const { return optionalValue(subscription); }

AccountState AccountState::from(const VeshAccountState& state) {
  AccountState out;
  // Each alternative sets the kind and only the fields it carries; the other fields keep their
  // defaults.
  std::visit(Overloaded{
                 [&](const VeshAccountState::SignedOut&) { out.kind = Kind::SignedOut; },
                 [&](const VeshAccountState::NoSubscription&) { out.kind = Kind::NoSubscription; },
                 [&](const VeshAccountState::CreditsExhausted& c) {
                   out.kind = Kind::CreditsExhausted;
                   out.periodEnd = text(c.period_end);
                 },
                 [&](const VeshAccountState::Offline& o) {
                   out.kind = Kind::Offline;
                   out.message = text(o.message);
                 },
                 [&](const VeshAccountState::Active& a) {
                   out.kind = Kind::Active;
                   out.creditsRemaining = a.credits_remaining;
                   out.creditsTotal = a.credits_total;
                   out.periodEnd = text(a.period_end);
                 },
             },
             state.value);
  return out;
}

QString AccountState::describe() const {
  // For example, Active with 40 of 100 credits and no period end describes as
  // "active(creditsRemaining: 40, creditsTotal: 100, periodEnd: none)".
  const QString end = periodEnd ? *periodEnd : QStringLiteral("none");
  switch (kind) {
    case Kind::SignedOut: return QStringLiteral("signedOut");
    case Kind::NoSubscription: return QStringLiteral("noSubscription");
    case Kind::CreditsExhausted: return QStringLiteral("creditsExhausted(periodEnd: %1)").arg(end);
    case Kind::Offline: return QStringLiteral("offline(message: %1)").arg(message);
    case Kind::Active:
      return QStringLiteral("active(creditsRemaining: %1, creditsTotal: %2, periodEnd: %3)")
          .arg(creditsRemaining)
          .arg(creditsTotal)
          .arg(end);
  }
  // Reached only for a kind outside the enumerators.
  return {};
}

}  // namespace vesh::app
