#include "core/util/process.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <charconv>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace vesh::process {
namespace {

using namespace std::chrono_literals;

TEST(ProcessRun, ArgumentsReachTheProgramVerbatim) {
  // No shell in between: quotes, semicolons and variables stay text.
  auto r = run({"printf", "%s|%s", "$HOME; echo hi", "'a b'"}, 10s);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->out, "$HOME; echo hi|'a b'");
  EXPECT_EQ(r->exit_code, 0);
  EXPECT_FALSE(r->timed_out);
}

TEST(ProcessRun, CapturesBothStreamsAndTheExitStatus) {
  // Both pipes are drained together, so a child that fills one while we wait on
  // the other cannot stall.
  auto r = run({"sh", "-c", "head -c 1000000 /dev/zero >&2; head -c 1000000 /dev/zero; echo tail; exit 7"}, 30s);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->err.size(), 1000000u);
  EXPECT_EQ(r->out.size(), 1000005u);
  EXPECT_TRUE(r->out.ends_with("tail\n"));
  EXPECT_EQ(r->exit_code, 7);

  auto killed = run({"sh", "-c", "kill -TERM $$"}, 10s);
  ASSERT_TRUE(killed);
  EXPECT_EQ(killed->exit_code, -1);
  EXPECT_FALSE(killed->timed_out);
}

TEST(ProcessRun, StandardInputIsEmpty) {
  auto r = run({"cat"}, 10s);
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->timed_out);
  EXPECT_EQ(r->out, "");
  EXPECT_EQ(r->exit_code, 0);
}

TEST(ProcessRun, ProgramThatCannotStartIsAnError) {
  EXPECT_FALSE(run({"vesh-no-such-program"}, 1s));
  EXPECT_FALSE(run({}, 1s));
  vesh::testing::TempDir dir;
  auto plain = dir.write("not-executable", "#!/bin/sh\necho hi\n");
  EXPECT_FALSE(run({plain.string()}, 1s));
}

// A process whose /proc entry is gone or a zombie has ended.
bool ended(pid_t pid) {
  auto stat = vesh::testing::read_file("/proc/" + std::to_string(pid) + "/stat");
  auto close = stat.rfind(')');
  return stat.empty() || (close != std::string::npos && stat.substr(close + 2, 1) == "Z");
}

TEST(ProcessRun, TimeLimitKillsTheChildAndWhatItStarted) {
  // The background sleep keeps both pipes open after the shell is gone; the
  // time-limit must still end the run and take the whole group down.
  auto r = run({"sh", "-c", "sleep 60 & echo $!; wait"}, 500ms);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->timed_out);
  EXPECT_EQ(r->exit_code, -1);
  pid_t grandchild = 0;
  std::from_chars(r->out.data(), r->out.data() + r->out.size(), grandchild);
  ASSERT_GT(grandchild, 0) << r->out;
  for (int i = 0; i < 3000 && !ended(grandchild); ++i) std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(ended(grandchild));
}

TEST(ProcessRun, ChildThatClosesItsPipesButStaysIsStillTimedOut) {
  auto r = run({"sh", "-c", "exec >/dev/null 2>&1; sleep 60"}, 300ms);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->timed_out);
}

}  // namespace
}  // namespace vesh::process
