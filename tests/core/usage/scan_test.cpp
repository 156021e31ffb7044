// Discovery, the scan cache and whole scans over a temporary HOME laid out like
// the agents' own.
#include "core/usage/usage.h"
#include "tests/support/concat.h"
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

// The report of a scan with nothing cached: every file read whole, in scan order.
UsageReport cold_scan(const fs::path& home, const ScanOptions& options) {
  std::vector<TranscriptFile> files;
  collect_jsonl(home / ".claude/projects", 3, files, Agent::ClaudeCode);
  collect_jsonl(home / ".codex/sessions", 4, files, Agent::Codex);
  std::vector<FileSummary> summaries;
  for (const auto& f : files) {
    auto s = f.agent == Agent::ClaudeCode ? parse_claude(f.path) : parse_codex(f.path);
    if (s) summaries.push_back(std::move(*s));
  }
  return build_report(summaries, options);
}

// Where to cut a transcript while it is being written: mid-line, before a line
// feed (a last line that parses already), between a carriage return and its
// line feed, after each line, inside each four-byte character and before each
// " trailing" (a line that parses until it is completed).
std::vector<std::size_t> cuts_of(const std::string& text) {
  std::set<std::size_t> cuts{text.size()};
  for (std::size_t start = 0, nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    cuts.insert(start + (nl - start) / 2);
    cuts.insert(nl);
    if (nl > start && text[nl - 1] == '\r') cuts.insert(nl - 1);
    cuts.insert(nl + 1);
  }
  for (std::size_t at = 0; (at = text.find("\xF0\x9F", at)) != std::string::npos; at += 4)
    for (std::size_t i = 1; i < 4; ++i) cuts.insert(at + i);
  for (std::size_t at = 0; (at = text.find(" trailing", at)) != std::string::npos; ++at) cuts.insert(at);
  cuts.erase(0);
  return {cuts.begin(), cuts.end()};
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
  for (int i = 0; i < 4; ++i)
    lines.push_back(claude_response(now_ - kHour, testing::concat({"k", std::to_string(i)}), "", {1, 0, 0, 0}));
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

// Folders are listed and files read in parallel; the report must be the one a
// file-by-file read in listing order gives, including its tie-breaks: equal
// last times, equal Codex report times and responses copied between files.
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
    // Enough folders for the listing to be shared out, some a level deeper.
    home_.write(".claude/projects/p" + std::to_string(i % 40) + (i % 3 ? "/s" : "/deeper/s") + std::to_string(i) + ".jsonl",
                jsonl(lines));
  }
  for (int i = 0; i < 12; ++i) {
    std::vector<Value> lines;
    for (int j = 0; j < 100 + i * 20; ++j) lines.push_back(codex_line(t, "response_item", {{"pad", padding}}));
    lines.push_back(codex_tokens(t, 10, codex_last(10, 0, 0), {{"primary", {{"used_percent", double(i)}}}}));
    home_.write(".codex/sessions/2025/03/" + std::to_string(10 + i % 3) + "/rollout-" + std::to_string(i) + ".jsonl",
                jsonl(lines));
  }

  const ScanOptions options{.now_ms = now_, .utc_offset_secs = 7200};
  UsageReport expected = cold_scan(home_.path(), options);
  ASSERT_EQ(expected.sessions.size(), 60u);
  EXPECT_EQ(scan(home_.path(), options), expected);  // cold
  EXPECT_EQ(scan(home_.path(), options), expected);  // from the cache
}

// A transcript that grows while its session runs is read on from where the last
// scan stopped; after every step the report must be the one a cold scan gives,
// whatever spans lines (ids, titles, models, repeated responses, running
// totals, times) and wherever the writer happened to be.
TEST_F(UsageScan, GrowingTranscriptsGiveWhatAWholeReadGives) {
  const std::int64_t t = now_ - 3 * kHour;
  auto dump = [](const Value& v) { return json::dump(v); };

  // Claude Code.
  Value first = claude_prompt(t, "Fix the caf\u00e9 checkout \U0001F600");
  first["sessionId"] = "s-live";
  first["cwd"] = "/home/me/shop";
  first["gitBranch"] = "main";
  Value untimed = claude_response(t, "m-untimed", "", {7, 0, 0, 0});
  untimed.erase("timestamp");
  Value meta = claude_prompt(t + 60'000, "Not a title");
  meta["isMeta"] = true;
  meta["cwd"] = "/home/me/shop/api";
  meta["gitBranch"] = "HEAD";
  meta["sessionId"] = "s-other";
  Value branch = claude_response(t + 120'000, "m6", "r6", {1, 2, 3, 4}, "claude-opus-4-1");
  branch["gitBranch"] = "fix/cart";
  const std::string claude_text =
      dump(first) + "\n" + jsonl({claude_response(t, "m1", "r1", {100, 10, 0, 0}),
                                  claude_response(t, "m1", "r1b", {100, 10, 0, 0}),
                                  claude_response(t, "m2", "", {50, 0, 0, 0}, "<synthetic>"),
                                  claude_response(t, "m2", "", {50, 0, 0, 0}), untimed}) +
      "not json\n\n" + dump(meta) + "\n" + dump(claude_response(t + 1000, "m3", "r3", {30, 3, 0, 0})) + "\r\n" +
      jsonl({claude_response(t + 2000, "shared", "rs", {40, 0, 0, 0}),
             claude_response(t - 2 * kHour, "m4", "", {20, 0, 0, 0})}) +
      dump(claude_response(t + 3000, "m5", "", {900, 0, 0, 0})) + " trailing\n" +
      jsonl({{{"type", "last-prompt"}, {"lastPrompt", "Ship it"}}, branch}) +
      "{\"type\":\"assistant\",\"x\":\"\xed\xa0\x80\"}\n" +
      jsonl({claude_response(t + 4000, "m7", "", {5000, 0, 0, 0})});
  const std::string claude_other = jsonl({claude_response(t + 2000, "shared", "rs", {40, 0, 0, 0}),
                                          claude_response(t, "m1", "r1", {100, 10, 0, 0})});

  // Codex.
  Value untimed_count = codex_tokens(t, 1000, codex_last(50, 0, 50));
  untimed_count.erase("timestamp");
  Value bare_meta = {{"type", "session_meta"}, {"timestamp", iso(t + 5000)}};
  Value null_plan = codex_tokens(t - 5 * kHour, 1200, codex_last(100, 0, 100),
                                 {{"primary", {{"used_percent", 55.0}}},
                                  {"secondary", {{"used_percent", 10.0}, {"resets_at", 2'000'000'000'000}}},
                                  {"plan_type", nullptr}});
  const std::string codex_text =
      jsonl({codex_line(t, "session_meta", {{"id", "cx-1"}, {"cwd", "/home/me/api"}}),
             codex_turn_context(t, "gpt-5-codex", "/home/me/api"),
             codex_line(t, "event_msg", {{"type", "user_message"}, {"message", "Add the caf\u00e9 endpoint \U0001F600"}}),
             codex_tokens(t + 1000, 700, codex_last(500, 100, 200),
                          {{"primary", {{"used_percent", 42.0}, {"resets_at", 2'000'000'000}}}, {"plan_type", "pro"}}),
             codex_tokens(t + 2000, 700, codex_last(500, 100, 200)), codex_tokens(t + 3000, 900, nullptr),
             codex_tokens(t + 4000, 900, codex_last(1, 0, 1)), codex_turn_context(t + 4000, "gpt-5-mini"),
             untimed_count, bare_meta}) +
      dump(codex_line(t + 6000, "session_meta", {{"session_id", "cx-2"}})) + "\r\n" +
      jsonl({codex_line(t + 7000, "response_item",
                        {{"type", "message"}, {"role", "user"}, {"content", Value::array({{{"text", "Later"}}})}}),
             null_plan}) +
      dump(codex_tokens(t + 8000, 5000, codex_last(3000, 0, 0))) + " trailing\n" +
      jsonl({codex_tokens(t + 9000, 1300, codex_last(10, 0, 10))}) + "{\"type\":\"event_msg\",\"x\":\"\xff\"}\n" +
      jsonl({codex_tokens(t + 10'000, 9000, codex_last(8000, 0, 0))});
  const std::string codex_other =
      jsonl({codex_tokens(t + 1000, 10, codex_last(10, 0, 0), {{"primary", {{"used_percent", 1.0}}}})});

  struct Case {
    const char* agent;
    std::string live, other;  // paths below HOME
    const std::string& text;
    const std::string& other_text;
  } cases[] = {
      {"Claude Code", ".claude/projects/-home-me-shop/live.jsonl", ".claude/projects/-home-me-old/copy.jsonl",
       claude_text, claude_other},
      {"Codex", ".codex/sessions/2025/03/14/rollout-live.jsonl", ".codex/sessions/2025/03/13/rollout-old.jsonl",
       codex_text, codex_other},
  };
  const ScanOptions options{.now_ms = now_, .utc_offset_secs = 3600};
  for (const auto& c : cases) {
    TempDir home;
    home.write(c.other, c.other_text);
    const fs::path live = home.write(c.live, "");
    std::size_t written = 0;
    for (std::size_t cut : cuts_of(c.text)) {
      append(live, std::string_view(c.text).substr(written, cut - written));
      written = cut;
      UsageReport got = scan(home.path(), options);
      ASSERT_EQ(got, cold_scan(home.path(), options)) << c.agent << ", cut after byte " << cut << " of "
                                                      << c.text.size();
    }
    // Lines after the one that is not UTF-8 never count, however they came.
    const UsageReport done = scan(home.path(), options);
    ASSERT_FALSE(done.sessions.empty()) << c.agent;
    for (const auto& s : done.sessions) EXPECT_LT(s.tokens.input, 2000u) << c.agent;
  }
}

// A writer caught mid-line: the last line counts as it stands, and stops
// counting when the rest of it makes it something else.
TEST_F(UsageScan, ALastLineWithoutItsLineFeedCountsAsItStands) {
  auto p = claude("p/s.jsonl", 100);
  const std::string line = json::dump(claude_response(now_ - kHour, "late", "", {20, 0, 0, 0}));
  append(p, line);
  EXPECT_EQ(claude_tokens(), 120u);
  append(p, " trailing");
  EXPECT_EQ(claude_tokens(), 100u);
  append(p, testing::concat({"\n", line.substr(0, 10)}));
  EXPECT_EQ(claude_tokens(), 100u);
  append(p, line.substr(10) + "\n" + line + "\n");  // the same response twice counts once
  EXPECT_EQ(claude_tokens(), 120u);
}

// Only what was added is read: a change earlier in the file than the few bytes
// checked before the mark goes unseen, while a change within them, a new file
// in its place or a shorter file makes the next scan read it whole.
TEST_F(UsageScan, AGrownFileIsReadOnOnlyWhenItsReadPartLooksUnchanged) {
  const std::int64_t t = now_ - kHour;
  auto p = claude("p/s.jsonl", 100);
  append(p, jsonl({claude_prompt(t, std::string(300, 'x'))}));
  EXPECT_EQ(claude_tokens(), 100u);

  auto response = [&](const std::string& id, std::uint64_t input) {
    return jsonl({claude_response(t, id, "", {input, 0, 0, 0})});
  };
  rewrite(p, with_input(testing::read_file(p), "100", "900"));  // same inode, same size
  append(p, response("a", 5));
  EXPECT_EQ(claude_tokens(), 105u) << "the grown file was read whole";

  std::string text = testing::read_file(p);
  text[text.size() - 5] = 'z';  // inside the checked tail: the id in "a"}}\n
  rewrite(p, text);
  append(p, response("b", 1));
  EXPECT_EQ(claude_tokens(), 900u + 5 + 1);

  const fs::path beside = home_.write(".claude/projects/p/s.jsonl.new", with_input(testing::read_file(p), "900", "300"));
  fs::rename(beside, p);
  append(p, response("c", 2));
  EXPECT_EQ(claude_tokens(), 300u + 5 + 1 + 2);

  const std::string whole = testing::read_file(p);
  fs::resize_file(p, whole.size() / 2);
  EXPECT_EQ(claude_tokens(), 300u);
  append(p, whole.substr(whole.size() / 2));
  EXPECT_EQ(claude_tokens(), 300u + 5 + 1 + 2);
}

}  // namespace
}  // namespace vesh::usage
