/*
 * Converts records between the core and the facade. Backend errors map onto VeshError kinds, the
 * application's decisions become core Decisions, session infos become VeshSession records by copy
 * or by move, and queued speech lines become utterances. Every function builds a new value and
 * keeps no state of its own.
 */
#include "engine/records.h"

#include "core/util/overloaded.h"

#include "core/session/speech.h"

namespace vesh {

// Each BackendError alternative maps to exactly one Kind, and only Network and Server keep their
// message; Network is reported as Offline. If BackendError gains an alternative, std::visit stops
// compiling here until a lambda is added for it.
VeshError VeshError::from(const BackendError& error) {
  return std::visit(Overloaded{
                        [](const BackendError::SignedOut&) { return VeshError{Kind::SignedOut, {}}; },
                        [](const BackendError::NoSubscription&) { return VeshError{Kind::NoSubscription, {}}; },
                        [](const BackendError::CreditsExhausted&) { return VeshError{Kind::CreditsExhausted, {}}; },
                        [](const BackendError::Network& e) { return VeshError{Kind::Offline, e.message}; },
                        [](const BackendError::Server& e) { return VeshError{Kind::Server, e.message}; },
                    },
                    error.value);
}

// Three kinds have fixed wording, and Io, Offline and Server show their stored message as it is.
std::string VeshError::display() const {
  switch (kind) {
    case Kind::SignedOut: return "Signed out";
    case Kind::NoSubscription: return "No active subscription";
    case Kind::CreditsExhausted: return "Monthly credits used up";
    case Kind::Io:
    case Kind::Offline:
    case Kind::Server: return message;
  }
  // Reached only for a kind value outside the named enumerators, such as one cast from an integer.
  return message;
}


// An out-of-range value falls through the switch to ask, so the hook is asked again rather than
// given an answer.
Decision to_decision(VeshDecision decision) {
  switch (decision) {
    case VeshDecision::Allow: return Decision::allow();
    case VeshDecision::Deny: return Decision::deny();
    case VeshDecision::Ask: return Decision::ask();
  }
  return Decision::ask();
}

// VeshSession is filled positionally, so this order must follow its field declarations; agent
// becomes the display name from speech::agent_name.
VeshSession to_vesh(const SessionInfo& s) {
  return VeshSession{s.key,          std::string(speech::agent_name(s.agent)),
                     s.name,         s.cwd,
                     s.status,       s.last_update,
                     s.last_event_ms, s.pinned,
                     s.session_id,   s.transcript_path,
                     s.last_prompt,  s.last_message,
                     s.activity,     s.todos,
                     s.pending};
}

std::vector<VeshSession> to_vesh(const std::vector<SessionInfo>& sessions) {
  std::vector<VeshSession> out;
  out.reserve(sessions.size());
  for (const auto& s : sessions) out.push_back(to_vesh(s));
  return out;
}

std::vector<VeshSession> to_vesh(std::vector<SessionInfo>&& sessions) {
  std::vector<VeshSession> out;
  out.reserve(sessions.size());
  for (auto& s : sessions)
    out.push_back(VeshSession{std::move(s.key),          std::string(speech::agent_name(s.agent)),
                              std::move(s.name),         std::move(s.cwd),
                              s.status,                  std::move(s.last_update),
                              s.last_event_ms,           s.pinned,
                              std::move(s.session_id),   std::move(s.transcript_path),
                              std::move(s.last_prompt),  std::move(s.last_message),
                              std::move(s.activity),     std::move(s.todos),
                              std::move(s.pending)});
  // The elements are now moved-from, so clearing leaves the caller an empty vector instead of
  // hollow records.
  sessions.clear();
  return out;
}

// Every record gets a fresh shared pointer, so it shares nothing with any earlier list.
SessionList share(std::vector<VeshSession> sessions) {
  SessionList out;
  out.reserve(sessions.size());
  for (auto& s : sessions) out.push_back(std::make_shared<const VeshSession>(std::move(s)));
  return out;
}

// The line is taken by value, so its text and audio move out without a copy.
VeshUtterance to_vesh(Queued line) {
  return VeshUtterance{line.id, std::move(line.session_key), line.kind, std::move(line.text), std::move(line.audio)};
}

}  // namespace vesh
