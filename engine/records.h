// What crosses from the engine to the application: plain values, copied out.
// Where the core's record already has exactly the fields the application
// sees, the application's name is an alias of it rather than a copy.
#pragma once

#include "core/service/backend.h"
#include "core/hooks/bus.h"
#include "core/session/dispatcher.h"
#include "core/session/rules.h"
#include "core/insight/servers.h"
#include "core/insight/transcript.h"
#include "core/usage/usage.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace vesh {

using AgentKind = Agent;  // the same two agents, in the same order
enum class VeshDecision { Allow, Deny, Ask };
enum class VeshAuthProvider { Google };

using VeshSessionStatus = SessionStatus;
using VeshSpeechKind = SpeechKind;
using VeshTodoStatus = TodoStatus;
using VeshTodo = Todo;
using VeshChatRole = ChatRole;
using VeshChatItem = ChatItem;
using VeshActivity = Activity;
using VeshPendingApproval = PendingApproval;
using VeshAllowRule = AllowRule;
using VeshAccount = Account;
using VeshSubscription = Subscription;
using VeshAccountState = AccountState;
using VeshSignIn = SignIn;
using VeshDevServer = DevServer;
using VeshUsageReport = usage::UsageReport;
using VeshSessionUsage = usage::SessionUsage;
using VeshTokens = usage::Tokens;
using VeshDayUsage = usage::DayUsage;
using VeshLimitWindow = usage::LimitWindow;
using VeshCodexLimits = usage::CodexLimits;
using VeshMonthSummary = usage::MonthSummary;

struct VeshSession {
  std::string key;
  std::string agent;  // "Claude" or "Codex"
  std::string name;
  std::string cwd;
  VeshSessionStatus status = VeshSessionStatus::Working;
  std::string last_update;
  std::uint64_t last_event_ms = 0;
  bool pinned = false;
  std::string session_id;
  std::string transcript_path;
  std::string last_prompt;
  std::string last_message;
  std::optional<VeshActivity> activity;
  std::vector<VeshTodo> todos;
  SharedValue<VeshPendingApproval> pending;  // shared: its subject may be megabytes
  bool operator==(const VeshSession&) const = default;
};

// A session list as handed on: immutable records, shared with the lists
// before and after it wherever a session did not change.
using SessionList = std::vector<std::shared_ptr<const VeshSession>>;
// A list of records made apart from the engine (each shared by none before).
SessionList share(std::vector<VeshSession> sessions);

struct VeshUtterance {
  std::uint64_t id = 0;
  std::string session_key;
  VeshSpeechKind kind = VeshSpeechKind::Summary;
  std::string text;
  std::vector<std::uint8_t> audio;  // MP3
  bool operator==(const VeshUtterance&) const = default;
};

struct VeshError {
  enum class Kind { Io, SignedOut, NoSubscription, CreditsExhausted, Offline, Server };
  Kind kind = Kind::Io;
  std::string message;  // Io, Offline and Server

  static VeshError io(std::string message) { return {Kind::Io, std::move(message)}; }
  static VeshError io(const std::error_code& ec) { return {Kind::Io, ec.message()}; }
  static VeshError from(const BackendError& error);

  // The text shown to the user.
  std::string display() const;
  bool operator==(const VeshError&) const = default;
};

Decision to_decision(VeshDecision decision);
VeshSession to_vesh(const SessionInfo& session);
std::vector<VeshSession> to_vesh(const std::vector<SessionInfo>& sessions);
// The same, taking the texts over rather than copying them (a request's subject can be megabytes).
std::vector<VeshSession> to_vesh(std::vector<SessionInfo>&& sessions);
VeshUtterance to_vesh(Queued line);

}  // namespace vesh
