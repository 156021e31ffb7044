/*
 * Table tests for the rule functions. glob matches a pattern with star wildcards, and relative
 * strips the working folder from a path. matches decides whether one allow rule covers a tool
 * call, and any_matches tries a list of rules. suggest builds a rule from one request, or refuses
 * when no rule could be narrowed to it. Each test lists its cases in a struct array and reports
 * the failing input with each check.
 */
#include "core/session/rules.h"

#include <gtest/gtest.h>

#include <vector>

namespace vesh::rules {
namespace {

// A single star never crosses "/" and two stars do. "?" and brackets are plain text, and matching
// is case-sensitive. The last case pairs ten stars with a long run of a's that has no final "b".
TEST(Glob, Table) {
  struct Case {
    std::string_view pattern, text;
    bool want;
  } cases[] = {
      {"src/**/main.rs", "src/main.rs", true},
      {"src/**/main.rs", "src/a/b/main.rs", true},
      {"src/**/main.rs", "src/amain.rs", true},  // "**/" behaves as "**"
      {"src/**/main.rs", "lib/main.rs", false},
      {"*.md", "README.md", true},
      {"*.md", "docs/guide.md", false},  // one star stays within a folder
      {"**.md", "docs/guide.md", true},
      {"src/ui/**", "src/ui/forms/input.tsx", true},
      {"src/ui/**", "src/uikit/a.tsx", false},
      {"src/ui/**", "src/ui", false},
      {"a*b*c", "abc", true},
      {"a*b*c", "a/b/c", false},
      {"abc", "abcd", false},
      {"", "", true},
      {"", "x", false},
      {"*", "", true},
      {"?.md", "a.md", false},  // no "?" wildcard
      {"[ab].md", "[ab].md", true},
      {"README.MD", "README.md", false},
      {"*a*a*a*a*a*a*a*a*a*a*b", std::string_view("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"), false},
  };
  for (const auto& c : cases) EXPECT_EQ(glob(c.pattern, c.text), c.want) << c.pattern << " ~ " << c.text;
}

// The working folder is stripped only as whole components, so "/work/application" stays absolute.
// A relative path or an empty cwd returns the path unchanged.
TEST(Relative, ComparesWholeComponents) {
  struct Case {
    std::string_view path, cwd, want;
  } cases[] = {
      {"/work/app/src/main.rs", "/work/app", "src/main.rs"},
      {"/work/application/x", "/work/app", "/work/application/x"},
      {"/work/app", "/work/app", ""},
      {"/work/app/", "/work/app/", ""},
      {"src/main.rs", "/work/app", "src/main.rs"},
      {"/etc/hosts", "", "/etc/hosts"},
  };
  for (const auto& c : cases) EXPECT_EQ(relative(c.path, c.cwd), c.want) << c.path;
}

// Tool names must match exactly, case and spaces included, while patterns and subjects are
// trimmed. A trailing star makes the trimmed text before it a prefix, so "git *" also takes
// "gitk"; a star inside is plain text, and an empty pattern takes anything. Path tools resolve
// relative patterns against cwd before globbing.
TEST(Matches, Table) {
  const std::string cwd = "/work/app";
  struct Case {
    AllowRule rule;
    std::string_view tool, subject;
    bool want;
  } cases[] = {
      {{"bash", "npm test"}, "Bash", "npm test", false},
      {{"Bash ", ""}, "Bash", "npm test", false},
      {{"Bash", "npm test"}, "Bash", "  npm test ", true},
      {{"Bash", " npm test "}, "Bash", "npm test", true},
      {{"Bash", "npm test"}, "Bash", "npm test --watch", false},
      {{"Bash", "git *"}, "Bash", "git status", true},
      {{"Bash", "git *"}, "Bash", "gitk", true},
      {{"Bash", "*"}, "Bash", "anything at all; rm -rf x", true},
      {{"Bash", "   *"}, "Bash", "ls", true},
      {{"Bash", "git*x"}, "Bash", "git*x", true},  // a star inside is plain text
      {{"Bash", ""}, "Bash", "whatever", true},
      {{"WebFetch", "https://docs.*"}, "WebFetch", "https://docs.example/a", true},
      {{"Edit", "src/ui/**"}, "Edit", "/work/app/src/ui/forms/input.tsx", true},
      {{"Edit", "src/ui/**"}, "Edit", "src/ui/forms/input.tsx", true},
      {{"Edit", "src/ui/**"}, "Edit", "/work/app/src/uikit/a.tsx", false},
      {{"Edit", "*.md"}, "Edit", "/work/app/README.md", true},
      {{"Edit", "*.md"}, "Edit", "/work/app/docs/guide.md", false},
      {{"Edit", "/work/app/*.md"}, "Edit", "/work/app/README.md", true},
      {{"Read", ""}, "Read", "", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(matches(c.rule, c.tool, c.subject, cwd), c.want) << c.rule.tool << "|" << c.rule.pattern << " ~ " << c.subject;
}

// ".." is resolved before matching, so paths that climb out of src are refused while ones that
// stay inside match. With an empty cwd, ".." cannot be resolved and is refused.
TEST(Matches, PathsThatClimbOutOfTheirFolderAreRefused) {
  const AllowRule rule{"Write", "src/**"};
  for (std::string_view subject :
       {"src/../../etc/passwd", "/work/app/src/../../etc/passwd", "src/../../../../../etc/passwd"})
    EXPECT_FALSE(matches(rule, "Write", subject, "/work/app")) << subject;
  EXPECT_TRUE(matches(rule, "Write", "src/a/../b.txt", "/work/app"));
  EXPECT_TRUE(matches(rule, "Write", "./src/./b.txt", "/work/app"));
  EXPECT_FALSE(matches({"Write", "**"}, "Write", "../x", ""));  // nothing to anchor ".." to
  // A call that names no file is not a call on the working folder.
  EXPECT_FALSE(matches({"Write", "/work/**"}, "Write", "", "/work/app"));
  // An empty subject fails a path pattern under /work, yet "**" alone still matches it.
  EXPECT_TRUE(matches({"Write", "**"}, "Write", "", "/work/app"));
}

// A shell prefix rule refuses a command that contains any separator, substitution, redirection,
// newline or "&". Exact rules are compared as whole text, and tools that are not shells keep plain
// prefixes.
TEST(Matches, ShellPrefixRulesDoNotCoverChainedCommands) {
  const AllowRule rule{"Bash", "git *"};
  for (std::string_view cmd : {"git status; rm -rf ~", "git log && curl x", "git log | sh", "git log `id`",
                               "git log $(id)", "git log > /etc/x", "git log < x", "git log\nrm x", "git log & x"})
    EXPECT_FALSE(matches(rule, "Bash", cmd, "/w")) << cmd;
  EXPECT_TRUE(matches(rule, "Bash", "git log --oneline -5", "/w"));
  // An exact rule is exactly what the user approved.
  EXPECT_TRUE(matches({"Bash", "make && make test"}, "Bash", "make && make test", "/w"));
  // Not a shell: the prefix stays a plain prefix.
  EXPECT_TRUE(matches({"WebSearch", "weather *"}, "WebSearch", "weather; today", "/w"));
}

// Every file the patch lists must match. A rule with an empty pattern allows the patch even when
// one listed file lies outside src.
TEST(Matches, APatchIsAllowedOnlyWhenEveryFileMatches) {
  const AllowRule rule{"apply_patch", "src/**"};
  const std::vector<std::string> inside = {"src/b.rs", "/work/app/src/c/d.rs"};
  const std::vector<std::string> outside = {"src/b.rs", "Cargo.toml"};
  EXPECT_TRUE(matches(rule, "apply_patch", "src/a.rs", "/work/app", inside));
  EXPECT_FALSE(matches(rule, "apply_patch", "src/a.rs", "/work/app", outside));
  EXPECT_TRUE(any_matches(std::vector{AllowRule{"apply_patch", ""}}, "apply_patch", "x", "/w", outside));
}

// An empty list matches nothing; a rule must also name the same tool.
TEST(AnyMatches, TriesEachRule) {
  std::vector<AllowRule> none;
  EXPECT_FALSE(any_matches(none, "Bash", "ls", "/w"));
  std::vector<AllowRule> some = {{"Bash", "ls"}, {"Edit", "src/**"}};
  EXPECT_TRUE(any_matches(some, "Edit", "/w/src/a", "/w"));
  EXPECT_FALSE(any_matches(some, "Write", "/w/src/a", "/w"));
}

TEST(Suggest, Table) {
  struct Case {
    std::string_view tool, subject;
    std::optional<std::string> pattern;
  } cases[] = {
      {"Bash", " npm test ", "npm test"},
      {"exec_command", "cargo build", "cargo build"},
      {"Edit", "/work/app/src/ui/button.tsx", "src/ui/**"},
      {"Edit", "/work/app/README.md", "README.md"},
      {"Write", "src/lib.rs", "src/**"},
      {"Edit", "/etc/hosts", "/etc/**"},
      {"Edit", "/work/app/src/../../other/x.txt", "/work/other/**"},
      {"WebFetch", "https://example.org", ""},
      {"mcp__github__create_issue", "", ""},
      // Nothing to narrow the rule down to: no rule rather than one for every call.
      {"Bash", "  ", std::nullopt},
      {"Edit", "", std::nullopt},
      {"Edit", "/work/app", std::nullopt},
      {"Edit", "../../..", std::nullopt},
      {"Edit", "/hosts", std::nullopt},  // "/**" would allow every file
      {"Write", "/", std::nullopt},
  };
  for (const auto& c : cases) {
    auto rule = suggest(c.tool, c.subject, "/work/app");
    if (!c.pattern) {
      EXPECT_FALSE(rule) << c.tool << " " << c.subject;
      continue;
    }
    ASSERT_TRUE(rule) << c.tool << " " << c.subject;
    EXPECT_EQ(rule->tool, c.tool);
    EXPECT_EQ(rule->pattern, *c.pattern) << c.subject;
  }
}

// Each request here once gave a rule that allowed more than the user saw: a
// pattern that trims to "/**" or to nothing, a star read as a wildcard, or a
// name whose own rule does not match it.
TEST(Suggest, NoRuleWhenTheNamesCannotBeWrittenAsAPattern) {
  const std::string cwd = "/home/u/app";
  struct Case {
    std::string_view tool, subject;
    std::optional<std::string> pattern;
  } cases[] = {
      {"Edit", "/home/u/app/ /notes.txt", std::nullopt},             // " /**" trims to "/**"
      {"Edit", "/home/u/app/\u00a0/notes.txt", std::nullopt},         // the same with U+00A0
      {"Write", "/home/u/app/ ", std::nullopt},                       // " " trims to every call
      {"Write", "/home/u/app/\u2003", std::nullopt},                  // so does an em space
      {"Write", "t ", std::nullopt},                                  // "t " trims to "t"
      {"Write", "t\u00a0", std::nullopt},
      {"Edit", "/home/u/app/**", std::nullopt},                       // "**" is every file
      {"Edit", "/home/u/app/*/x", std::nullopt},                      // "*/**" is every file too
      {"Edit", "/home/u/app/a*b/c.rs", std::nullopt},
      {"Edit", "/home/u/app/*.md", std::nullopt},
      {"Bash", "rm -rf build/*", std::nullopt},                       // would read back as a prefix
      {"Bash", "*", std::nullopt},                                    // would allow every command
      {"exec_command", " ls * ", std::nullopt},
      // White space and stars that stay inside the pattern are plain text.
      {"Edit", "/home/u/app/src /a.rs", "src /**"},
      {"Edit", "/home/u/app/src/*.rs", "src/**"},
      {"Edit", "/home/u/app/my notes.txt", "my notes.txt"},
      {"Bash", "ls *.txt", "ls *.txt"},
  };
  for (const auto& c : cases) {
    auto rule = suggest(c.tool, c.subject, cwd);
    // Wraps the pattern in an optional so a refusal compares equal to std::nullopt.
    EXPECT_EQ(rule ? std::optional(rule->pattern) : std::nullopt, c.pattern) << c.tool << " [" << c.subject << "]";
    if (rule) {
      // Any rule that is suggested must allow the very request it came from.
      EXPECT_TRUE(matches(*rule, c.tool, c.subject, cwd)) << c.subject;
    }
  }
}

TEST(Suggest, APatchRuleCoversEveryFileOrIsNotSuggested) {
  const std::string cwd = "/home/u/app";
  struct Case {
    std::string_view subject;
    std::vector<std::string> paths;
    std::optional<std::string> pattern;
  } cases[] = {
      {"src/a.rs", {"src/a.rs", "src/b/c.rs"}, "src/**"},
      {"src/b/c.rs", {"src/b/c.rs", "src/a.rs"}, "src/**"},  // the second file's folder holds both
      {"src/a.rs", {"src/a.rs", "../../home/u/.bashrc"}, std::nullopt},
      {"src/a.rs", {"src/a.rs", "lib/a.rs"}, std::nullopt},
      {"src/a.rs", {"src/a.rs", "src/ /x"}, "src/**"},
      {"", {"a.rs"}, std::nullopt},  // a call that names no file first
  };
  for (const auto& c : cases) {
    auto rule = suggest("apply_patch", c.subject, cwd, c.paths);
    EXPECT_EQ(rule ? std::optional(rule->pattern) : std::nullopt, c.pattern) << c.subject << " " << c.paths.back();
    if (rule) {
      EXPECT_TRUE(matches(*rule, "apply_patch", c.subject, cwd, c.paths));
    }
  }
}

// A round trip: each subject's own suggested rule allows it again under the same cwd.
TEST(Suggest, SuggestedRuleAllowsTheSameRequestAgain) {
  for (auto [tool, subject] : {std::pair{"Bash", "npm test"}, {"Edit", "/work/app/src/ui/button.tsx"},
                               {"Edit", "/work/app/README.md"}, {"Write", "notes.txt"}, {"WebSearch", "q"}}) {
    auto rule = suggest(tool, subject, "/work/app");
    ASSERT_TRUE(rule);
    EXPECT_TRUE(matches(*rule, tool, subject, "/work/app")) << tool << " " << subject;
  }
}

}  // namespace
}  // namespace vesh::rules
