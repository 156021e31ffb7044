// Discovery, the scan cache and whole scans over a temporary HOME laid out like
// the agents' own.
#include "core/usage/usage.h"
#include "tests/support/temp_dir.h"
#include "tests/support/usage_fixture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <set>

namespace vesh::usage {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using namespace testing::usage_fixture;

constexpr std::int64_t kMaxAge = 15'552'000;  // seconds

std::set<std::string> names(const std::vector<TranscriptFile>& files, Agent agent) {
  std::set<std::string> out;
  for (const auto& f : files)
    if (f.agent == agent) out.insert(f.path.filename().string());
  return out;
}

// The transcript text with one response's input count changed.
std::string with_input(std::string text, const std::string& from, const std::string& to) {
  const std::string key = "\"input_tokens\":";
  auto at = text.find(key + from);
  if (at != std::string::npos) text.replace(at + key.size(), from.size(), to);
  return text;
}

timespec now_real() {
  timespec t{};
  ::clock_gettime(CLOCK_REALTIME, &t);
  return t;
}

class UsageScan : public ::testing::Test {
 protected:
  // A Claude Code transcript of one response of `input` tokens, one hour before `now_`.
  fs::path claude(const std::string& rel, std::uint64_t input) {
    return home_.write(".claude/projects/" + rel, jsonl({claude_prompt(now_ - kHour, "Tidy " + rel),
                                                         claude_response(now_ - kHour, rel, "", {input, 0, 0, 0})}));
  }
  void rewrite(const fs::path& p, const std::string& text) { home_.write(fs::relative(p, home_.path()), text); }
  UsageReport scan_now() { return scan(home_.path(), {.now_ms = now_}); }
  // Claude Code tokens counted over the last week.
  std::uint64_t claude_tokens() { return scan_now().claude_weekly.used_tokens; }

  TempDir home_;
  const std::int64_t now_ = now_ms();
};

TEST_F(UsageScan, FindsTranscriptsAtTheirDepthsWithoutFollowingLinks) {
  claude("p/one.jsonl", 1);
  claude("p/q/r/three.jsonl", 1);
  claude("p/q/r/s/four.jsonl", 1);
  claude("p/UPPER.JSONL", 1);
  claude("p/notes.txt", 1);
  home_.write(".codex/sessions/2025/03/14/rollout-a.jsonl", "{}\n");
  home_.write(".codex/sessions/a/b/c/d/four.jsonl", "{}\n");
  home_.write(".codex/sessions/a/b/c/d/e/five.jsonl", "{}\n");
  auto outside = home_.write("elsewhere/linked.jsonl", "{}\n");
  home_.write("elsewhere/dir/inside.jsonl", "{}\n");
  fs::create_symlink(outside, home_ / ".claude/projects/p/link.jsonl");
  fs::create_directory_symlink(home_ / "elsewhere/dir", home_ / ".claude/projects/linked-dir");
  fs::create_directories(home_ / ".claude/projects/p/folder.jsonl");
  ASSERT_EQ(::mkfifo((home_ / ".claude/projects/p/pipe.jsonl").c_str(), 0600), 0);

  std::vector<TranscriptFile> files;
  collect_jsonl(home_ / ".claude/projects", 3, files, Agent::ClaudeCode);
  collect_jsonl(home_ / ".codex/sessions", 4, files, Agent::Codex);
  collect_jsonl(home_ / "missing", 4, files, Agent::Codex);
  collect_jsonl(outside, 4, files, Agent::Codex);  // a file is no folder
  EXPECT_EQ(names(files, Agent::ClaudeCode), (std::set<std::string>{"one.jsonl", "three.jsonl"}));
  EXPECT_EQ(names(files, Agent::Codex), (std::set<std::string>{"rollout-a.jsonl", "four.jsonl"}));
  ASSERT_EQ(files.size(), 4u);
  EXPECT_EQ(files[1].agent, Agent::ClaudeCode);
  EXPECT_EQ(files[2].agent, Agent::Codex);

  // The scan finds the same, and the pipe does not stall it.
  EXPECT_EQ(claude_tokens(), 2u);
}

TEST_F(UsageScan, EmptyOrMissingHomeGivesZeros) {
  UsageReport r = scan_now();
  EXPECT_EQ(r.days.size(), 180u);
  EXPECT_TRUE(r.sessions.empty());
  EXPECT_EQ(r.month.tokens, 0u);
  EXPECT_FALSE(r.codex);
  EXPECT_EQ(scan(home_ / "nobody", {.now_ms = now_}).sessions.size(), 0u);
}

TEST_F(UsageScan, WholeHistoryOfBothAgents) {
  claude("-home-me-shop/s1.jsonl", 100);
  claude("-home-me-shop/s2.jsonl", 10);
  home_.write(".claude/projects/-home-me-shop/broken.jsonl", "{not json\n\n");
  home_.write(".codex/sessions/2025/03/14/rollout-1.jsonl",
              jsonl({codex_line(now_ - 3 * kHour, "session_meta", {{"id", "cx-1"}, {"cwd", "/home/me/api"}}),
                     codex_turn_context(now_ - 3 * kHour, "gpt-5-codex", "/home/me/api"),
                     codex_tokens(now_ - 2 * kHour, 700, codex_last(500, 100, 200),
                                  {{"primary", {{"used_percent", 42.0}, {"resets_at", 2'000'000'000}}},
                                   {"plan_type", "pro"}})}));
  UsageReport r = scan_now();
  ASSERT_EQ(r.sessions.size(), 3u);
  EXPECT_EQ(r.sessions[2].id, "cx-1");
  EXPECT_EQ(r.sessions[2].project, "api");
  EXPECT_EQ(r.sessions[2].tokens, (Tokens{400, 200, 100, 0}));
  ASSERT_TRUE(r.codex);
  EXPECT_EQ(r.codex->plan, "pro");
  EXPECT_EQ(r.codex->five_hour.resets_at_ms, 2'000'000'000'000);
  std::uint64_t claude = 0, codex = 0;
  for (const auto& d : r.days) claude += d.claude_tokens, codex += d.codex_tokens;
  EXPECT_EQ(claude, 110u);
  EXPECT_EQ(codex, 700u);
  EXPECT_EQ(r.claude_weekly.used_tokens, 110u);
}

TEST_F(UsageScan, ChangedFilesAreReadAgainAndUnchangedOnesComeFromTheCache) {
  auto p = claude("p/s.jsonl", 100);
  EXPECT_EQ(claude_tokens(), 100u);

  // Same size and time to the nanosecond: the cached summary stands.
  timespec t = mtime_of(p);
  rewrite(p, with_input(testing::read_file(p), "100", "200"));
  set_mtime(p, t);
  EXPECT_EQ(claude_tokens(), 100u);

  // A mere touch, one nanosecond on, reads it again.
  t.tv_nsec = (t.tv_nsec + 1) % 1'000'000'000;
  set_mtime(p, t);
  EXPECT_EQ(claude_tokens(), 200u);

  // So does a change of size with the time put back.
  t = mtime_of(p);
  rewrite(p, with_input(testing::read_file(p), "200", "2000"));
  set_mtime(p, t);
  EXPECT_EQ(claude_tokens(), 2000u);
}

TEST_F(UsageScan, DeletedFilesArePrunedFromTheCache) {
  auto p = claude("p/s.jsonl", 100);
  EXPECT_EQ(claude_tokens(), 100u);
  const std::string before = testing::read_file(p);
  const timespec t = mtime_of(p);
  fs::remove(p);
  EXPECT_EQ(claude_tokens(), 0u);
  // Put back with other content but the same size and time: read afresh, not
  // served from an entry that should be gone.
  rewrite(p, with_input(before, "100", "300"));
  set_mtime(p, t);
  EXPECT_EQ(claude_tokens(), 300u);
}

TEST_F(UsageScan, FilesOlderThan180DaysAreSkippedAndDropped) {
  auto old = claude("p/old.jsonl", 100);
  auto fresh = claude("p/fresh.jsonl", 1);
  auto future = claude("p/future.jsonl", 10);
  EXPECT_EQ(claude_tokens(), 111u);
  const timespec original = mtime_of(old);

  timespec now = now_real();
  set_mtime(old, {now.tv_sec - kMaxAge - 1, now.tv_nsec});  // 180 days and a second
  set_mtime(fresh, {now.tv_sec - kMaxAge, now.tv_nsec});    // 180 days, give or take the test's own time
  set_mtime(future, {now.tv_sec + 86400, 0});
  EXPECT_EQ(claude_tokens(), 11u);

  // Back to its old time with other content of the same size: its entry was
  // dropped, so it is read again.
  rewrite(old, with_input(testing::read_file(old), "100", "400"));
  set_mtime(old, original);
  EXPECT_EQ(claude_tokens(), 411u);
}

TEST_F(UsageScan, UnreadableAndInvalidFilesAreSkippedNotFatal) {
  claude("p/good.jsonl", 5);
  // The fifth line is not UTF-8: only the four before it count.
  std::vector<Value> lines;
  for (int i = 0; i < 4; ++i) lines.push_back(claude_response(now_ - kHour, "k" + std::to_string(i), "", {1, 0, 0, 0}));
  std::string text = jsonl(lines) + "{\"type\":\"assistant\",\"x\":\"\xed\xa0\x80\"}\n" +
                     jsonl({claude_response(now_ - kHour, "late", "", {1000, 0, 0, 0})});
  home_.write(".claude/projects/p/cut.jsonl", text);
  home_.write(".claude/projects/p/empty.jsonl", "");
  auto locked = claude("p/locked.jsonl", 50);
  ::chmod(locked.c_str(), 0);
  const bool can_lock = ::access(locked.c_str(), R_OK) != 0;  // not as root

  EXPECT_EQ(claude_tokens(), can_lock ? 9u : 59u);
  ::chmod(locked.c_str(), 0600);
}

// Files are read in parallel; the report must be the one a file-by-file read gives,
// including its tie-breaks: equal last times, equal Codex report times and
// responses copied between files.
TEST_F(UsageScan, ParallelReadingKeepsScanOrder) {
  const std::int64_t t = now_ - kHour;
  std::string padding(1000, 'x');
  for (int i = 0; i < 48; ++i) {
    std::vector<Value> lines;
    for (int j = 0; j < 20 + i * 3; ++j) {
      lines.push_back(claude_prompt(t, padding));
      std::string id = j % 2 ? "own-" + std::to_string(i) + "-" + std::to_string(j) : "shared-" + std::to_string(j % 30);
      lines.push_back(claude_response(t, id, "req", {std::uint64_t(i + 1), 0, 0, 0}));
    }
    home_.write(".claude/projects/p" + std::to_string(i % 5) + "/s" + std::to_string(i) + ".jsonl", jsonl(lines));
  }
  for (int i = 0; i < 12; ++i) {
    std::vector<Value> lines;
    for (int j = 0; j < 100 + i * 20; ++j) lines.push_back(codex_line(t, "response_item", {{"pad", padding}}));
    lines.push_back(codex_tokens(t, 10, codex_last(10, 0, 0), {{"primary", {{"used_percent", double(i)}}}}));
    home_.write(".codex/sessions/2025/03/" + std::to_string(10 + i % 3) + "/rollout-" + std::to_string(i) + ".jsonl",
                jsonl(lines));
  }

  std::vector<TranscriptFile> files;
  collect_jsonl(home_ / ".claude/projects", 3, files, Agent::ClaudeCode);
  collect_jsonl(home_ / ".codex/sessions", 4, files, Agent::Codex);
  std::vector<FileSummary> one_by_one;
  for (const auto& f : files) {
    auto s = f.agent == Agent::ClaudeCode ? parse_claude(f.path) : parse_codex(f.path);
    if (s) one_by_one.push_back(std::move(*s));
  }
  const ScanOptions options{.now_ms = now_, .utc_offset_secs = 7200};
  UsageReport expected = build_report(one_by_one, options);
  ASSERT_EQ(expected.sessions.size(), 60u);
  EXPECT_EQ(scan(home_.path(), options), expected);  // cold
  EXPECT_EQ(scan(home_.path(), options), expected);  // from the cache
}

}  // namespace
}  // namespace vesh::usage
