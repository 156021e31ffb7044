#include "core/util/process.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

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

// The program is found on PATH as a shell finds it: only a regular file we may
// run counts, and an empty entry is the working folder.
TEST(ProcessRun, ProgramIsLookedUpOnPath) {
  vesh::testing::TempDir dir;
  dir.write("plain/tool", "#!/bin/sh\necho plain\n");
  std::filesystem::create_directories(dir / "folder/tool");
  for (const char* where : {"bin", "cwd"}) {
    std::string script = "#!/bin/sh\necho ";
    script.append(where).append(1, '\n');
    auto tool = dir.write(std::filesystem::path(where) / "tool", script);
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
  }
  // PATH and the working folder are the whole process's: put back whatever fails.
  struct Restore {
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    std::filesystem::path cwd = std::filesystem::current_path();
    ~Restore() {
      ::setenv("PATH", path.c_str(), 1);
      std::filesystem::current_path(cwd);
    }
  } restore;
  std::filesystem::current_path(dir / "cwd");
  struct Case {
    const char* name;
    std::vector<std::string> path;  // folders below `dir`; "" stays an empty entry
    std::string out;                // empty: not found
  } cases[] = {
      {"a file we may not run and a folder are passed over", {"plain", "folder", "bin"}, "bin\n"},
      {"a folder ending in a slash", {"plain", "bin/"}, "bin\n"},
      {"an empty entry", {"plain", "", "bin"}, "cwd\n"},
      {"an empty last entry", {"plain", "folder", ""}, "cwd\n"},
      {"nowhere", {"plain", "folder"}, ""},
  };
  for (const auto& c : cases) {
    std::string path;
    for (std::size_t i = 0; i < c.path.size(); ++i) {
      if (i > 0) path += ':';
      if (!c.path[i].empty()) path += (dir / c.path[i]).string();
    }
    ::setenv("PATH", path.c_str(), 1);
    auto r = run({"tool"}, 10s);
    if (c.out.empty()) {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error(), std::make_error_code(std::errc::no_such_file_or_directory)) << c.name;
    } else {
      ASSERT_TRUE(r) << c.name << ": " << r.error().message();
      EXPECT_EQ(r->out, c.out) << c.name;
    }
  }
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
