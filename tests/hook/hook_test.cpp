/*
 * Runs the real veshagent-hook binary as a child process against a bus::EventServer listening on a
 * socket in a temporary folder. HookTest gives each child HOME and VESHAGENT_SOCKET through env. A
 * test calls serve before the hook is run when events should arrive; RecordingHandler collects
 * events and approval replies, and tests wait on it because delivery happens on server threads.
 * Other tests leave the server unstarted to see the hook work with no application, or run the
 * admin commands install, status and uninstall against the temporary home. Each case checks the
 * exit status and the exact standard output and error.
 */
#include "core/hooks/bus.h"
#include "core/hooks/installer.h"

#include "tests/support/process.h"
#include "tests/support/recording_handler.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>

namespace vesh {
namespace {

using testing::RecordingHandler;
using testing::TempDir;
using testing::run_process;
using namespace std::chrono_literals;

// VESH_HOOK_BINARY is a macro the build defines with the path of the binary under test.
const std::string kHook = VESH_HOOK_BINARY;

// dir is declared first, so socket and home are built from its path; home is a path inside dir and
// is not created here.
struct HookTest : ::testing::Test {
  TempDir dir;
  std::filesystem::path socket = dir / "events.sock";
  std::filesystem::path home = dir / "home";
  std::shared_ptr<RecordingHandler> handler = std::make_shared<RecordingHandler>();
  // Passed to every child run by hook(); a test may replace it to drop or change variables.
  std::map<std::string, std::string> env{{"VESHAGENT_SOCKET", socket.string()}, {"HOME", home.string()}};

  // Stays empty until serve() runs, so tests that never call it see a hook with no application to
  // reach.
  std::optional<bus::EventServer> server;
  // Called from inside a helper, ASSERT_TRUE only leaves serve(), so a failed start still lets the
  // calling test go on to its own checks.
  void serve(bus::Limits limits = {}) {
    auto s = bus::EventServer::start_with(socket, handler, limits);
    ASSERT_TRUE(s) << s.error().message();
    server.emplace(std::move(*s));
  }

  // The arguments are taken by value so each one can be moved into argv after the binary path.
  testing::ProcessResult hook(std::vector<std::string> args, const std::string& input) {
    // Appended, not inserted at the front: GCC 12 at -O3 warns falsely
    // about the inlined shift (-Warray-bounds).
    std::vector<std::string> argv;
    argv.reserve(args.size() + 1);
    argv.push_back(kHook);
    for (auto& arg : args) argv.push_back(std::move(arg));
    return run_process(argv, input, env);
  }

  struct AdminStep {
    std::vector<std::string> args;
    int code;
    std::string out, err;
  };
  // Runs admin commands in order, checking each one's status and outputs.
  void expect_admin(const std::vector<AdminStep>& steps) {
    // args[0] is streamed into every message to tell which step failed, so every step needs at
    // least one argument.
    for (const auto& s : steps) {
      auto r = hook(s.args, "");
      EXPECT_EQ(r.exit_code, s.code) << s.args[0];
      EXPECT_EQ(r.out, s.out) << s.args[0];
      EXPECT_EQ(r.err, s.err) << s.args[0];
    }
  }

  // Runs the hook with standard output and error on a pipe whose reader is
  // gone and SIGPIPE at its default, as an agent that stopped reading leaves
  // them; returns the wait status.
  int run_with_closed_output(std::vector<std::string> args, const std::filesystem::path& input) {
    // argv[0] becomes the binary path, which execve also uses as the program to run.
    args.insert(args.begin(), kHook);
    std::vector<char*> argv;
    // execve wants mutable char pointers; these point into args, which lives until waitpid
    // returns.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The child's environment is built here and not taken from the env map, so it holds only HOME
    // and the socket.
    std::string home_var = "HOME=" + home.string(), socket_var = "VESHAGENT_SOCKET=" + socket.string();
    char* envp[] = {home_var.data(), socket_var.data(), nullptr};
    int out[2];
    // The read end is closed at once, so any write to the write end hits a pipe with no reader.
    if (::pipe2(out, O_CLOEXEC) != 0) return -1;
    ::close(out[0]);
    // The input is a file rather than a pipe, so the hook can read all of it without the parent
    // feeding it.
    int in = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    // In the child, standard output and error both go to the readerless pipe; if execve fails,
    // status 127 is the result.
    pid_t pid = ::fork();
    if (pid == 0) {
      ::signal(SIGPIPE, SIG_DFL);
      ::dup2(in, 0);
      ::dup2(out[1], 1);
      ::dup2(out[1], 2);
      ::execve(argv[0], argv.data(), envp);
      ::_exit(127);
    }
    ::close(out[1]);
    ::close(in);
    // A raw wait status, which callers decode with WIFEXITED and WEXITSTATUS.
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
  }

  // The parts are spliced into the JSON text unescaped, so input must already be JSON and the
  // temporary path must need no escaping.
  std::string payload(std::string_view event, std::string_view tool = "Bash",
                      std::string_view input = R"({"command":"npm test"})") {
    return R"({"hook_event_name":")" + std::string(event) + R"(","session_id":"abc","cwd":")" + dir.path().string() +
           R"(","tool_name":")" + std::string(tool) + R"(","tool_input":)" + std::string(input) + "}";
  }
};

// Covers every decision: allow and deny print one JSON line, deny without a message gets a fixed
// text, a custom message is JSON-escaped, and ask prints nothing so the agent decides on its own.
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
  // Set once before the server starts: its threads only read the case number.
  std::atomic<std::size_t> current{0};
  // The handler answers each approval with the decision of the case being run.
  handler->on_approval = [&](const AgentEvent&, const std::shared_ptr<bus::Reply>& r) {
    r->send(cases[current.load()].decision);
  };
  serve();
  // Each case runs once per agent and the hooks run one after another, so 8 approvals arrive in
  // order, and index 1 is the Codex run of the first case.
  for (const auto& c : cases) {
    for (std::string agent : {"claude-code", "codex"}) {
      auto r = hook({agent}, payload("PermissionRequest"));
      EXPECT_EQ(r.exit_code, 0);
      EXPECT_EQ(r.out, c.want) << agent;
      EXPECT_EQ(r.err, "");
    }
    // Moved on only after both hooks of a case have returned, so no reply can pick up the next
    // case's decision.
    ++current;
  }
  ASSERT_TRUE(handler->wait([&] { return handler->approvals.size() == 8; }));
  const auto& e = handler->approvals[1];
  EXPECT_EQ(e.agent, Agent::Codex);
  // The Bash command "npm test" is worded as the action "run npm test", while the subject keeps
  // the raw command.
  EXPECT_EQ(e.kind, EventKind(EventKind::ApprovalNeeded{"Bash", "run npm test"}));
  EXPECT_EQ(e.extra.subject, "npm test");
  EXPECT_TRUE(e.extra.awaits_decision);
}

// None of these events waits for an answer: on_approval fails the test if called, and the
// AskUserQuestion request becomes a QuestionAsked event with its text trimmed.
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

// Without an override the hook finds the application where the application
// listens: both take the path from the same environment the same way.
TEST_F(HookTest, FindsTheApplicationWithoutAnOverride) {
  // The first case sets the runtime folder and leaves the state folder unset; the second sets the
  // runtime folder to empty and sets the state folder.
  struct Case {
    std::string runtime, state;
  } cases[] = {{(dir / "run").string(), "\x01"}, {"", (dir / "state").string()}};
  for (const auto& c : cases) {
    // "\x01" marks a variable that is unset in this case and maps to an empty optional.
    auto value = [](const std::string& v) { return v == "\x01" ? std::optional<std::string>() : v; };
    // The application's side of the lookup, computed from the same values the child will receive
    // below.
    const auto path = bus::socket_path_for({std::nullopt, value(c.runtime), value(c.state), home,
                                            "/run/user/" + std::to_string(::geteuid())});
    // A result outside the temporary folder would be a real folder of the user running the tests,
    // so that case is skipped.
    if (!path.string().starts_with(dir.path().string())) continue;  // this user's own runtime folder: not ours to use
    auto s = bus::EventServer::start_with(path, handler);
    ASSERT_TRUE(s) << path << ": " << s.error().message();
    // Taken under the handler's lock, because the first case's server may still be delivering on
    // its threads.
    const std::size_t before = handler->locked([&] { return handler->events.size(); });
    env = {{"VESHAGENT_SOCKET", "\x01"}, {"HOME", home.string()}, {"XDG_RUNTIME_DIR", c.runtime},
           {"XDG_STATE_HOME", c.state}};
    EXPECT_EQ(hook({"claude"}, payload("UserPromptSubmit")).exit_code, 0);
    // The event must reach the server the test started at the computed path, which shows both
    // sides agree on it.
    EXPECT_TRUE(handler->wait([&] { return handler->events.size() == before + 1; })) << path;
  }
}

// No serve(), so nothing listens: even a permission request ends with status 0 and no output,
// leaving the decision to the agent.
TEST_F(HookTest, WithoutAnApplicationPrintsNothing) {
  for (std::string agent : {"claude-code", "codex"}) {
    auto r = hook({agent}, payload("PermissionRequest"));
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
  }
}

// An application that holds all the connections it takes turns the hook away
// at once: the hook says why on standard error and the agent goes on in its
// own way (status 0, no decision). Once there is room the hook is heard again.
TEST_F(HookTest, ReportsAnApplicationThatTurnsItAway) {
  // With at most two connections, the two requests below fill the server.
  serve({.connections = 2});
  std::vector<std::jthread> waiting;
  // Each thread holds its connection open, waiting up to 60 seconds for a decision that comes only
  // when the test answers below.
  for (int i = 0; i < 2; ++i)
    waiting.emplace_back([&] { EXPECT_EQ(bus::request_decision(socket, {}, 60s), Decision::allow()); });
  // Both requests must have reached the handler before the hooks run, or a hook could take a free
  // slot.
  ASSERT_TRUE(handler->wait([&] { return handler->replies.size() == 2; }, 60s));
  const std::string said =
      "veshagent-hook: Vesh Agent did not take this event: Vesh Agent is busy: it holds 2 open connections, the "
      "most it takes\n";
  // Four hooks, two agents by two events, are each refused, and each must explain why on standard
  // error while still exiting 0.
  for (std::string agent : {"claude-code", "codex"})
    for (const auto& input : {payload("PermissionRequest"), payload("PreToolUse")}) {
      auto r = hook({agent}, input);
      EXPECT_EQ(r.exit_code, 0);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, said) << agent;
    }
  // The replies are copied out under the lock and answered outside it; that frees the two waiting
  // threads.
  for (auto& reply : handler->locked([&] { return handler->replies; })) reply->send(Decision::allow());
  // Clearing the vector joins both jthreads, so their connections are closed before the next hook
  // runs.
  waiting.clear();
  auto r = hook({"claude"}, payload("PreToolUse"));
  EXPECT_EQ(r.err, "");
  ASSERT_TRUE(handler->wait([&] { return handler->events.size() == 1; }));
  // The two approvals are still only those from request_decision, so no refused hook reached the
  // handler.
  EXPECT_EQ(handler->locked([&] { return handler->approvals.size(); }), 2u);
}

TEST_F(HookTest, BadInputEndsQuietly) {
  serve();
  // 130 MiB of text in one string value.
  std::string huge = R"({"hook_event_name":"PreToolUse","x":")" + std::string(130u << 20, 'a') + "\"}";
  // Each input is either malformed or not one of the handled events; the hook must exit 0 silently
  // and send nothing.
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
  // Any event sent by mistake would arrive asynchronously, so the test waits briefly before
  // checking that none came.
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(handler->locked([&] { return handler->events.empty(); }));
}

// Each step is run with its output going to a pipe with no reader, and after each the test checks
// the status and whether the Codex hooks are installed.
TEST_F(HookTest, AClosedStandardOutputIsNoFailure) {
  // The reader went away: the line goes nowhere, the status tells what was done.
  auto prompt = dir.write("prompt.json", R"({"hook_event_name":"UserPromptSubmit","prompt":"hi","session_id":"s"})");
  auto empty = dir.write("empty", "");
  struct Step {
    std::vector<std::string> args;
    std::filesystem::path input;
    int code;
    bool installed_after;
  } steps[] = {
      {{"--dry-run", "codex"}, prompt, 0, false},
      {{"install", "codex"}, empty, 0, true},
      {{"status", "codex"}, empty, 0, true},
      {{"install", "codex"}, empty, 0, true},
      {{"uninstall", "codex"}, empty, 0, false},
      {{"status", "codex"}, empty, 0, false},
      {{"status"}, empty, 2, false},
  };
  // The steps share one home and run in order, so each installed_after reflects every step before
  // it.
  for (const auto& s : steps) {
    int status = run_with_closed_output(s.args, s.input);
    // A death by SIGPIPE would fail here, and the failure message reports the signal.
    ASSERT_TRUE(WIFEXITED(status)) << s.args[0] << ": signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), s.code) << s.args[0];
    EXPECT_EQ(installer::is_installed(Agent::Codex, home), s.installed_after) << s.args[0];
  }
  // An error that cannot be shown still ends with the error's status.
  dir.write("home/.codex/hooks.json", "not json");
  int status = run_with_closed_output({"install", "codex"}, empty);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

// The action text must be lowercased and have its final full stop removed by full Unicode rules,
// not ASCII only.
TEST_F(HookTest, WordingLowersAndTrimsBeyondAscii) {
  // The case and White_Space tables come with the program itself.
  auto action = [&](std::string_view description) {
    // --dry-run makes the hook print the event as a line instead of sending it, so no server is
    // needed here.
    auto r = hook({"--dry-run", "claude"}, payload("PermissionRequest", "Bash",
                                                   R"({"command":"x","description":")" + std::string(description) + "\"}"));
    auto e = AgentEvent::from_line(r.out.substr(0, r.out.find('\n')));
    auto approval = e ? e->kind.get<EventKind::ApprovalNeeded>() : nullptr;
    // When no approval is parsed, the raw output is returned with a marker so the failing
    // comparison shows it.
    return approval ? approval->action : "(no approval) " + r.out;
  };
  // "Ärger prüfen." loses its capital and its trailing full stop.
  EXPECT_EQ(action("\u00c4rger pr\u00fcfen."), "\u00e4rger pr\u00fcfen");
  EXPECT_EQ(action("\u0130stanbul trip"), "i\u0307stanbul trip");
  EXPECT_EQ(action("\u01c5emal"), "\u01c6emal");
  // An all-capital word is expected to stay as written.
  EXPECT_EQ(action("\u00c9TAT"), "\u00c9TAT");

  // Ideographic space, line separator, no-break space and next-line are all trimmed as white
  // space.
  auto question = payload("PermissionRequest", "AskUserQuestion",
                          R"({"questions":[{"question":"\u3000\u2028Which one?\u00a0\u0085"}]})");
  auto r = hook({"--dry-run", "claude"}, question);
  auto e = AgentEvent::from_line(r.out.substr(0, r.out.find('\n')));
  ASSERT_TRUE(e) << r.out;
  EXPECT_EQ(e->kind, EventKind(EventKind::QuestionAsked{"Which one?"}));
}

// The first agent word after --dry-run decides the agent, so the event is from Codex and
// "claude-code" is ignored.
TEST_F(HookTest, ArgumentsPickTheAgentAndTheMode) {
  serve();
  auto prompt = R"({"hook_event_name":"UserPromptSubmit","prompt":"hi","session_id":"s"})";
  // Dry-run prints the event but does not send it, which is why the server sees one event in total
  // below.
  auto r = hook({"--dry-run", "codex", "claude-code"}, prompt);
  EXPECT_EQ(r.exit_code, 0);
  ASSERT_TRUE(r.out.ends_with("\n"));
  auto e = AgentEvent::from_line(r.out.substr(0, r.out.size() - 1));
  ASSERT_TRUE(e) << r.out;
  EXPECT_EQ(e->agent, Agent::Codex);
  EXPECT_EQ(e->extra.prompt, "hi");

  // No agent word: nothing is read or sent. "install" is a command only in first place.
  EXPECT_EQ(hook({"gemini"}, prompt).out, "");
  // "install" in second place is not a command, so the run is an ordinary claude-code hook and its
  // event is the one that reaches the server.
  EXPECT_EQ(hook({"claude-code", "install"}, prompt).out, "");
  ASSERT_TRUE(handler->wait([&] { return handler->events.size() == 1; }));
  EXPECT_EQ(handler->events[0].agent, Agent::ClaudeCode);
}

// A missing or unknown agent word prints usage and exits 2; "claude" is taken like "claude-code";
// words after the agent are ignored; and status prints the installed command.
TEST_F(HookTest, AdminCommandsInstallReportAndRemove) {
  const std::string settings = (home / ".claude/settings.json").string();
  expect_admin({
      {{"status"}, 2, "", "usage: veshagent-hook status claude-code|codex\n"},
      {{"install", "gemini"}, 2, "", "usage: veshagent-hook install claude-code|codex\n"},
      {{"status", "claude"}, 0, "not installed\n", ""},
      {{"uninstall", "codex"}, 0, "no Vesh Agent hooks found\n", ""},
      {{"install", "claude-code"}, 0, "installed hooks in " + settings + "\n", ""},
      {{"status", "claude-code", "extra"}, 0, "installed: '" + kHook + "' claude-code\n", ""},
      {{"uninstall", "claude"}, 0, "removed Vesh Agent hooks\n", ""},
      {{"status", "claude-code"}, 0, "not installed\n", ""},
  });
}

// Installed twice from a shell (as the application also does at every start),
// then removed: no file, backup or folder of ours is left.
TEST_F(HookTest, AdminInstallTwiceThenUninstallLeavesNoTrace) {
  // A second install must not add duplicate entries; uninstall must then remove the settings file
  // and its folder.
  for (std::string agent : {"claude-code", "codex"}) {
    const auto folder = home / (agent == "codex" ? ".codex" : ".claude");
    const std::string config = (folder / (agent == "codex" ? "hooks.json" : "settings.json")).string();
    expect_admin({
        {{"install", agent}, 0, "installed hooks in " + config + "\n", ""},
        {{"install", agent}, 0, "installed hooks in " + config + "\n", ""},
        {{"uninstall", agent}, 0, "removed Vesh Agent hooks\n", ""},
    });
    EXPECT_FALSE(std::filesystem::exists(folder)) << agent;
  }
  // Nothing of either agent remains in the home folder.
  EXPECT_TRUE(std::filesystem::is_empty(home));
}

// Install fails with status 1, names the offending key and leaves the file byte for byte as it
// was.
TEST_F(HookTest, AdminInstallNamesAnEventItCannotWriteAndUninstallFindsEveryEntry) {
  // An older install left an entry under "UserPromptSubmit"; "Stop" is null.
  const std::string text = R"({"hooks":{"UserPromptSubmit":[{"hooks":[{"type":"command","command":"')" + kHook +
                           R"(' codex","timeout":5}]}],"Stop":null}})";
  auto config = dir.write("home/.codex/hooks.json", text);
  expect_admin({{{"install", "codex"}, 1, "", "error: \"hooks\".\"Stop\" is not an array; leaving the file unchanged\n"}});
  EXPECT_EQ(testing::read_file(config), text);
  // Status reports not installed despite the older entry, while uninstall still finds and removes
  // it and leaves the unrelated null "Stop" in place.
  expect_admin({
      {{"status", "codex"}, 0, "not installed\n", ""},
      {{"uninstall", "codex"}, 0, "removed Vesh Agent hooks\n", ""},
      {{"uninstall", "codex"}, 0, "no Vesh Agent hooks found\n", ""},
  });
  // Compared as parsed JSON, so the test ignores how the file is formatted.
  EXPECT_EQ(json::parse(testing::read_file(config)).value(), json::parse(R"({"hooks":{"Stop":null}})").value());
}

// An unreadable config yields status 1, nothing on standard output, and a message on standard
// error that starts with "error: ".
TEST_F(HookTest, AdminErrorsGoToStandardError) {
  dir.write("home/.codex/hooks.json", "not json");
  auto r = hook({"install", "codex"}, "");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "error: " + (home / ".codex/hooks.json").string() + " is not a JSON object; leaving it unchanged\n");
}

}  // namespace
}  // namespace vesh
