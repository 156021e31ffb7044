#include "core/hooks/bus.h"

#include "tests/support/process.h"
#include "tests/support/recording_handler.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace vesh {
namespace {

using testing::RecordingHandler;
using testing::TempDir;
using testing::run_process;
using namespace std::chrono_literals;

const std::string kHook = VESH_HOOK_BINARY;

struct HookTest : ::testing::Test {
  TempDir dir;
  std::filesystem::path socket = dir / "events.sock";
  std::filesystem::path home = dir / "home";
  std::shared_ptr<RecordingHandler> handler = std::make_shared<RecordingHandler>();
  std::map<std::string, std::string> env{{"VESHAGENT_SOCKET", socket.string()}, {"HOME", home.string()}};

  std::optional<bus::EventServer> server;
  void serve() {
    auto s = bus::EventServer::start_with(socket, handler);
    ASSERT_TRUE(s) << s.error().message();
    server.emplace(std::move(*s));
  }

  testing::ProcessResult hook(std::vector<std::string> args, const std::string& input) {
    args.insert(args.begin(), kHook);
    return run_process(args, input, env);
  }

  std::string payload(std::string_view event, std::string_view tool = "Bash",
                      std::string_view input = R"({"command":"npm test"})") {
    return R"({"hook_event_name":")" + std::string(event) + R"(","session_id":"abc","cwd":")" + dir.path().string() +
           R"(","tool_name":")" + std::string(tool) + R"(","tool_input":)" + std::string(input) + "}";
  }
};

TEST_F(HookTest, PrintsTheAgentsDecisionLine) {
  struct Case {
    Decision decision;
    std::string want;
  } cases[] = {
      {Decision::allow(),
       R"({"hookSpecificOutput":{"hookEventName":"PermissionRequest","decision":{"behavior":"allow"}}})"
       "\n"},
      {Decision::deny(),
       R"({"hookSpecificOutput":{"hookEventName":"PermissionRequest","decision":{"behavior":"deny","message":"Denied from Vesh Agent."}}})"
       "\n"},
      {Decision::deny("not \"rm\" \\ here"),
       R"({"hookSpecificOutput":{"hookEventName":"PermissionRequest","decision":{"behavior":"deny","message":"not \"rm\" \\ here"}}})"
       "\n"},
      {Decision::ask(), ""},
  };
  serve();
  for (const auto& c : cases) {
    handler->on_approval = [&](const AgentEvent&, const std::shared_ptr<bus::Reply>& r) { r->send(c.decision); };
    for (std::string agent : {"claude-code", "codex"}) {
      auto r = hook({agent}, payload("PermissionRequest"));
      EXPECT_EQ(r.exit_code, 0);
      EXPECT_EQ(r.out, c.want) << agent;
      EXPECT_EQ(r.err, "");
    }
  }
  ASSERT_EQ(handler->approvals.size(), 8u);
  const auto& e = handler->approvals[1];
  EXPECT_EQ(e.agent, Agent::Codex);
  EXPECT_EQ(e.kind, EventKind(EventKind::ApprovalNeeded{"Bash", "run npm test"}));
  EXPECT_EQ(e.extra.subject, "npm test");
  EXPECT_TRUE(e.extra.awaits_decision);
}

TEST_F(HookTest, RelaysOtherEventsWithoutWaiting) {
  serve();
  handler->on_approval = [](const AgentEvent&, const std::shared_ptr<bus::Reply>&) { ADD_FAILURE(); };
  auto question = payload("PermissionRequest", "AskUserQuestion", R"({"questions":[{"question":" Which one? "}]})");
  for (const auto& input : {payload("PreToolUse"), question, payload("UserPromptSubmit")}) {
    auto r = hook({"claude"}, input);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
  }
  ASSERT_TRUE(handler->wait([&] { return handler->events.size() == 3; }));
  EXPECT_EQ(handler->events[0].kind.type(), "tool_started");
  EXPECT_EQ(handler->events[1].kind, EventKind(EventKind::QuestionAsked{"Which one?"}));
  EXPECT_EQ(handler->events[2].kind.type(), "prompt_submitted");
  EXPECT_FALSE(handler->events[0].extra.awaits_decision);
}

TEST_F(HookTest, WithoutAnApplicationPrintsNothing) {
  for (std::string agent : {"claude-code", "codex"}) {
    auto r = hook({agent}, payload("PermissionRequest"));
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(HookTest, BadInputEndsQuietly) {
  serve();
  std::string huge = R"({"hook_event_name":"PreToolUse","x":")" + std::string(130u << 20, 'a') + "\"}";
  const std::vector<std::pair<std::string, std::string>> inputs = {
      {"empty", ""},
      {"not json", "hello"},
      {"two values", payload("PreToolUse") + " {}"},
      {"invalid utf-8", "{\"hook_event_name\":\"PreToolUse\",\"cwd\":\"\xff\"}"},
      {"unknown event", payload("Notification")},
      {"array", "[1,2]"},
      {"deep nesting", std::string(100000, '[') + std::string(100000, ']')},
      {"huge", huge},
  };
  for (const auto& [name, input] : inputs) {
    auto r = hook({"claude-code"}, input);
    EXPECT_EQ(r.exit_code, 0) << name;
    EXPECT_EQ(r.out, "") << name;
    EXPECT_EQ(r.err, "") << name;
  }
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(handler->locked([&] { return handler->events.empty(); }));
}

TEST_F(HookTest, AClosedStandardOutputIsNoFailure) {
  // The agent stopped reading: the dry run's line goes nowhere, the status stays 0.
  auto input = dir.write("prompt.json", R"({"hook_event_name":"UserPromptSubmit","prompt":"hi","session_id":"s"})");
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  ::close(out[0]);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    int in = ::open(input.c_str(), O_RDONLY);
    ::dup2(in, 0);
    ::execl(kHook.c_str(), kHook.c_str(), "--dry-run", "codex", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(HookTest, ArgumentsPickTheAgentAndTheMode) {
  serve();
  auto prompt = R"({"hook_event_name":"UserPromptSubmit","prompt":"hi","session_id":"s"})";
  auto r = hook({"--dry-run", "codex", "claude-code"}, prompt);
  EXPECT_EQ(r.exit_code, 0);
  ASSERT_TRUE(r.out.ends_with("\n"));
  auto e = AgentEvent::from_line(r.out.substr(0, r.out.size() - 1));
  ASSERT_TRUE(e) << r.out;
  EXPECT_EQ(e->agent, Agent::Codex);
  EXPECT_EQ(e->extra.prompt, "hi");

  // No agent word: nothing is read or sent. "install" is a command only in first place.
  EXPECT_EQ(hook({"gemini"}, prompt).out, "");
  EXPECT_EQ(hook({"claude-code", "install"}, prompt).out, "");
  ASSERT_TRUE(handler->wait([&] { return handler->events.size() == 1; }));
  EXPECT_EQ(handler->events[0].agent, Agent::ClaudeCode);
}

TEST_F(HookTest, AdminCommandsInstallReportAndRemove) {
  struct Step {
    std::vector<std::string> args;
    int code;
    std::string out, err;
  };
  const std::string settings = (home / ".claude/settings.json").string();
  const Step steps[] = {
      {{"status"}, 2, "", "usage: veshagent-hook status claude-code|codex\n"},
      {{"install", "gemini"}, 2, "", "usage: veshagent-hook install claude-code|codex\n"},
      {{"status", "claude"}, 0, "not installed\n", ""},
      {{"uninstall", "codex"}, 0, "no Vesh Agent hooks found\n", ""},
      {{"install", "claude-code"}, 0, "installed hooks in " + settings + "\n", ""},
      {{"status", "claude-code", "extra"}, 0, "installed: '" + kHook + "' claude-code\n", ""},
      {{"uninstall", "claude"}, 0, "removed Vesh Agent hooks\n", ""},
      {{"status", "claude-code"}, 0, "not installed\n", ""},
  };
  for (const auto& s : steps) {
    auto r = hook(s.args, "");
    EXPECT_EQ(r.exit_code, s.code) << s.args[0];
    EXPECT_EQ(r.out, s.out) << s.args[0];
    EXPECT_EQ(r.err, s.err) << s.args[0];
  }
}

TEST_F(HookTest, AdminErrorsGoToStandardError) {
  dir.write("home/.codex/hooks.json", "not json");
  auto r = hook({"install", "codex"}, "");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "error: " + (home / ".codex/hooks.json").string() + " is not a JSON object; leaving it unchanged\n");
}

}  // namespace
}  // namespace vesh
