/*
 * Tests the installer that merges hook entries into each agent's JSON config file under a home
 * folder and takes them out again. A fixture gives every test a fresh temporary home, removed
 * afterwards, plus helpers that read and write raw bytes so output can be compared byte for byte.
 * The tests call install, uninstall, save, is_ours and the query functions, then check file text,
 * key order, backups, permissions and which files are left in the folder. Many tests loop over a
 * case table and remove the agent's folder before each case, so no file or backup carries over
 * from one case to the next.
 */
#include "core/hooks/installer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <sstream>

namespace vesh::installer {
namespace {

namespace fs = std::filesystem;

// The path every install here passes; hook_command single-quotes it and appends the agent name,
// giving "'/opt/vesh/veshagent-hook' claude-code", the text the expectations below look for.
constexpr const char* kProgram = "/opt/vesh/veshagent-hook";

// A throw-away home folder per test.
class Installer : public ::testing::Test {
 protected:
  // mkdtemp rewrites the XXXXXX in place, so it needs the writable buffer from data() on a
  // non-const string; if it fails, the ASSERT ends SetUp before home is set.
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "vesh-installer-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    home = tmpl;
  }
  // remove_all also deletes the symlinks, FIFO and oversized file some tests leave behind, so
  // nothing outlives the test.
  void TearDown() override { fs::remove_all(home); }

  // Both helpers go through config_path, so the tests follow whatever location it returns, e.g.
  // home/.claude/settings.json as the first test pins down.
  fs::path claude() const { return config_path(Agent::ClaudeCode, home); }
  fs::path codex() const { return config_path(Agent::Codex, home); }

  // Reads in binary mode so bytes come back unchanged; a missing file yields an empty string
  // because nothing is streamed into s.
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Creates parent folders first so a test can seed a config file in a folder that install did not
  // create; any existing content is truncated.
  static void write(const fs::path& p, std::string_view text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  // Calls value() directly on the parse result, so use it only on files that are meant to hold
  // valid JSON.
  static json::Value parsed(const fs::path& p) { return json::parse(read(p)).value(); }
  // Returns keys in the order items() yields them, which lets tests assert that the installer
  // keeps the order of the user's keys.
  static std::vector<std::string> keys(const json::Value& object) {
    std::vector<std::string> out;
    for (const auto& [k, _] : object.items()) out.push_back(k);
    return out;
  }
  // Every name in the file's folder, to catch stray temporary files.
  static std::vector<std::string> folder_of(const fs::path& p) {
    // Sorted so the comparison does not depend on directory iteration order.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(p.parent_path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // One group with a single command entry, the shape install writes but without its async or
  // timeout field.
  static json::Value group_of(std::string_view command) {
    return json::Value{{"hooks", json::Value::array({{{"type", "command"}, {"command", command}}})}};
  }

  fs::path home;
};

TEST_F(Installer, PathsFollowTheAgents) {
  EXPECT_EQ(config_path(Agent::ClaudeCode, "/h"), fs::path("/h/.claude/settings.json"));
  EXPECT_EQ(config_path(Agent::Codex, "/h"), fs::path("/h/.codex/hooks.json"));
  // The backup name adds a suffix to the full file name, so it sits beside the config in the same
  // folder.
  EXPECT_EQ(backup_path("/h/.codex/hooks.json"), fs::path("/h/.codex/hooks.json.veshagent-backup"));
}

TEST_F(Installer, HookCommandQuotesThePathForTheShell) {
  // The path is wrapped in single quotes and the agent name follows after one space; an embedded
  // quote becomes '\'' (close, escaped quote, reopen), and the invalid UTF-8 byte 0xFF is replaced
  // by U+FFFD.
  EXPECT_EQ(hook_command("/Applications/Vesh Agent.app/Contents/MacOS/veshagent-hook", Agent::ClaudeCode),
            "'/Applications/Vesh Agent.app/Contents/MacOS/veshagent-hook' claude-code");
  EXPECT_EQ(hook_command("/Users/o'neil/veshagent-hook", Agent::Codex), R"('/Users/o'\''neil/veshagent-hook' codex)");
  EXPECT_EQ(hook_command("/x/\xFF/veshagent-hook", Agent::Codex), "'/x/\uFFFD/veshagent-hook' codex");
}

// With no file and no folder, install creates both, returns the path it wrote, and makes no backup
// since nothing existed before.
TEST_F(Installer, FreshInstallCreatesFolderAndFileWithoutBackup) {
  auto result = install(Agent::ClaudeCode, home, kProgram);
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(*result, claude());

  // Each raw string begins with a newline and ends with the closing "]" of the event's array, so
  // appending it right after "[" yields the exact indented block install writes.
  std::string entry_async = R"(
      {
        "hooks": [
          {
            "type": "command",
            "command": "'/opt/vesh/veshagent-hook' claude-code",
            "async": true
          }
        ]
      }
    ])";
  std::string entry_timeout = R"(
      {
        "hooks": [
          {
            "type": "command",
            "command": "'/opt/vesh/veshagent-hook' claude-code",
            "timeout": 600
          }
        ]
      }
    ])";
  std::string expected = "{\n  \"hooks\": {\n";
  // The loop order is the order install writes the events; PermissionRequest alone gets a
  // 600-second timeout instead of async.
  for (std::string_view event : {"SessionStart", "SessionEnd", "UserPromptSubmit", "PreToolUse", "PermissionRequest",
                                 "Stop", "StopFailure"}) {
    if (event != "SessionStart") expected += ",\n";
    expected += "    \"" + std::string(event) + "\": [";
    expected += event == "PermissionRequest" ? entry_timeout : entry_async;
  }
  expected += "\n  }\n}\n";
  EXPECT_EQ(read(claude()), expected);
  // Only settings.json is in the folder: no backup and no temporary file is left by the write.
  EXPECT_EQ(folder_of(claude()), std::vector<std::string>{"settings.json"});
  EXPECT_TRUE(is_installed(Agent::ClaudeCode, home));
  EXPECT_FALSE(needs_upgrade(Agent::ClaudeCode, home));
  EXPECT_EQ(installed_hook_command(Agent::ClaudeCode, home), "'/opt/vesh/veshagent-hook' claude-code");
  // Installing for one agent never creates the other agent's file.
  EXPECT_FALSE(is_installed(Agent::Codex, home));
}

// Codex entries carry a timeout and no async flag: 125 seconds for PermissionRequest and 5 for the
// other three events.
TEST_F(Installer, CodexEntriesCarryTimeOuts) {
  ASSERT_TRUE(install(Agent::Codex, home, kProgram));
  json::Value hooks = parsed(codex())["hooks"];
  EXPECT_EQ(keys(hooks), (std::vector<std::string>{"UserPromptSubmit", "PreToolUse", "PermissionRequest", "Stop"}));
  for (auto [event, seconds] : {std::pair{"UserPromptSubmit", 5}, {"PreToolUse", 5}, {"PermissionRequest", 125}, {"Stop", 5}}) {
    json::Value entry = {{"type", "command"}, {"command", "'/opt/vesh/veshagent-hook' codex"}, {"timeout", seconds}};
    EXPECT_EQ(hooks[event], json::Value::array({{{"hooks", json::Value::array({entry})}}})) << event;
    // Entry keys come out in the order type, command, timeout.
    EXPECT_EQ(keys(hooks[event][0]["hooks"][0]), (std::vector<std::string>{"type", "command", "timeout"}));
  }
}

// save creates the missing "deep/er" folders and pretty-prints with two-space indents, keeping
// empty objects and arrays on one line.
TEST_F(Installer, SaveWritesPrettyJsonWithEmptyContainersInline) {
  json::Value v = json::parse(R"({"b":{},"a":[],"n":[1,{"x":null}],"s":"caf\u00e9 \"q\" \\ \u001f /"})").value();
  fs::path p = home / "deep" / "er" / "f.json";
  ASSERT_TRUE(save(p, v));
  EXPECT_EQ(read(p), "{\n"
                     "  \"b\": {},\n"
                     "  \"a\": [],\n"
                     "  \"n\": [\n"
                     "    1,\n"
                     "    {\n"
                     "      \"x\": null\n"
                     "    }\n"
                     "  ],\n"
                     "  \"s\": \"caf\xC3\xA9 \\\"q\\\" \\\\ \\u001f /\"\n"
                     "}\n");
}

// A compact user file with its own hooks, an empty Stop list and other settings; the backup is
// compared to it byte for byte.
constexpr std::string_view kUserSettings = R"j({
  "model": "opus",
  "hooks": {
    "PreToolUse": [
      {"matcher": "Bash", "hooks": [{"type": "command", "command": "lint.sh", "timeout": 3}]}
    ],
    "Notification": [{"hooks": [{"type": "command", "command": "notify-send done"}]}],
    "Stop": []
  },
  "permissions": {"allow": ["Bash(ls)"], "deny": []},
  "theme": "dark"
})j";

TEST_F(Installer, InstallKeepsUserContentAndAppendsOwnGroups) {
  write(claude(), kUserSettings);
  ASSERT_TRUE(install(Agent::ClaudeCode, home, kProgram));

  json::Value top = parsed(claude());
  // Top-level keys keep their order, and the user's permissions come through unchanged.
  EXPECT_EQ(keys(top), (std::vector<std::string>{"model", "hooks", "permissions", "theme"}));
  EXPECT_EQ(top["permissions"], json::parse(R"j({"allow": ["Bash(ls)"], "deny": []})j").value());
  // The user's empty "Stop" keeps its place; missing events go at the end.
  EXPECT_EQ(keys(top["hooks"]), (std::vector<std::string>{"PreToolUse", "Notification", "Stop", "SessionStart", "SessionEnd",
                                                         "UserPromptSubmit", "PermissionRequest", "StopFailure"}));
  const json::Value& pre = top["hooks"]["PreToolUse"];
  // The user's group stays first and install appends its own group after it.
  ASSERT_EQ(pre.size(), 2u);
  EXPECT_EQ(pre[0], json::parse(R"({"matcher": "Bash", "hooks": [{"type": "command", "command": "lint.sh", "timeout": 3}]})").value());
  EXPECT_TRUE(is_ours(pre[1]["hooks"][0]));
  EXPECT_EQ(top["hooks"]["Notification"].size(), 1u);

  // The backup holds the original bytes, not a re-serialised copy.
  EXPECT_EQ(read(backup_path(claude())), kUserSettings);

  // A second install, from elsewhere, changes neither the backup nor the count of own groups.
  ASSERT_TRUE(install(Agent::ClaudeCode, home, "/usr/local/bin/veshagent-hook"));
  EXPECT_EQ(read(backup_path(claude())), kUserSettings);
  top = parsed(claude());
  for (const auto& [event, groups] : top["hooks"].items()) {
    int own = 0;
    for (const auto& g : groups) own += is_ours(g["hooks"][0]);
    // Every event install writes has exactly one own group after the second install; Notification,
    // which install does not write, has none.
    EXPECT_EQ(own, event == "Notification" ? 0 : 1) << event;
  }
  EXPECT_TRUE(is_ours(top["hooks"]["PreToolUse"].back()["hooks"][0]));
  EXPECT_EQ(top["hooks"]["PreToolUse"][0]["matcher"], "Bash");
  EXPECT_EQ(installed_hook_command(Agent::ClaudeCode, home), "'/usr/local/bin/veshagent-hook' claude-code");
  // Apart from the config, only the single backup is in the folder: no second backup and no
  // temporary file.
  EXPECT_EQ(folder_of(claude()), (std::vector<std::string>{"settings.json", "settings.json.veshagent-backup"}));
}

TEST_F(Installer, InstallReplacesEntriesOfTheEarlierRelease) {
  // Entries running fendle-hook, quoted or bare, count as ours: is_installed is already true
  // before install, and install replaces them instead of adding beside them.
  json::Value old = {{"hooks",
                      {{"Stop", json::Value::array({group_of("'/Applications/Fendle.app/Contents/MacOS/fendle-hook' claude")})},
                       {"PreToolUse", json::Value::array({group_of("/usr/bin/fendle-hook claude-code")})}}}};
  write(claude(), old.dump());
  EXPECT_TRUE(is_installed(Agent::ClaudeCode, home));
  ASSERT_TRUE(install(Agent::ClaudeCode, home, kProgram));
  std::string text = read(claude());
  EXPECT_EQ(text.find("fendle-hook"), std::string::npos);
  // Each event ends with a single group: the old entry was replaced, not kept beside the new one.
  EXPECT_EQ(parsed(claude())["hooks"]["Stop"].size(), 1u);
  EXPECT_EQ(parsed(claude())["hooks"]["PreToolUse"].size(), 1u);
}

TEST_F(Installer, PathWithSingleQuoteRoundTrips) {
  ASSERT_TRUE(install(Agent::Codex, home, "/Users/o'neil/veshagent-hook"));
  // installed_hook_command returns the stored command with the '\'' escaping in it.
  EXPECT_EQ(installed_hook_command(Agent::Codex, home), R"('/Users/o'\''neil/veshagent-hook' codex)");
  // A second install with the same quoted path still leaves one group under Stop, so the escaped
  // form is recognised as ours.
  ASSERT_TRUE(install(Agent::Codex, home, "/Users/o'neil/veshagent-hook"));
  EXPECT_EQ(parsed(codex())["hooks"]["Stop"].size(), 1u);
}

TEST_F(Installer, OwnEntriesAreOnlyThoseRunningOurProgram) {
  // The table shows which commands is_ours accepts: a first word, quoted or bare, whose file name
  // is exactly veshagent-hook or fendle-hook, then one space and one agent name, where "claude" is
  // accepted too. A different or longer file name, other letter case, a trailing slash, an unknown
  // agent, extra arguments, two spaces, unbalanced quotes, shell syntax in the path and the empty
  // string are all rejected.
  struct Case {
    std::string_view command;
    bool ours;
  } cases[] = {
      {"'/opt/vesh/veshagent-hook' claude-code", true},
      {"'/a b/veshagent-hook' codex", true},
      {R"('/Users/o'\''neil/veshagent-hook' codex)", true},
      {"/usr/bin/veshagent-hook claude", true},
      {"veshagent-hook codex", true},
      {"'/x/fendle-hook' claude-code", true},
      {"echo veshagent-hook", false},
      {"echo veshagent-hook codex", false},
      {"/x/veshagent-hook-wrapper codex", false},
      {"'/x/my-veshagent-hook' codex", false},
      {"'/x/VESHAGENT-HOOK' codex", false},
      {"'/x/veshagent-hook/' codex", false},
      {"'/x/veshagent-hook' gemini", false},
      {"'/x/veshagent-hook' codex --verbose", false},
      {"'/x/veshagent-hook'  codex", false},
      {"'/x/veshagent-hook codex", false},
      {"'/x/veshagent-hook''' codex", false},
      {"$(curl evil)/veshagent-hook codex", false},
      {"/x/veshagent-hook;rm codex", false},
      {"", false},
  };
  for (auto [command, ours] : cases) EXPECT_EQ(is_ours({{"type", "command"}, {"command", command}}), ours) << command;
  // An entry with no command, a command that is not a string, or a value that is not an object is
  // never ours.
  EXPECT_FALSE(is_ours({{"type", "command"}}));
  EXPECT_FALSE(is_ours({{"command", 7}}));
  EXPECT_FALSE(is_ours("'/x/veshagent-hook' codex"));
}

TEST_F(Installer, InstallKeepsForeignEntryThatMentionsTheProgram) {
  // The command merely mentions the program name, so is_ours rejects it: the file counts as not
  // installed, and both install and uninstall leave this group in place.
  json::Value foreign = group_of("echo veshagent-hook fired");
  write(claude(), json::Value{{"hooks", {{"Stop", json::Value::array({foreign})}}}}.dump());
  EXPECT_FALSE(is_installed(Agent::ClaudeCode, home));
  ASSERT_TRUE(install(Agent::ClaudeCode, home, kProgram));
  ASSERT_EQ(parsed(claude())["hooks"]["Stop"].size(), 2u);
  EXPECT_EQ(parsed(claude())["hooks"]["Stop"][0], foreign);
  ASSERT_EQ(uninstall(Agent::ClaudeCode, home), true);
  EXPECT_EQ(parsed(claude())["hooks"]["Stop"], json::Value::array({foreign}));
}

TEST_F(Installer, StripKeepsForeignEntriesAndTheOrderOfKeys) {
  // Dumping a JSON string gives a quoted, escaped literal that can be spliced straight into the
  // raw text below.
  std::string own = json::Value(hook_command(kProgram, Agent::ClaudeCode)).dump();
  std::string fendle = json::Value(hook_command("/old/fendle-hook", Agent::ClaudeCode)).dump();
  // Entries here have no "type" key and are still treated as ours, so recognition goes by the
  // command alone.
  write(claude(), R"({"hooks": {
      "Stop": [{"hooks": [{"command": )" + own + R"(}, {"command": )" + fendle + R"(}]}],
      "Notification": [{"matcher": "m", "hooks": [{"command": "a"}, {"command": )" + own + R"(}]}],
      "PreToolUse": [{"hooks": []}, {"other": 1}],
      "SessionStart": [{"hooks": [{"command": "b"}]}],
      "SubagentStop": [],
      "Custom": "not an array"
    }})");
  // The Stop group held only our commands, so the group and then the empty Stop list are removed;
  // Notification keeps its matcher and foreign entry; the empty group, {"other": 1}, the empty
  // SubagentStop list and the non-array Custom value held nothing of ours and stay, all in their
  // original order.
  ASSERT_EQ(uninstall(Agent::ClaudeCode, home), true);
  EXPECT_EQ(read(claude()), R"({
  "hooks": {
    "Notification": [
      {
        "matcher": "m",
        "hooks": [
          {
            "command": "a"
          }
        ]
      }
    ],
    "PreToolUse": [
      {
        "hooks": []
      },
      {
        "other": 1
      }
    ],
    "SessionStart": [
      {
        "hooks": [
          {
            "command": "b"
          }
        ]
      }
    ],
    "SubagentStop": [],
    "Custom": "not an array"
  }
}
)");
}

// Removing the hooks gives the user's file back as they had it: keys in
// their places, their empty "hooks" or event list kept, their own spacing when
// nothing else changed; only what install made and that holds nothing else goes.
TEST_F(Installer, UninstallGivesTheUsersFileBackInItsShape) {
  // An empty hooks object as the first key, before other settings, must still be there after
  // uninstall.
  const std::string issue =
      R"({"hooks": {}, "model": "opus", "env": {"DEBUG": "1"}, "statusLine": {"type": "command", "command": "st.sh"}})";
  const std::string empty_list = R"({"model": "opus", "hooks": {"Stop": [], "Notification": []}, "theme": "dark"})";
  const std::string no_hooks = R"({"model": "a", "hooks": {}, "theme": "b", "editor": "vim"})";
  const std::string keys_after = R"({"model": "a", "theme": "b", "editor": "vim"})";
  const std::string spaced = "{\n"
                             "    \"hooks\": {\n"
                             "        \"PreToolUse\": [ { \"matcher\": \"Bash\", \"hooks\": [ { \"command\": \"lint.sh\" } ] } ],\n"
                             "        \"Stop\": [{\"hooks\": [{\"command\": \"say done\"}]}]\n"
                             "    },\n"
                             "    \"model\": \"caf\\u00e9\"\n"
                             "}";
  // A group owned by the user, used by the hand edits below.
  const json::Value say = json::Value{{"hooks", json::Value::array({{{"command", "say done"}}})}};
  using Edit = std::function<void(json::Value& top)>;
  struct Case {
    const char* name;
    std::optional<std::string> before;  // none: no file
    std::vector<std::string_view> steps;  // "install", "uninstall" or "edit"
    Edit edit;                             // the user's hand edit at "edit"
    std::optional<std::string> after;      // none: no file
  };
  // Where the user changed the file after install, the result is the pretty-printed edited file
  // minus what install added; the hooks object or event list install created stays only if it
  // still holds something of the user's. A list the user had before install stays as an empty list
  // even after they emptied it by hand.
  const Case cases[] = {
      {"an empty hooks object", issue, {"install", "install", "uninstall"}, {}, issue},
      {"an empty event list", empty_list, {"install", "install", "uninstall"}, {}, empty_list},
      {"an empty hooks object between keys", no_hooks, {"install", "uninstall"}, {}, no_hooks},
      {"no hooks, keys after ours", keys_after, {"install", "install", "uninstall"}, {}, keys_after},
      {"the user's spacing and escapes", spaced, {"install", "install", "uninstall"}, {}, spaced},
      {"keys added after install", R"({"model": "a"})", {"install", "edit", "install", "uninstall"},
       [](json::Value& top) {
         top["theme"] = "b";
         top["editor"] = "vim";
       },
       "{\n  \"model\": \"a\",\n  \"theme\": \"b\",\n  \"editor\": \"vim\"\n}\n"},
      {"an empty list added after install", R"({"model": "a"})", {"install", "edit", "uninstall"},
       [](json::Value& top) { top["hooks"]["Notification"] = json::Value::array(); },
       "{\n  \"model\": \"a\",\n  \"hooks\": {\n    \"Notification\": []\n  }\n}\n"},
      {"the user's group in a list we made", R"({"model": "a"})", {"install", "edit", "uninstall"},
       [&](json::Value& top) { top["hooks"]["Stop"].insert(top["hooks"]["Stop"].begin(), say); },
       "{\n  \"model\": \"a\",\n  \"hooks\": {\n    \"Stop\": [\n      {\n        \"hooks\": [\n          {\n"
       "            \"command\": \"say done\"\n          }\n        ]\n      }\n    ]\n  }\n}\n"},
      {"the user's list, emptied by hand", json::Value{{"hooks", {{"Stop", json::Value::array({say})}}}}.dump(),
       {"install", "edit", "uninstall"}, [](json::Value& top) { top["hooks"]["Stop"].erase(0); },
       "{\n  \"hooks\": {\n    \"Stop\": []\n  }\n}\n"},
      {"no file", std::nullopt, {"install", "install", "uninstall"}, {}, std::nullopt},
  };
  // Every case runs for both agents, whose files sit in different folders.
  for (Agent agent : {Agent::ClaudeCode, Agent::Codex}) {
    const fs::path path = config_path(agent, home);
    for (const Case& c : cases) {
      const std::string shown = std::string(wire_name(agent)) + ": " + c.name;
      // Removing the whole folder clears the config and its backup, so each case starts clean.
      fs::remove_all(path.parent_path());
      if (c.before) write(path, *c.before);
      for (std::string_view step : c.steps) {
        if (step == "edit") {
          // The hand edit goes through parse and save, so the file is pretty-printed afterwards
          // just as a save would leave it.
          json::Value top = parsed(path);
          c.edit(top);
          ASSERT_TRUE(save(path, top)) << shown;
        } else if (step == "install") {
          // Installing over our current hooks changes no byte: every event keeps its place.
          const bool current = is_installed(agent, home);
          const std::string was = current ? read(path) : "";
          ASSERT_TRUE(install(agent, home, kProgram)) << shown;
          if (current) {
            EXPECT_EQ(read(path), was) << shown;
          }
        } else {
          ASSERT_EQ(uninstall(agent, home), true) << shown;
        }
      }
      // A missing file compares as nullopt, which is what cases expecting no file give.
      EXPECT_EQ(fs::exists(path) ? std::optional(read(path)) : std::nullopt, c.after) << shown;
      // Once everything of ours is gone, a further uninstall reports that it removed nothing.
      EXPECT_EQ(uninstall(agent, home), false) << shown;
    }
  }
}

// Removing the hooks leaves no file or folder that installing them created;
// what the user had before stays, emptied of our hooks only.
TEST_F(Installer, UninstallRemovesOnlyWhatInstallCreated) {
  // The table fixes when uninstall deletes the file and its folder: only when install created them
  // and nothing else has been put there since.
  struct Case {
    const char* name;
    std::optional<std::string> before;  // the file before the install; none: absent
    std::function<void()> meanwhile;    // what happens between install and uninstall
    bool file_stays, folder_stays;
  };
  const Case cases[] = {
      {"created, left empty", std::nullopt, [] {}, false, false},
      {"created, the folder holds other files", std::nullopt,
       [this] { write(codex().parent_path() / "config.toml", "model = \"m\"\n"); }, false, true},
      {"created, then the user added a key", std::nullopt,
       [this] {
         json::Value top = parsed(codex());
         top["model"] = "m";
         write(codex(), top.dump());
       },
       true, true},
      {"there before, as an empty object", "{}", [] {}, true, true},
      {"there before, blank", "\n", [] {}, true, true},
  };
  for (const Case& c : cases) {
    fs::remove_all(codex().parent_path());
    if (c.before) write(codex(), *c.before);
    ASSERT_TRUE(install(Agent::Codex, home, kProgram)) << c.name;
    c.meanwhile();
    EXPECT_EQ(uninstall(Agent::Codex, home), true) << c.name;
    EXPECT_EQ(fs::exists(codex()), c.file_stays) << c.name;
    EXPECT_EQ(fs::exists(codex().parent_path()), c.folder_stays) << c.name;
    if (c.file_stays) {
      EXPECT_FALSE(is_installed(Agent::Codex, home)) << c.name;
    }
    EXPECT_EQ(uninstall(Agent::Codex, home), false) << c.name;
  }

  // A linked file is the user's, whatever it holds.
  fs::remove_all(codex().parent_path());
  fs::create_directories(home / "dotfiles");
  ASSERT_TRUE(install(Agent::Codex, home, kProgram));
  fs::rename(codex(), home / "dotfiles" / "hooks.json");
  fs::create_symlink(home / "dotfiles" / "hooks.json", codex());
  EXPECT_EQ(uninstall(Agent::Codex, home), true);
  EXPECT_TRUE(fs::is_symlink(codex()));
  EXPECT_EQ(read(codex()), "{}\n");
}

// A backup is the user's file as it was before the first install, never a
// file holding our hooks: installing again (the application does at every
// start) adds none, and removing the hooks takes away what is ours, an
// earlier release's backup of our own file included, and keeps the user's.
TEST_F(Installer, BackupHoldsOnlyTheUsersFile) {
  // A file holding nothing but our hooks, with an older program path.
  const std::string ours = json::Value{{"hooks", {{"Stop", json::Value::array({group_of("'/old/veshagent-hook' codex")})}}}}.dump();
  // The user's "model" key beside an entry running fendle-hook, which counts as ours.
  const std::string ours_and_model =
      json::Value{{"model", "m"}, {"hooks", {{"Stop", json::Value::array({group_of("'/old/fendle-hook' codex")})}}}}.dump();
  const std::string user = R"({"model": "m"})";
  struct Case {
    const char* name;
    std::optional<std::string> file, backup;  // before; none: absent
    std::vector<std::string_view> steps;      // "install" or "uninstall", in order
    std::optional<std::string> backup_after;  // none: absent
    bool file_stays, folder_stays;
  };
  // What the table shows: a file that already holds our hooks gets no backup; a backup holding
  // only our hooks is deleted by uninstall and replaced by the user's file on install; a backup
  // that is not JSON is kept. After "install, uninstall, install" with no file at the start, the
  // file and folder remain, because the last install created them again.
  const Case cases[] = {
      {"no file: installed twice then removed", std::nullopt, std::nullopt, {"install", "install", "uninstall"},
       std::nullopt, false, false},
      {"no file: installed, removed, installed", std::nullopt, std::nullopt, {"install", "uninstall", "install"},
       std::nullopt, true, true},
      {"the user's file: installed twice then removed", user, std::nullopt, {"install", "install", "uninstall"}, user,
       true, true},
      {"the user's empty object", "{}", std::nullopt, {"install", "install", "uninstall"}, "{}", true, true},
      {"a file holding our hooks already", ours, std::nullopt, {"install"}, std::nullopt, true, true},
      {"a file holding our hooks beside the user's key", ours_and_model, std::nullopt, {"install", "install"},
       std::nullopt, true, true},
      {"an earlier release's backup of our file", ours, ours, {"install", "uninstall"}, std::nullopt, false, false},
      {"an earlier release's backup, the user's key kept", ours_and_model, ours, {"uninstall"}, std::nullopt, true,
       true},
      {"an earlier release's backup, hooks removed already", "{}\n", ours, {"uninstall"}, std::nullopt, false, false},
      {"an earlier release's backup gives way to the user's file", user, ours, {"install"}, user, true, true},
      {"a backup that is not JSON is the user's", ours, "not json", {"uninstall"}, "not json", true, true},
  };
  for (Agent agent : {Agent::ClaudeCode, Agent::Codex}) {
    const fs::path path = config_path(agent, home);
    for (const Case& c : cases) {
      const std::string shown = std::string(wire_name(agent)) + ": " + c.name;
      fs::remove_all(path.parent_path());
      if (c.file) write(path, *c.file);
      if (c.backup) write(backup_path(path), *c.backup);
      for (std::string_view step : c.steps) {
        if (step == "install")
          ASSERT_TRUE(install(agent, home, kProgram)) << shown;
        else
          ASSERT_TRUE(uninstall(agent, home)) << shown;
      }
      EXPECT_EQ(fs::exists(path), c.file_stays) << shown;
      EXPECT_EQ(fs::exists(path.parent_path()), c.folder_stays) << shown;
      const fs::path backup = backup_path(path);
      EXPECT_EQ(fs::exists(backup) ? std::optional(read(backup)) : std::nullopt, c.backup_after) << shown;
      if (c.file_stays) {
        // A file that stays counts as installed only when the last step was an install.
        EXPECT_EQ(is_installed(agent, home), c.steps.back() == "install") << shown;
      }
    }
  }

  // What the user had stays in the file, without our hooks.
  fs::remove_all(codex().parent_path());
  write(codex(), ours_and_model);
  write(backup_path(codex()), ours);
  ASSERT_EQ(uninstall(Agent::Codex, home), true);
  // Uninstall leaves just the user's key, with our hooks gone, and deletes the backup that held
  // only our hooks.
  EXPECT_EQ(parsed(codex()), json::parse(user).value());
  EXPECT_EQ(folder_of(codex()), std::vector<std::string>{"hooks.json"});
}

TEST_F(Installer, UninstallRemovesOwnEntriesWithoutTheStopMarker) {
  // Each of these entries still runs the hook, whatever "Stop" holds.
  const json::Value foreign = group_of("lint.sh");
  const json::Value own = group_of("'/x/veshagent-hook' codex");
  // Stop is tried absent, null, as an object whose hooks is a string, and as a list holding only a
  // foreign group.
  const std::optional<json::Value> stops[] = {std::nullopt, json::Value(nullptr), json::Value{{"hooks", "x"}},
                                              json::Value::array({foreign})};
  for (const auto& stop : stops) {
    json::Value top = {{"hooks",
                        {{"PreToolUse", json::Value::array({own, foreign})}, {"PermissionRequest", json::Value::array({own})}}},
                       {"model", "m"}};
    if (stop) top["hooks"]["Stop"] = *stop;
    write(codex(), top.dump());
    const std::string shown = stop ? stop->dump() : "no Stop";
    EXPECT_EQ(uninstall(Agent::Codex, home), true) << shown;
    // PermissionRequest held only our group, so the list is removed; PreToolUse keeps the foreign
    // group; Stop comes back exactly as it was given.
    json::Value expected = {{"hooks", {{"PreToolUse", json::Value::array({foreign})}}}, {"model", "m"}};
    if (stop) expected["hooks"]["Stop"] = *stop;
    EXPECT_EQ(parsed(codex()), expected) << shown;
    EXPECT_EQ(uninstall(Agent::Codex, home), false) << shown;
  }

  // Nothing of ours: the file keeps every byte.
  std::string text = json::Value{{"hooks", {{"Stop", json::Value::array({foreign})}, {"Notification", json::Value::array()}}}}.dump();
  write(codex(), text);
  EXPECT_EQ(uninstall(Agent::Codex, home), false);
  EXPECT_EQ(read(codex()), text);

  // With no file at all, uninstall reports nothing removed and creates no folder.
  EXPECT_EQ(uninstall(Agent::ClaudeCode, home), false);  // no file at all
  EXPECT_FALSE(fs::exists(claude().parent_path()));
}

TEST_F(Installer, InstallRefusesAnEventThatIsNotAnArrayAndNamesIt) {
  // Installing around such a value would leave the hooks half there while
  // reporting success; the user's value is never replaced, null included.
  const json::Value own = group_of("'/x/veshagent-hook' codex");
  struct Case {
    Agent agent;
    json::Value hooks;
    std::string message;
  } cases[] = {
      {Agent::Codex, {{"UserPromptSubmit", json::Value::array({own})}, {"Stop", nullptr}},
       R"("hooks"."Stop" is not an array; leaving the file unchanged)"},
      {Agent::ClaudeCode, {{"PreToolUse", "x"}}, R"("hooks"."PreToolUse" is not an array; leaving the file unchanged)"},
      {Agent::ClaudeCode, {{"StopFailure", 3}, {"SessionStart", json::Value::object()}},
       R"("hooks"."SessionStart" and "hooks"."StopFailure" are not arrays; leaving the file unchanged)"},
      {Agent::Codex, {{"Stop", nullptr}, {"UserPromptSubmit", false}, {"PermissionRequest", nullptr}},
       R"("hooks"."UserPromptSubmit", "hooks"."PermissionRequest" and "hooks"."Stop" are not arrays; leaving the file unchanged)"},
  };
  for (const auto& c : cases) {
    fs::remove_all(home / ".claude");
    fs::remove_all(home / ".codex");
    fs::path p = config_path(c.agent, home);
    std::string text = json::Value{{"hooks", c.hooks}}.dump();
    write(p, text);
    auto installed = install(c.agent, home, kProgram);
    ASSERT_FALSE(installed) << c.message;
    EXPECT_EQ(installed.error().message, c.message);
    EXPECT_EQ(installed.error().kind, std::errc::invalid_argument);
    // On refusal the file keeps every byte, and the folder gains neither a backup nor a temporary
    // file.
    EXPECT_EQ(read(p), text);
    EXPECT_EQ(folder_of(p), std::vector<std::string>{p.filename().string()});
    EXPECT_FALSE(is_installed(c.agent, home));
  }

  // Values that are not arrays under events the agent does not use stay as they are.
  write(claude(), R"({"hooks": {"Notification": null, "Custom": "x"}})");
  ASSERT_TRUE(install(Agent::ClaudeCode, home, kProgram));
  json::Value hooks = parsed(claude())["hooks"];
  EXPECT_EQ(hooks["Notification"], nullptr);
  EXPECT_EQ(hooks["Custom"], "x");
  EXPECT_TRUE(is_installed(Agent::ClaudeCode, home));
  // Odd values under events this agent does not use do not make the install count as outdated.
  EXPECT_FALSE(needs_upgrade(Agent::ClaudeCode, home));
}

TEST_F(Installer, RefusesFilesThatAreNotOneJsonObject) {
  // Truncated JSON, an array, null, a bare string, two objects and trailing text are all refused
  // before any write.
  for (std::string_view text : {"{\"a\": ", "[]", "null", "\"hooks\"", "{} {}", "{\"a\":1} x"}) {
    write(claude(), text);
    std::string expected = claude().string() + " is not a JSON object; leaving it unchanged";
    auto installed = install(Agent::ClaudeCode, home, kProgram);
    ASSERT_FALSE(installed) << text;
    EXPECT_EQ(installed.error().message, expected);
    EXPECT_EQ(installed.error().kind, std::errc::invalid_argument);
    // Uninstall refuses with the same message rather than treating the file as holding nothing of
    // ours.
    auto removed = uninstall(Agent::ClaudeCode, home);
    ASSERT_FALSE(removed) << text;
    EXPECT_EQ(removed.error().message, expected);
    EXPECT_EQ(read(claude()), text);
    EXPECT_FALSE(fs::exists(backup_path(claude())));
    EXPECT_FALSE(is_installed(Agent::ClaudeCode, home));
    EXPECT_FALSE(needs_upgrade(Agent::ClaudeCode, home));
    // Every query treats a file it cannot use as having no hooks installed.
    EXPECT_EQ(installed_hook_command(Agent::ClaudeCode, home), std::nullopt);
  }
}

TEST_F(Installer, RefusesHooksThatAreNotAnObject) {
  // A hooks value that is an array, a string or null makes install fail and makes uninstall report
  // nothing removed; neither writes the file or a backup.
  for (std::string_view text : {R"({"hooks": []})", R"({"hooks": "x", "a": 1})", R"({"hooks": null})"}) {
    write(codex(), text);
    auto installed = install(Agent::Codex, home, kProgram);
    ASSERT_FALSE(installed) << text;
    EXPECT_EQ(installed.error().message, "\"hooks\" is not an object; leaving it unchanged");
    EXPECT_EQ(uninstall(Agent::Codex, home), false);
    EXPECT_EQ(read(codex()), text);
    EXPECT_FALSE(fs::exists(backup_path(codex())));
  }
}

TEST_F(Installer, RefusesUnreadableContentWithoutTouchingIt) {
  // 0xFF is not valid UTF-8, so the file is refused with illegal_byte_sequence and left as it was.
  write(claude(), "{\"a\": \"\xFF\"}");
  auto invalid = install(Agent::ClaudeCode, home, kProgram);
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error().kind, std::errc::illegal_byte_sequence);
  EXPECT_EQ(read(claude()), "{\"a\": \"\xFF\"}");

  fs::remove(claude());
  // A folder where the config file should be also makes install fail.
  fs::create_directory(claude());
  EXPECT_FALSE(install(Agent::ClaudeCode, home, kProgram));
  fs::remove(claude());

  // A FIFO in the file's place must not block the caller.
  ASSERT_EQ(::mkfifo(claude().c_str(), 0600), 0);
  auto fifo = std::async(std::launch::async, [&] { return install(Agent::ClaudeCode, home, kProgram); });
  // The install runs on another thread, and wait_for allows it at most five seconds to finish.
  ASSERT_EQ(fifo.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  auto refused = fifo.get();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, claude().string() + " is not a regular file; leaving it unchanged");
  EXPECT_FALSE(is_installed(Agent::ClaudeCode, home));
  fs::remove(claude());

  write(claude(), "");
  // 16u << 20 is 16,777,216 bytes, so the file is one byte over that size; resize_file grows it
  // without the test writing that data.
  fs::resize_file(claude(), (16u << 20) + 1);
  auto huge = install(Agent::ClaudeCode, home, kProgram);
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error().kind, std::errc::file_too_large);
  // The oversized file keeps its size and gets no backup.
  EXPECT_EQ(fs::file_size(claude()), (16u << 20) + 1);
  EXPECT_FALSE(fs::exists(backup_path(claude())));

  // Home is a file: the platform's own message comes back.
  fs::remove_all(home / ".codex");
  // A plain file named .codex stands where the folder must go.
  write(home / ".codex", "x");
  auto not_dir = install(Agent::Codex, home, kProgram);
  ASSERT_FALSE(not_dir);
  // The error message is the platform's text for ENOTDIR, passed through unchanged.
  EXPECT_EQ(not_dir.error().message, std::system_category().message(ENOTDIR));
}

TEST_F(Installer, BlankFileCountsAsEmptyAndIsBackedUpAsIs) {
  // Spaces, tabs, newlines and U+00A0 together count as an empty file: install proceeds and backs
  // up the exact original bytes.
  write(codex(), " \n\t\u00A0\n");
  ASSERT_TRUE(install(Agent::Codex, home, kProgram));
  EXPECT_EQ(read(backup_path(codex())), " \n\t\u00A0\n");
  // The new file holds only the hooks key; nothing from the whitespace remains.
  EXPECT_EQ(keys(parsed(codex())), std::vector<std::string>{"hooks"});
}

TEST_F(Installer, NeedsUpgradeWhenAnEventOrTheWaitingPermissionHookIsMissing) {
  using Edit = std::function<void(json::Value& hooks)>;
  // The table shows needs_upgrade is true when an expected event is missing, is not an array,
  // holds only foreign groups, or when PermissionRequest is async instead of waiting; a different
  // program path or timeout, or an extra foreign event, does not trigger it.
  struct Case {
    const char* name;
    Agent agent;
    Edit edit;
    bool upgrade;
  } cases[] = {
      {"fresh", Agent::ClaudeCode, [](json::Value&) {}, false},
      {"fresh codex", Agent::Codex, [](json::Value&) {}, false},
      {"async permission", Agent::ClaudeCode,
       [](json::Value& h) {
         json::Value& e = h["PermissionRequest"][0]["hooks"][0];
         e.erase("timeout");
         e["async"] = true;
       },
       true},
      {"no StopFailure", Agent::ClaudeCode, [](json::Value& h) { h.erase("StopFailure"); }, true},
      {"event not an array", Agent::Codex, [](json::Value& h) { h["PreToolUse"] = "x"; }, true},
      {"foreign entry only", Agent::Codex,
       [](json::Value& h) { h["UserPromptSubmit"] = json::Value::array({{{"hooks", json::Value::array({{{"command", "x"}}})}}}); },
       true},
      {"other path and time-out", Agent::Codex,
       [](json::Value& h) {
         json::Value& e = h["Stop"][0]["hooks"][0];
         e["command"] = "'/elsewhere/veshagent-hook' codex";
         e["timeout"] = 30;
       },
       false},
      {"extra foreign event", Agent::ClaudeCode, [](json::Value& h) { h["Notification"] = json::Value::array(); }, false},
      {"not installed", Agent::ClaudeCode, [](json::Value& h) { h.erase("Stop"); }, false},
  };
  for (const auto& c : cases) {
    fs::remove_all(home / ".claude");
    fs::remove_all(home / ".codex");
    // Before any install there is no file, and needs_upgrade is false.
    EXPECT_FALSE(needs_upgrade(c.agent, home)) << c.name;
    ASSERT_TRUE(install(c.agent, home, kProgram));
    fs::path p = config_path(c.agent, home);
    json::Value top = parsed(p);
    c.edit(top["hooks"]);
    // The edited hooks are saved back so that needs_upgrade reads them from disk.
    ASSERT_TRUE(save(p, top));
    EXPECT_EQ(needs_upgrade(c.agent, home), c.upgrade) << c.name;
  }
}

TEST_F(Installer, InstalledCommandIsFirstOwnEntryUnderStop) {
  EXPECT_EQ(installed_hook_command(Agent::ClaudeCode, home), std::nullopt);
  // The lookup skips a group with no hooks, one whose hooks is a string, and one whose command
  // only mentions the program, and returns the first own entry under Stop even though a newer path
  // follows it.
  json::Value stop = json::Value::array({{{"matcher", "x"}}, {{"hooks", "none"}}, group_of("echo veshagent-hook"),
                                         group_of("/old/fendle-hook claude"), group_of("'/new/veshagent-hook' claude-code")});
  write(claude(), json::Value{{"hooks", {{"PreToolUse", json::Value::array({group_of("/pre/veshagent-hook claude")})},
                                         {"Stop", stop}}}}
                      .dump());
  // The PreToolUse entry is never considered; only Stop is searched, and the raw command string
  // comes back.
  EXPECT_EQ(installed_hook_command(Agent::ClaudeCode, home), "/old/fendle-hook claude");
  // With Stop not an array, no command is found.
  write(claude(), json::Value{{"hooks", {{"Stop", {{"hooks", "x"}}}}}}.dump());
  EXPECT_EQ(installed_hook_command(Agent::ClaudeCode, home), std::nullopt);
}

TEST_F(Installer, SymlinkedSettingsStayLinked) {
  fs::path real = home / "dotfiles" / "claude.json";
  write(real, R"({"model": "x"})");
  fs::create_directories(claude().parent_path());
  // A relative link, resolved against the link's own folder, pointing into dotfiles.
  fs::create_symlink("../dotfiles/claude.json", claude());

  ASSERT_TRUE(install(Agent::ClaudeCode, home, kProgram));
  EXPECT_TRUE(fs::is_symlink(claude()));
  // Install writes through the link to the real file and appends hooks after the user's key; the
  // link itself stays a link.
  EXPECT_EQ(keys(parsed(real)), (std::vector<std::string>{"model", "hooks"}));
  // The backup is a regular file holding the target's bytes, not a second link.
  EXPECT_FALSE(fs::is_symlink(backup_path(claude())));
  EXPECT_EQ(read(backup_path(claude())), R"({"model": "x"})");
  // No temporary file is left beside the real file either.
  EXPECT_EQ(folder_of(real), std::vector<std::string>{"claude.json"});

  ASSERT_EQ(uninstall(Agent::ClaudeCode, home), true);
  EXPECT_TRUE(fs::is_symlink(claude()));
  // Uninstall restores the target's exact original text and keeps the link.
  EXPECT_EQ(read(real), R"({"model": "x"})");
}

TEST_F(Installer, RewriteKeepsPermissionsAndNewFilesFollowUmask) {
  // Owner read and write plus group read, octal 0640.
  constexpr auto kShared = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  write(codex(), "{}");
  fs::permissions(codex(), kShared);
  ASSERT_TRUE(install(Agent::Codex, home, kProgram));
  EXPECT_EQ(fs::status(codex()).permissions(), kShared);
  // Both the rewritten file and its backup keep the mode the user set.
  EXPECT_EQ(fs::status(backup_path(codex())).permissions(), kShared);

  mode_t previous = ::umask(027);
  auto created = install(Agent::ClaudeCode, home, kProgram);
  ::umask(previous);
  ASSERT_TRUE(created);
  struct stat st {};
  ASSERT_EQ(::stat(claude().c_str(), &st), 0);
  // umask 027 clears group write and every bit for others; 0640 shows the new file's mode went
  // through that mask.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(Installer, FailedSaveLeavesTargetAndNoTemporaryFile) {
  // Renaming a file over a non-empty folder fails after the temporary file is written.
  fs::path target = home / "conf" / "hooks.json";
  // The target is a non-empty folder, so the final rename over it fails.
  fs::create_directories(target / "inside");
  auto saved = save(target, json::Value::object());
  ASSERT_FALSE(saved);
  // The message is the system text for the error code that came back.
  EXPECT_EQ(saved.error().message, std::system_category().message(saved.error().kind.value()));
  EXPECT_TRUE(fs::is_directory(target / "inside"));
  // The folder is intact and its parent holds no temporary file, so a failed save cleans up after
  // itself.
  EXPECT_EQ(folder_of(target), std::vector<std::string>{"hooks.json"});
}

}  // namespace
}  // namespace vesh::installer
