#include "app/model/session_lists.h"

#include <optional>
#include <string_view>
#include <unordered_map>

namespace vesh::app {
namespace {

QString reuse(const std::string& now, const std::string& before, const QString& made) {
  return now == before ? made : QString::fromStdString(now);
}

// `now` converted, with each text taken from `made` where the engine's text
// is the one `made` was converted from.
Session convertAgainst(const VeshSession& now, const VeshSession& before, const Session& made) {
  if (now == before) return made;
  Session out;
  out.key = made.key;
  out.agent = reuse(now.agent, before.agent, made.agent);
  out.name = reuse(now.name, before.name, made.name);
  out.cwd = reuse(now.cwd, before.cwd, made.cwd);
  out.status = static_cast<SessionStatus>(static_cast<int>(now.status));
  out.lastUpdate = reuse(now.last_update, before.last_update, made.lastUpdate);
  out.lastEventMs = now.last_event_ms;
  out.pinned = now.pinned;
  out.sessionId = reuse(now.session_id, before.session_id, made.sessionId);
  out.transcriptPath = reuse(now.transcript_path, before.transcript_path, made.transcriptPath);
  out.lastPrompt = reuse(now.last_prompt, before.last_prompt, made.lastPrompt);
  out.lastMessage = reuse(now.last_message, before.last_message, made.lastMessage);
  if (now.activity) {
    if (before.activity && made.activity)
      out.activity = Activity{reuse(now.activity->tool, before.activity->tool, made.activity->tool),
                              reuse(now.activity->line, before.activity->line, made.activity->line),
                              now.activity->at_ms};
    else
      out.activity = Activity::from(*now.activity);
  }
  if (now.todos == before.todos) {
    out.todos = made.todos;
  } else {
    out.todos.reserve(static_cast<qsizetype>(now.todos.size()));
    for (const auto& todo : now.todos) out.todos.append(Todo::from(todo));
  }
  if (now.pending) {
    // A request keeps its subject for its whole life.
    if (before.pending && made.pending && now.pending == before.pending) out.pending = made.pending;
    else out.pending = PendingApproval::from(*now.pending);
  }
  return out;
}

}  // namespace

QList<Session> SessionLists::convert(SessionList sessions) {
  // The engine remakes only the records of sessions that changed, so most
  // rows are found by their record's address; the keys are hashed only for
  // the few that changed.
  std::unordered_map<const VeshSession*, qsizetype> same;
  same.reserve(raw_.size());
  for (std::size_t i = 0; i < raw_.size(); ++i) same.emplace(raw_[i].get(), qsizetype(i));
  std::optional<std::unordered_map<std::string_view, std::size_t>> previous;  // made at the first changed record

  const QList<Session>& made = made_;  // read only: made_ shares its rows with the model's list
  QList<Session> out;
  out.reserve(static_cast<qsizetype>(sessions.size()));
  for (const auto& s : sessions) {
    if (const auto it = same.find(s.get()); it != same.end()) {
      out.append(made[it->second]);  // the very record: unchanged
      continue;
    }
    if (!previous) {
      previous.emplace();
      previous->reserve(raw_.size());
      for (std::size_t i = 0; i < raw_.size(); ++i) previous->emplace(raw_[i]->key, i);
    }
    const auto it = previous->find(s->key);
    if (it == previous->end()) out.append(Session::from(*s));
    else out.append(convertAgainst(*s, *raw_[it->second], made[qsizetype(it->second)]));
  }
  raw_ = std::move(sessions);
  made_ = out;
  return out;
}

}  // namespace vesh::app
