/*
 * Checks the engine's public functions as callers see them: hook install and uninstall against a
 * home folder, error mapping, allow-rule suggestions and the conversion of dispatcher sessions.
 * Tests that touch the home folder use HomeTest, which points HOME at a fresh temporary folder for
 * each test so installs and readers never reach the real one. The remaining tests need no home, or
 * set HOME themselves.
 */
#include "engine/functions.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vesh {
namespace {

using testing::TempDir;

// Points HOME somewhere for one test and puts it back afterwards.
class HomeTest : public ::testing::Test {
 protected:
  // HOME is saved before it is overwritten so that TearDown can put the exact earlier value back.
  void SetUp() override {
    // If HOME was unset, saved_ stays empty and TearDown unsets it again rather than leaving the
    // temporary path behind.
    if (const char* h = std::getenv("HOME")) saved_ = h;
    ::setenv("HOME", home.path().c_str(), 1);
  }
  void TearDown() override {
    if (saved_) ::setenv("HOME", saved_->c_str(), 1);
    else ::unsetenv("HOME");
  }
  // A member, so the folder exists before SetUp runs and outlives every call the test makes.
  TempDir home;

 private:
  std::optional<std::string> saved_;
};

// One full cycle against an empty home: paths, install, status, upgrade check, installed command,
// then two uninstalls.
TEST_F(HomeTest, HooksRoundTripThroughTheHomeFolder) {
  const std::string claude = (home / ".claude/settings.json").string();
  EXPECT_EQ(agent_config_path(AgentKind::ClaudeCode), claude);
  EXPECT_EQ(agent_config_path(AgentKind::Codex), (home / ".codex/hooks.json").string());
  EXPECT_FALSE(hooks_installed(AgentKind::ClaudeCode));

  auto installed = install_hooks(AgentKind::ClaudeCode, "/opt/vesh/veshagent-hook");
  ASSERT_TRUE(installed) << installed.error().display();
  EXPECT_EQ(*installed, claude);
  EXPECT_TRUE(hooks_installed(AgentKind::ClaudeCode));
  EXPECT_FALSE(hooks_need_upgrade(AgentKind::ClaudeCode));
  // The expected command quotes the hook binary in single quotes and appends the agent word.
  EXPECT_EQ(installed_hook_command(AgentKind::ClaudeCode), "'/opt/vesh/veshagent-hook' claude-code");
  // The first uninstall finds our entries and reports true; the second finds none and reports
  // false rather than failing.
  EXPECT_EQ(uninstall_hooks(AgentKind::ClaudeCode), true);
  EXPECT_EQ(uninstall_hooks(AgentKind::ClaudeCode), false);
  EXPECT_EQ(installed_hook_command(AgentKind::ClaudeCode), std::nullopt);
}

// "[]" is valid JSON but not an object, so both install and uninstall must refuse it with an Io
// error rather than rewrite the file.
TEST_F(HomeTest, InstallerFailuresArriveAsIoErrors) {
  home.write(".codex/hooks.json", "[]");
  auto installed = install_hooks(AgentKind::Codex, "/opt/vesh/veshagent-hook");
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().kind, VeshError::Kind::Io);
  EXPECT_EQ(installed.error().display(),
            (home / ".codex/hooks.json").string() + " is not a JSON object; leaving it unchanged");
  auto removed = uninstall_hooks(AgentKind::Codex);
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().kind, VeshError::Kind::Io);
}

TEST_F(HomeTest, ReadersOfAnEmptyHomeGiveEmptyResults) {
  // Even with no sessions on disk, the report still carries usage::report_days day entries.
  auto report = usage_report(3600, 0, 0);
  EXPECT_TRUE(report.sessions.empty());
  EXPECT_EQ(report.days.size(), usage::report_days);
  // A transcript file that does not exist yields an empty result, not an error.
  EXPECT_TRUE(chat_transcript((home / "missing.jsonl").string(), AgentKind::Codex).empty());
  EXPECT_TRUE(transcript_todos((home / "missing.jsonl").string()).empty());
}

// Not a HomeTest: it unsets HOME itself and restores it by hand, and EXPECT_EQ does not return
// early, so the restore always runs.
TEST(Functions, WithoutHomeEverythingLivesUnderTmp) {
  std::optional<std::string> saved;
  if (const char* h = std::getenv("HOME")) saved = h;
  ::unsetenv("HOME");
  EXPECT_EQ(agent_config_path(AgentKind::Codex), "/tmp/.codex/hooks.json");
  if (saved) ::setenv("HOME", saved->c_str(), 1);
}

TEST(Functions, SuggestsRulesAsAlwaysAllowSavesThem) {
  EXPECT_EQ(suggest_allow_rule("WebFetch", "https://example.org", "/w"), (VeshAllowRule{"WebFetch", ""}));
  EXPECT_EQ(suggest_allow_rule("Edit", "/w/src/a.rs", "/w"), (VeshAllowRule{"Edit", "src/**"}));
  // A blank command yields no rule.
  EXPECT_EQ(suggest_allow_rule("Bash", " ", "/w"), std::nullopt);
  // Nothing that would read back as more than the request.
  EXPECT_EQ(suggest_allow_rule("Bash", "rm -rf build/*", "/w"), std::nullopt);
  // A path with a blank component, or one holding a glob character, yields no rule.
  EXPECT_EQ(suggest_allow_rule("Edit", "/w/ /notes.txt", "/w"), std::nullopt);
  EXPECT_EQ(suggest_allow_rule("Edit", "/w/*/x", "/w"), std::nullopt);
  EXPECT_EQ(suggest_allow_rule("apply_patch", "src/a.rs", "/w", {"src/a.rs", "src/b/c.rs"}),
            (VeshAllowRule{"apply_patch", "src/**"}));
  EXPECT_EQ(suggest_allow_rule("apply_patch", "src/a.rs", "/w", {"src/a.rs", "../../home/u/.bashrc"}), std::nullopt);
}

// Each backend error maps to a kind and a display text; CreditsExhausted shows a fixed text
// without its date, and Network maps to Offline while keeping its message.
TEST(Records, ErrorsShowTheirOwnText) {
  struct Case {
    BackendError in;
    VeshError::Kind kind;
    std::string shown;
  } cases[] = {
      {{BackendError::SignedOut{}}, VeshError::Kind::SignedOut, "Signed out"},
      {{BackendError::NoSubscription{}}, VeshError::Kind::NoSubscription, "No active subscription"},
      {{BackendError::CreditsExhausted{"2031-01-01"}}, VeshError::Kind::CreditsExhausted, "Monthly credits used up"},
      {{BackendError::Network{"connection refused"}}, VeshError::Kind::Offline, "connection refused"},
      {{BackendError::Server{"bad gateway"}}, VeshError::Kind::Server, "bad gateway"},
  };
  for (const auto& c : cases) {
    auto e = VeshError::from(c.in);
    EXPECT_EQ(e.kind, c.kind);
    EXPECT_EQ(e.display(), c.shown);
  }
  EXPECT_EQ(VeshError::io("disk full").display(), "disk full");
}

// The key joins the agent's lowercase id and the session id with a colon, the name comes from
// location.project, and last_event_ms is the time passed to ingest.
TEST(Records, SessionsCrossWithTheAgentsDisplayName) {
  Dispatcher d;
  AgentEvent e;
  e.agent = Agent::Codex;
  e.session_id = "abc";
  e.cwd = "/w/app";
  e.location.project = "app";
  e.kind = EventKind::SessionStarted{};
  d.ingest(e, 5);
  auto s = to_vesh(d.sessions());
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].key, "codex:abc");
  EXPECT_EQ(s[0].agent, "Codex");
  EXPECT_EQ(s[0].name, "app");
  EXPECT_EQ(s[0].last_event_ms, 5u);
}

}  // namespace
}  // namespace vesh
