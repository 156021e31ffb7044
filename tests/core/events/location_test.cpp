/*
 * Tests for Location::detect, which walks up from a path to a .git folder or "gitdir:" file. It
 * reports the project folder name, a linked worktree's name and the branch read from HEAD.
 * Real-git tests build layouts with the git command and skip when it is not installed. The other
 * tests write .git folders and files by hand, to cover nameless paths, unusable gitdir files and
 * FIFOs. The FIFO tests run each call in a forked child under an alarm. The last tests cover
 * folder_name, read_branch, speakable, the display and spoken names, and the JSON form.
 */
#include "core/events/location.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace vesh {
namespace {

namespace fs = std::filesystem;
using vesh::testing::TempDir;
using location::folder_name;
using location::read_branch;
using location::speakable;

// Forty hex characters, the form of a detached HEAD that names a commit instead of a ref.
constexpr const char* kHash = "3f1c2a9e8b7d6c5f4e3d2c1b0a9f8e7d6c5b4a39";


// Parent folders are created first. The stream is a temporary, so it is flushed and closed at the
// end of the statement, before any later read. Binary mode writes the bytes exactly.
void write_file(const fs::path& p, std::string_view content) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << content;
}

// A hand-made repository: `root`/.git with a HEAD.
void make_repo(const fs::path& root, std::string_view head = "ref: refs/heads/main\n") {
  write_file(root / ".git" / "HEAD", head);
  fs::create_directories(root / ".git" / "refs" / "heads");
}

// Shorthand, so an expected Location fits on one line.
Location loc(std::string project, std::optional<std::string> worktree, std::optional<std::string> branch) {
  return Location{std::move(project), std::move(worktree), std::move(branch)};
}

// std::system returns 0 only when the command ran and exited with success.
bool git_available() { return std::system("git --version >/dev/null 2>&1") == 0; }

// Runs git in `dir` with a fixed identity and no user or system configuration.
::testing::AssertionResult git(const fs::path& dir, const std::string& args) {
  // GIT_CONFIG_NOSYSTEM and GIT_CONFIG_GLOBAL=/dev/null keep the host's git settings out. The
  // fixed name and email let "commit" succeed, and init.defaultBranch=main makes the "main"
  // expectations hold on any host.
  std::string cmd = "cd '" + dir.string() +
                    "' && GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null git -c user.name=t -c user.email=t@example.com "
                    "-c init.defaultBranch=main " +
                    args + " >/dev/null 2>&1";
  // The full command goes into the failure message, since git's own output is discarded.
  if (std::system(cmd.c_str()) != 0) return ::testing::AssertionFailure() << cmd;
  return ::testing::AssertionSuccess();
}

// Reading a FIFO blocks until a writer comes; this guard runs the call in a
// forked child that an alarm ends, so a regression fails instead of hanging.
#define ASSERT_RETURNS(statement)                                  \
  ASSERT_EXIT(                                                     \
      {                                                            \
        ::alarm(10);                                               \
        statement;                                                 \
        std::_Exit(0);                                             \
      },                                                           \
      ::testing::ExitedWithCode(0), "")

// ---- Real layouts made by git ----

TEST(LocationGit, PlainRepositoryFromAnySubfolder) {
  if (!git_available()) GTEST_SKIP() << "git not installed";
  TempDir tmp;
  fs::path app = tmp.path() / "my-app";
  fs::create_directories(app / "src" / "lib");
  // A branch with a slash and an underscore gives the same Location from the root, a nested
  // subfolder and a path with a trailing slash.
  ASSERT_TRUE(git(app, "init -b feature/login_fix"));

  EXPECT_EQ(Location::detect(app), loc("my-app", std::nullopt, "feature/login_fix"));
  EXPECT_EQ(Location::detect(app / "src" / "lib"), loc("my-app", std::nullopt, "feature/login_fix"));
  EXPECT_EQ(Location::detect(app.string() + "/src/"), loc("my-app", std::nullopt, "feature/login_fix"));
}

TEST(LocationGit, DetachedHeadHasNoBranch) {
  if (!git_available()) GTEST_SKIP() << "git not installed";
  TempDir tmp;
  fs::path app = tmp.path() / "app";
  fs::create_directories(app);
  ASSERT_TRUE(git(app, "init"));
  ASSERT_TRUE(git(app, "commit --allow-empty -m first"));
  EXPECT_EQ(Location::detect(app).branch, "main");
  ASSERT_TRUE(git(app, "checkout --detach"));
  EXPECT_EQ(Location::detect(app), loc("app", std::nullopt, std::nullopt));
}

TEST(LocationGit, LinkedWorktreeWithAbsoluteAndRelativeGitdir) {
  if (!git_available()) GTEST_SKIP() << "git not installed";
  TempDir tmp;
  fs::path app = tmp.path() / "src" / "app";
  fs::path login = tmp.path() / "src" / "app-login";
  fs::create_directories(app);
  ASSERT_TRUE(git(app, "init"));
  ASSERT_TRUE(git(app, "commit --allow-empty -m first"));
  // The new checkout is a sibling folder. Its project is still the main checkout's folder name,
  // "app", and its worktree is "app-login".
  ASSERT_TRUE(git(app, "worktree add -b login-fix ../app-login"));
  fs::create_directories(login / "web");

  const Location want = loc("app", "app-login", "login-fix");
  EXPECT_EQ(Location::detect(login), want);
  EXPECT_EQ(Location::detect(login / "web"), want);
  EXPECT_EQ(want.display_name(), "app-login");
  EXPECT_EQ(want.spoken_name(), "app login");
  // The main checkout is still a plain repository.
  EXPECT_EQ(Location::detect(app), loc("app", std::nullopt, "main"));

  // git names the worktree's admin folder after the worktree folder.
  ASSERT_TRUE(fs::is_directory(app / ".git" / "worktrees" / "app-login"));
  // A relative gitdir is resolved against the worktree folder holding the .git file, and gives the
  // same result as git's absolute one.
  write_file(login / ".git", "gitdir: ../app/.git/worktrees/app-login\n");
  EXPECT_EQ(Location::detect(login / "web"), want);

  ASSERT_TRUE(git(login, "checkout --detach"));
  EXPECT_EQ(Location::detect(login), loc("app", "app-login", std::nullopt));
}

// ---- Hand-made layouts ----

TEST(Location, NoRepositoryGivesTheFolderName) {
  TempDir tmp;
  fs::create_directories(tmp.path() / "a" / "b c");
  // With no repository above, only the folder's own name is reported.
  EXPECT_EQ(Location::detect(tmp.path() / "a" / "b c"), loc("b c", std::nullopt, std::nullopt));
  // The folder need not exist.
  EXPECT_EQ(Location::detect(tmp.path() / "gone"), loc("gone", std::nullopt, std::nullopt));
}

TEST(Location, RootAndNamelessPathsGiveYourProject) {
  // "/" has no folder name, so the fallback "your project" is used.
  EXPECT_EQ(Location::detect("/").project, "your project");
  TempDir tmp;
  fs::create_directories(tmp.path() / "a" / "b");
  make_repo(tmp.path() / "a", "ref: refs/heads/dev\n");
  // "b/.." has no name; the walk still finds the repository, whose root is
  // that same nameless path.
  EXPECT_EQ(Location::detect(tmp.path() / "a" / "b" / ".."), loc("your project", std::nullopt, "dev"));
}

TEST(Location, EmptyPathLooksAtTheCurrentDirectory) {
  TempDir tmp;
  make_repo(tmp.path(), "ref: refs/heads/dev\n");
  fs::path before = fs::current_path();
  fs::current_path(tmp.path());
  // The working directory is changed only for these two calls, and restored before the
  // expectations run.
  Location empty = Location::detect("");
  fs::create_directories("sub");
  Location relative = Location::detect("sub");
  fs::current_path(before);
  EXPECT_EQ(empty, loc("your project", std::nullopt, "dev"));
  // "sub" walks up to "", which has no name: the fallback name stands.
  EXPECT_EQ(relative, loc("sub", std::nullopt, "dev"));
}

TEST(Location, SymlinkedGitFolderIsFollowed) {
  TempDir tmp;
  make_repo(tmp.path() / "store", "ref: refs/heads/linked\n");
  fs::create_directories(tmp.path() / "proj");
  // The .git entry is a symlink to a folder elsewhere. It counts as the repository, and its HEAD
  // gives the branch.
  fs::create_directory_symlink(tmp.path() / "store" / ".git", tmp.path() / "proj" / ".git");
  EXPECT_EQ(Location::detect(tmp.path() / "proj"), loc("proj", std::nullopt, "linked"));
}

TEST(Location, GitFileWithoutWorktreesParentIsNoLinkedWorktree) {
  TempDir tmp;
  fs::path parent = tmp.path() / "parent";
  make_repo(parent);
  write_file(parent / ".git" / "modules" / "lib" / "HEAD", "ref: refs/heads/vendor\n");
  // The gitdir target is not under a "worktrees" folder. It is read as a plain repository named
  // after "lib", the folder holding the .git file, with the branch from the target's HEAD.
  write_file(parent / "lib" / ".git", "gitdir: ../.git/modules/lib");
  fs::create_directories(parent / "lib" / "src");
  EXPECT_EQ(Location::detect(parent / "lib" / "src"), loc("lib", std::nullopt, "vendor"));
}

TEST(Location, WorktreeWithoutANamedMainFolderUsesItsOwnName) {
  TempDir tmp;
  // Three steps up from "/worktrees/x" run out of parents.
  write_file(tmp.path() / "top" / ".git", "gitdir: /worktrees/x");
  EXPECT_EQ(Location::detect(tmp.path() / "top"), loc("top", "top", std::nullopt));

  // Three steps up from "wt/worktrees/x" reach "", which has no name.
  fs::path before = fs::current_path();
  fs::current_path(tmp.path());
  // The relative gitdir is resolved from "wt", which gives "wt/worktrees/x", whose HEAD supplies
  // branch "b".
  write_file("wt/.git", "gitdir: worktrees/x");
  write_file("wt/worktrees/x/HEAD", "ref: refs/heads/b\n");
  Location got = Location::detect("wt");
  fs::current_path(before);
  EXPECT_EQ(got, loc("wt", "wt", "b"));
}

TEST(Location, UnusableGitFileEndsTheWalkWithTheFallback) {
  TempDir tmp;
  fs::path outer = tmp.path() / "outer";
  make_repo(outer);
  fs::path inner = outer / "inner";
  fs::create_directories(inner / "deep");
  // The gitdir line points at a real repository but is padded past 5000 bytes. The expectation
  // below shows it is refused like the malformed contents.
  const std::string huge = "gitdir: " + (outer / ".git").string() + std::string(5000, ' ');
  for (std::string content : {"", "  \n", "gitdi", "gitdir", " git: x ", "hello world", "GITDIR: ../../.git",
                              "\xff\xfe gitdir: x", huge.c_str()}) {
    write_file(inner / ".git", content);
    // The bad .git file stops the walk. outer's repository is never reached, so only "deep" with
    // no branch is reported.
    EXPECT_EQ(Location::detect(inner / "deep"), loc("deep", std::nullopt, std::nullopt)) << content.substr(0, 40);
  }
  // A bare "gitdir:" is well-formed: its target is the folder itself.
  write_file(inner / ".git", "  gitdir:  \n");
  // The empty target is inner itself, which has no HEAD. That gives project "inner" and no branch.
  EXPECT_EQ(Location::detect(inner / "deep"), loc("inner", std::nullopt, std::nullopt));
}

// Surrounding whitespace is trimmed, and "ref: refs/heads/" alone gives an empty branch rather
// than none. A missing space after the colon, a different case, other ref namespaces, invalid
// UTF-8 and an oversized HEAD all give nullopt.
TEST(Location, ReadBranchFromHead) {
  TempDir tmp;
  struct Case {
    std::string head;
    std::optional<std::string> branch;
  } cases[] = {
      {"ref: refs/heads/main\n", "main"},
      {"\n  ref: refs/heads/feature/x \n\n", "feature/x"},
      {"ref: refs/heads/", ""},
      {"ref: refs/heads", std::nullopt},
      {"ref: refs/remotes/origin/main\n", std::nullopt},
      {"ref: refs/tags/v1\n", std::nullopt},
      {std::string(kHash) + "\n", std::nullopt},
      {"ref:refs/heads/main\n", std::nullopt},
      {"Ref: refs/heads/main\n", std::nullopt},
      {"ref: refs/heads/\xff\n", std::nullopt},
      {std::string("ref: refs/heads/").append(5000, 'a'), std::nullopt},  // no HEAD is that big
  };
  for (const auto& c : cases) {
    write_file(tmp.path() / ".git" / "HEAD", c.head);
    EXPECT_EQ(read_branch(tmp.path() / ".git"), c.branch) << c.head.substr(0, 40);
  }
  // A missing folder, and a HEAD that is a directory rather than a file, both give nullopt.
  EXPECT_EQ(read_branch(tmp.path() / "missing"), std::nullopt);
  fs::remove(tmp.path() / ".git" / "HEAD");
  fs::create_directory(tmp.path() / ".git" / "HEAD");
  EXPECT_EQ(read_branch(tmp.path() / ".git"), std::nullopt);
}

// Each ASSERT_RETURNS first proves in a child process that the call returns. Only then does the
// parent make the same call to check its value.
TEST(LocationDeathTest, FifosNeverBlock) {
  TempDir tmp;
  fs::path outer = tmp.path() / "outer";
  make_repo(outer, "ref: refs/heads/dev\n");
  fs::path inner = outer / "inner";
  fs::create_directories(inner);
  ASSERT_EQ(::mkfifo((inner / ".git").c_str(), 0600), 0);
  // A FIFO is neither folder nor file: the walk goes on to the parent.
  ASSERT_RETURNS(Location::detect(inner));
  // A FIFO .git is skipped, so the walk reaches outer's repository and its dev branch.
  EXPECT_EQ(Location::detect(inner), loc("outer", std::nullopt, "dev"));

  fs::path fifo_head = tmp.path() / "fifo-head";
  fs::create_directories(fifo_head / ".git");
  ASSERT_EQ(::mkfifo((fifo_head / ".git" / "HEAD").c_str(), 0600), 0);
  ASSERT_RETURNS(Location::detect(fifo_head));
  // The .git folder still makes a repository, but a FIFO HEAD gives no branch.
  EXPECT_EQ(Location::detect(fifo_head), loc("fifo-head", std::nullopt, std::nullopt));

  // A FIFO as the target of a gitdir line.
  fs::path wt = tmp.path() / "wt";
  fs::create_directories(tmp.path() / "main" / ".git" / "worktrees" / "wt");
  ASSERT_EQ(::mkfifo((tmp.path() / "main" / ".git" / "worktrees" / "wt" / "HEAD").c_str(), 0600), 0);
  write_file(wt / ".git", "gitdir: ../main/.git/worktrees/wt\n");
  ASSERT_RETURNS(Location::detect(wt));
  // The worktree is still recognized from the gitdir path, with project "main" and worktree "wt".
  // Its FIFO HEAD gives no branch.
  EXPECT_EQ(Location::detect(wt), loc("main", "wt", std::nullopt));
}

// ---- Names ----

TEST(Location, FolderName) {
  // A trailing slash or "." is ignored, while "/", "" and paths ending in ".." have no name. Valid
  // UTF-8 passes through, and an invalid byte becomes U+FFFD.
  struct Case {
    std::string path;
    std::optional<std::string> name;
  } cases[] = {
      {"/", std::nullopt},
      {"", std::nullopt},
      {"a/..", std::nullopt},
      {"..", std::nullopt},
      {"/tmp/my-app", "my-app"},
      {"/tmp/my-app/", "my-app"},
      {"my-app/.", "my-app"},
      {"relative", "relative"},
      {"/x/caf\xc3\xa9", "caf\u00e9"},
      {"/x/a\xff" "b", "a\uFFFD" "b"},
  };
  for (const auto& c : cases) EXPECT_EQ(folder_name(c.path), c.name) << c.path;
}

// Runs of "-", "_", "." and "/", along with Unicode spaces, become one space, and the ends are
// trimmed. Other symbols such as "+" and "#" are kept. A name made only of separators becomes
// empty.
TEST(Location, Speakable) {
  struct Case {
    std::string_view in, out;
  } cases[] = {
      {"a--b__c", "a b c"},
      {" x.y ", "x y"},
      {"feature/login_fix", "feature login fix"},
      {"c++ #42", "c++ #42"},
      {"a\u00A0\u2003-b", "a b"},
      {"-._/", ""},
      {"caf\u00e9-menu", "caf\u00e9 menu"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(speakable(in), out) << in;
}

// The branches "main" and "master" are hidden, matched by exact case, so "Main" is shown. A
// worktree name replaces the project, and the branch is then dropped. The display form joins
// project and branch with a middle dot, and the spoken form adds ", <branch> branch".
TEST(Location, DisplayAndSpokenNames) {
  struct Case {
    Location location;
    std::string display, spoken;
  } cases[] = {
      {loc("my-app", std::nullopt, "feature/login_fix"), "my-app \u00B7 feature/login_fix",
       "my app, feature login fix branch"},
      {loc("my-app", std::nullopt, "main"), "my-app", "my app"},
      {loc("my-app", std::nullopt, "master"), "my-app", "my app"},
      {loc("my-app", std::nullopt, "Main"), "my-app \u00B7 Main", "my app, Main branch"},
      {loc("my-app", std::nullopt, std::nullopt), "my-app", "my app"},
      {loc("app", "app-login", "login-fix"), "app-login", "app login"},
      {loc("app", "app_wt", std::nullopt), "app_wt", "app wt"},
      {loc("your project", std::nullopt, std::nullopt), "your project", "your project"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.location.display_name(), c.display);
    EXPECT_EQ(c.location.spoken_name(), c.spoken);
  }
}

TEST(Location, JsonWritesAbsentPartsAsNull) {
  // Both absent parts are written as null, not left out, matching what the event line writes.
  EXPECT_EQ(json::dump(location::to_json(loc("app", std::nullopt, "dev"))),
            R"({"project":"app","worktree":null,"branch":"dev"})");
}

}  // namespace
}  // namespace vesh
