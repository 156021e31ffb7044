/*
 * Converts agent events to and from their one-line JSON form. Writing builds an object from the
 * common fields, a "kind" object tagged by EventKind::type() with that alternative's fields, and
 * only the extras that are set. Reading parses with a cap on values and a callback that records
 * repeated keys, rejects a repeat only where the reader uses the key, then reads agent, session,
 * cwd, the optional location, the kind and the extras in that order, stopping at the first error
 * with a message. Strings are moved out of the parsed tree rather than copied.
 */
#include "core/events/event.h"

#include "core/util/overloaded.h"
#include "core/util/text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace vesh {

namespace {

using json::Value;

// EventKind::type() indexes this by value.index(), so the order must follow EventKind::Variant
// exactly; a new alternative needs its name at the same position and a larger array.
constexpr std::array<std::string_view, 8> kTypes = {"session_started", "session_ended",  "prompt_submitted",
                                                    "approval_needed", "question_asked", "finished",
                                                    "stopped_with_error", "tool_started"};

// Kinds without fields come out as just {"type": ...}. The switch over alternatives is exhaustive
// through Overloaded, so a new alternative fails to compile here until it gets a branch.
Value kind_to_json(const EventKind& kind) {
  Value v = Value::object();
  v["type"] = kind.type();
  std::visit(Overloaded{
                 [](const EventKind::SessionStarted&) {},
                 [](const EventKind::SessionEnded&) {},
                 [](const EventKind::PromptSubmitted&) {},
                 [&](const EventKind::ApprovalNeeded& k) {
                   v["tool"] = k.tool;
                   v["action"] = k.action;
                 },
                 [&](const EventKind::QuestionAsked& k) { v["question"] = k.question; },
                 [&](const EventKind::Finished& k) {
                   v["message"] = k.message;
                   // A missing digest is written as null, which read_kind reads back as none, so a
                   // round trip keeps the value equal.
                   v["digest"] = k.digest ? digest::to_json(*k.digest) : Value(nullptr);
                 },
                 [&](const EventKind::StoppedWithError& k) {
                   v["error"] = k.error;
                   v["details"] = k.details;
                   v["message"] = k.message;
                 },
                 [&](const EventKind::ToolStarted& k) {
                   v["tool"] = k.tool;
                   v["input"] = k.input;
                 },
             },
             kind.value);
  return v;
}

// ---- strict reading ----

struct Duplicate {
  // The JSON pointer of the object holding the repeated key; the empty string means the root
  // object.
  std::string pointer;
  std::string key;
};

using Error = std::unexpected<std::string>;

// Far more than any event's tool input holds, and still a parsed line of a few
// tens of megabytes, read in a fraction of a second, however small its values.
constexpr std::size_t kMaxValues = 500'000;

// A name from the line, quoted, cut short: the line may be hundreds of megabytes.
std::string quote_short(std::string_view name) {
  // Appended rather than `"\"" + ...`: GCC 12 misreads that insert at the front, once inlined, as an overflow.
  std::string quoted = "\"";
  quoted += text::truncate(name, 40);
  quoted += '"';
  return quoted;
}

// "\"key\" what", the rejection of one field.
Error field_error(std::string_view key, std::string_view what) {
  std::string message = "\"";
  message += key;
  message += "\" ";
  message += what;
  return Error(std::move(message));
}

// A linear search; the lists passed in hold at most ten keys.
bool contains(std::initializer_list<std::string_view> keys, std::string_view key) {
  return std::ranges::find(keys, key) != keys.end();
}

// Only known_duplicate uses this, to judge a repeat under "/kind", so it must name the same fields
// read_kind reads for each type. Types without fields give none, which leaves "type" as the only
// key whose repeat counts there.
std::vector<std::string_view> kind_fields(std::string_view type) {
  if (type == "approval_needed") return {"tool", "action"};
  if (type == "question_asked") return {"question"};
  if (type == "finished") return {"message", "digest"};
  if (type == "stopped_with_error") return {"error", "details", "message"};
  if (type == "tool_started") return {"tool", "input"};
  return {};
}

// The readers below take their strings out of the parsed line rather than
// copy them: any of them can be megabytes.
std::expected<std::string, std::string> required_string(Value& obj, std::string_view key) {
  // A missing key and a non-string value give different messages. The string is moved out, leaving
  // the tree's copy empty, so each key must be read only once.
  auto it = obj.find(key);
  if (it == obj.end()) return Error(std::string("missing \"").append(key).append("\""));
  if (!it->is_string()) return field_error(key, "is not a string");
  return std::move(it->get_ref<std::string&>());
}

std::expected<std::optional<std::string>, std::string> nullable_string(Value& obj, std::string_view key) {
  auto it = obj.find(key);
  // An absent key and an explicit null both give an empty optional; only a value of another type
  // is an error.
  if (it == obj.end() || it->is_null()) return std::optional<std::string>();
  if (!it->is_string()) return field_error(key, "is not a string or null");
  return std::optional<std::string>(std::move(it->get_ref<std::string&>()));
}

std::expected<std::vector<std::string>, std::string> string_list(Value& obj, std::string_view key) {
  auto it = obj.find(key);
  // Unlike required_string, an absent key is reported as "is not an array" too. An empty array is
  // accepted and gives an empty list.
  if (it == obj.end() || !it->is_array()) return field_error(key, "is not an array");
  std::vector<std::string> out;
  out.reserve(it->size());
  for (Value& e : *it) {
    if (!e.is_string()) return field_error(key, "holds a non-string");
    out.push_back(std::move(e.get_ref<std::string&>()));
  }
  return out;
}

std::expected<Location, std::string> read_location(Value& v) {
  // Only "project" is required; "worktree" and "branch" may be absent or null.
  if (!v.is_object()) return Error("\"location\" is not an object");
  Location loc;
  auto project = required_string(v, "project");
  if (!project) return Error(project.error());
  loc.project = std::move(*project);
  auto worktree = nullable_string(v, "worktree");
  if (!worktree) return Error(worktree.error());
  auto branch = nullable_string(v, "branch");
  if (!branch) return Error(branch.error());
  loc.worktree = std::move(*worktree);
  loc.branch = std::move(*branch);
  return loc;
}

std::expected<TurnDigest, std::string> read_digest(Value& v) {
  if (!v.is_object()) return Error("\"digest\" is not an object");
  TurnDigest d;
  auto prompt = required_string(v, "prompt");
  if (!prompt) return Error(prompt.error());
  auto files = string_list(v, "files_changed");
  if (!files) return Error(files.error());
  auto commands = string_list(v, "commands");
  if (!commands) return Error(commands.error());
  auto failures = string_list(v, "failures");
  if (!failures) return Error(failures.error());
  auto reply = required_string(v, "final_reply");
  if (!reply) return Error(reply.error());
  // tool_calls is checked without reading it first, because the JSON number may be stored as
  // unsigned or signed. For example 7 passes, -1 fails the sign test and 4294967296 exceeds
  // UINT32_MAX.
  auto calls = v.find("tool_calls");
  if (calls == v.end()) return Error("missing \"tool_calls\"");
  bool fits = (calls->is_number_unsigned() && calls->get<std::uint64_t>() <= UINT32_MAX) ||
              (calls->is_number_integer() && calls->get<std::int64_t>() >= 0 && calls->get<std::int64_t>() <= UINT32_MAX);
  if (!fits) return Error("\"tool_calls\" is not a 32-bit unsigned integer");
  // All fields are checked before any is stored, so an error never leaves a half-filled digest
  // behind.
  d.prompt = std::move(*prompt);
  d.files_changed = std::move(*files);
  d.commands = std::move(*commands);
  d.failures = std::move(*failures);
  // Reading as 64-bit unsigned is sound for both stored forms, since the check above ruled out
  // negatives and values past 32 bits.
  d.tool_calls = static_cast<std::uint32_t>(calls->get<std::uint64_t>());
  d.final_reply = std::move(*reply);
  return d;
}

// The type string comes from the caller; any type not matched below is rejected, with the name cut
// short by quote_short.
std::expected<EventKind, std::string> read_kind(Value& v, std::string_view type) {
  auto str = [&](std::string_view key) { return required_string(v, key); };
  if (type == "session_started") return EventKind::SessionStarted{};
  if (type == "session_ended") return EventKind::SessionEnded{};
  if (type == "prompt_submitted") return EventKind::PromptSubmitted{};
  if (type == "approval_needed") {
    auto tool = str("tool");
    if (!tool) return Error(tool.error());
    auto action = str("action");
    if (!action) return Error(action.error());
    return EventKind::ApprovalNeeded{std::move(*tool), std::move(*action)};
  }
  if (type == "question_asked") {
    auto q = str("question");
    if (!q) return Error(q.error());
    return EventKind::QuestionAsked{std::move(*q)};
  }
  if (type == "finished") {
    auto message = str("message");
    if (!message) return Error(message.error());
    EventKind::Finished k{std::move(*message), std::nullopt};
    auto d = v.find("digest");
    // An absent or null digest gives none; any other value must pass read_digest or the whole line
    // fails.
    if (d != v.end() && !d->is_null()) {
      auto digest = read_digest(*d);
      if (!digest) return Error(digest.error());
      k.digest = std::move(*digest);
    }
    return k;
  }
  if (type == "stopped_with_error") {
    auto error = str("error");
    if (!error) return Error(error.error());
    auto details = str("details");
    if (!details) return Error(details.error());
    auto message = str("message");
    if (!message) return Error(message.error());
    return EventKind::StoppedWithError{std::move(*error), std::move(*details), std::move(*message)};
  }
  if (type == "tool_started") {
    auto tool = str("tool");
    if (!tool) return Error(tool.error());
    auto input = v.find("input");
    // The input must be present but may be any JSON value, null included, matching what to_line
    // writes for an agent that gave none.
    if (input == v.end()) return Error("missing \"input\"");
    return EventKind::ToolStarted{std::move(*tool), std::move(*input)};
  }
  return Error("unknown kind " + quote_short(type));
}

// A repeated key rejects the line only where the reader knows the key.
std::optional<std::string> known_duplicate(const std::vector<Duplicate>& duplicates, const Value& root) {
  const Value* kind = json::at_pointer(root, "/kind");
  std::string_view type = kind ? json::string_or_empty(*kind, "type") : std::string_view();
  for (const auto& [pointer, key] : duplicates) {
    bool known = false;
    if (pointer.empty()) {
      known = contains({"agent", "session_id", "cwd", "location", "kind", "transcript_path", "prompt", "subject",
                        "paths", "awaits_decision"},
                       key);
    } else if (pointer == "/location") {
      known = contains({"project", "worktree", "branch"}, key);
    } else if (pointer == "/kind" || pointer == "/kind/digest") {
      if (pointer == "/kind") {
        auto fields = kind_fields(type);
        known = key == "type" || std::ranges::find(fields, key) != fields.end();
      } else {
        known = type == "finished" && contains({"prompt", "files_changed", "commands", "failures", "tool_calls",
                                                "final_reply"},
                                               key);
      }
    }
    if (known) return "repeated key \"" + key + "\"";
  }
  return std::nullopt;
}

}  // namespace

// Any value other than Codex maps to "claude-code".
std::string_view wire_name(Agent agent) { return agent == Agent::Codex ? "codex" : "claude-code"; }

std::optional<Agent> agent_from_wire(std::string_view name) {
  if (name == "claude-code") return Agent::ClaudeCode;
  if (name == "codex") return Agent::Codex;
  return std::nullopt;
}

std::string_view EventKind::type() const { return kTypes[value.index()]; }

// Extras that are empty or false are left out, and from_line reads their absence back as those
// same defaults, so writing and reading a line yields an equal event. Location is always written.
std::string AgentEvent::to_line() const {
  Value v = Value::object();
  v["agent"] = wire_name(agent);
  v["session_id"] = session_id;
  v["cwd"] = cwd;
  v["location"] = location::to_json(location);
  v["kind"] = kind_to_json(kind);
  if (!extra.transcript_path.empty()) v["transcript_path"] = extra.transcript_path;
  if (!extra.prompt.empty()) v["prompt"] = extra.prompt;
  if (!extra.subject.empty()) v["subject"] = extra.subject;
  if (!extra.paths.empty()) v["paths"] = extra.paths;
  if (extra.awaits_decision) v["awaits_decision"] = true;
  return json::dump(v);
}

std::expected<AgentEvent, std::string> AgentEvent::from_line(std::string_view line) {
  std::vector<Duplicate> duplicates;
  json::ParseOptions options;
  options.max_values = kMaxValues;
  // The callback returns false so parsing goes on; whether a repeat matters is decided by
  // known_duplicate once the kind's type can be read.
  options.reject_duplicate = [&](std::string_view pointer, std::string_view key) {
    // Kept only where known_duplicate looks: elsewhere a long pointer, copied
    // for each of many repeats, would cost far more than the line.
    if (contains({"", "/location", "/kind", "/kind/digest"}, pointer))
      duplicates.push_back({std::string(pointer), std::string(key)});
    return false;
  };
  // max_values bounds the work for a line made of many tiny values, whatever its length.
  auto parsed = json::parse(line, options);
  if (!parsed) return Error(parsed.error());
  Value& v = *parsed;
  if (!v.is_object()) return Error("not an object");
  // Checked before any field is read, so a repeated known key rejects a line that would otherwise
  // read cleanly.
  if (auto dup = known_duplicate(duplicates, v)) return Error(*dup);

  AgentEvent e;
  auto agent_name = required_string(v, "agent");
  if (!agent_name) return Error(agent_name.error());
  auto agent = agent_from_wire(*agent_name);
  if (!agent) return Error("unknown agent " + quote_short(*agent_name));
  e.agent = *agent;

  auto session = required_string(v, "session_id");
  if (!session) return Error(session.error());
  e.session_id = std::move(*session);
  auto cwd = required_string(v, "cwd");
  if (!cwd) return Error(cwd.error());
  e.cwd = std::move(*cwd);

  // The location is optional; without it the event keeps a default Location whose project is
  // empty.
  if (auto loc = v.find("location"); loc != v.end()) {
    auto read = read_location(*loc);
    if (!read) return Error(read.error());
    e.location = std::move(*read);
  }

  auto kind = v.find("kind");
  if (kind == v.end()) return Error("missing \"kind\"");
  if (!kind->is_object()) return Error("\"kind\" is not an object");
  auto type = required_string(*kind, "type");
  if (!type) return Error(type.error());
  auto read_k = read_kind(*kind, *type);
  if (!read_k) return Error(read_k.error());
  e.kind = std::move(*read_k);

  // Each extra is optional, but a present one must be a string; parsed and v name the same object.
  for (auto [key, field] : {std::pair{"transcript_path", &e.extra.transcript_path}, std::pair{"prompt", &e.extra.prompt},
                            std::pair{"subject", &e.extra.subject}}) {
    // Taken out of the parsed line rather than copied: a subject can be megabytes.
    auto it = parsed->find(key);
    if (it == parsed->end()) continue;
    if (!it->is_string()) return field_error(key, "is not a string");
    *field = std::move(it->get_ref<std::string&>());
  }
  // A present "paths" must be an array of strings; an empty array gives an empty list.
  if (v.contains("paths")) {
    auto paths = string_list(v, "paths");
    if (!paths) return Error(paths.error());
    e.extra.paths = std::move(*paths);
  }
  // A present "awaits_decision" must be a JSON boolean; numbers such as 1 are rejected.
  if (auto awaits = v.find("awaits_decision"); awaits != v.end()) {
    if (!awaits->is_boolean()) return Error("\"awaits_decision\" is not a boolean");
    e.extra.awaits_decision = awaits->get<bool>();
  }
  return e;
}

}  // namespace vesh
