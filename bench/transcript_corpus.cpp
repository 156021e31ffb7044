/*
 * Writes a made-up Claude Code transcript, one JSON message per line, until it reaches a requested
 * size, and returns how many bytes, lines and turns it wrote. TranscriptWriter draws every random
 * choice from the Generator it extends, built here with a fixed seed. Each turn is a user prompt
 * followed by pairs of an assistant tool call and its tool result, joined by the tool id the call
 * hands back. Every line's parentUuid is the previous line's uuid, so the lines form one chain in
 * file order.
 */
#include "bench/transcript_corpus.h"

#include "bench/fake_text.h"

#include "core/util/json.h"

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace vesh::bench {

namespace {

using json::Value;


const std::vector<std::string> kTools = {"Bash", "Read", "Edit", "Grep", "Write", "Glob", "TodoWrite", "MultiEdit"};

class TranscriptWriter : public Generator {
 public:
  using Generator::Generator;

  // The envelope Claude Code puts around every message.
  Value envelope(std::string_view type) {
    // parent_ starts as null, so the first line's parentUuid is null; each later call points at
    // the uuid made just before it.
    std::string u = uuid();
    Value v = {{"parentUuid", parent_}, {"isSidechain", false}, {"userType", "external"},
               {"cwd", "/home/dev/projects/shop-web"}, {"sessionId", "0b5d7c1e-8a4f-4e2b-9c3d-6f1a2b3c4d5e"},
               {"version", "1.0.51"}, {"gitBranch", "feature/cart-discounts"}, {"type", type}};
    v["uuid"] = u;
    v["timestamp"] = "2025-07-14T09:" + std::to_string(10 + pick(50)) + ":" + std::to_string(10 + pick(50)) + ".123Z";
    parent_ = u;
    return v;
  }

  std::string prompt() {
    Value v = envelope("user");
    v["message"] = {{"role", "user"},
                    {"content", "Please look at the cart page: the discount code is applied twice when the user "
                                "goes back from checkout. " +
                                    text_of(200 + pick(600))}};
    return json::dump(v);
  }

  std::string assistant(std::string& tool_id, std::string& tool) {
    Value v = envelope("assistant");
    // The chosen tool and its id are written back through the reference parameters, so the caller
    // can pass tool_id on to tool_result.
    tool = kTools[pick(kTools.size())];
    tool_id = id("toolu_01");
    Value input;
    if (tool == "Bash")
      input = {{"command", "npm test -- --testPathPattern=cart\nnpm run lint"}, {"description", "Run the cart tests"}};
    else if (tool == "Edit" || tool == "MultiEdit" || tool == "Write")
      input = {{"file_path", "/home/dev/projects/shop-web/src/cart/Cart" + std::to_string(pick(40)) + ".tsx"},
               {"old_string", text_of(300 + pick(600))},
               {"new_string", text_of(300 + pick(900))}};
    else
      input = {{"file_path", "/home/dev/projects/shop-web/src/cart/useCart.ts"}, {"pattern", "discount"}};
    Value content = Value::array();
    content.push_back({{"type", "text"}, {"text", "Let me check how the discount is applied. " + text_of(pick(800))}});
    content.push_back({{"type", "tool_use"}, {"id", tool_id}, {"name", tool}, {"input", std::move(input)}});
    v["message"] = {{"id", id("msg_01")},
                    {"type", "message"},
                    {"role", "assistant"},
                    {"model", "claude-sonnet-4-20250514"},
                    {"content", std::move(content)},
                    {"stop_reason", nullptr},
                    {"stop_sequence", nullptr},
                    {"usage",
                     {{"input_tokens", 4},
                      {"cache_creation_input_tokens", 1000 + pick(4000)},
                      {"cache_read_input_tokens", 20000 + pick(80000)},
                      {"output_tokens", 50 + pick(900)},
                      {"service_tier", "standard"}}}};
    v["requestId"] = id("req_011");
    return json::dump(v);
  }

  std::string tool_result(const std::string& tool_id, bool large) {
    Value v = envelope("user");
    std::string output = text_of(large ? 10'000 + pick(70'000) : 800 + pick(1500));
    bool error = pick(20) == 0;
    v["message"] = {{"role", "user"},
                    {"content",
                     Value::array({{{"tool_use_id", tool_id}, {"type", "tool_result"}, {"content", output},
                                    {"is_error", error}}})}};
    // For large results stdout stays empty, so their output appears only once in the line, in the
    // message content; small results carry it twice.
    v["toolUseResult"] = {{"stdout", large ? std::string() : output}, {"stderr", ""}, {"interrupted", false},
                          {"isImage", false}};
    return json::dump(v);
  }

 private:
  Value parent_ = nullptr;
};

}  // namespace

CorpusStats write_transcript(const std::filesystem::path& path, std::uint64_t target_bytes) {
  TranscriptWriter g(20250714);
  CorpusStats stats;
  std::ofstream out(path, std::ios::binary);
  auto put = [&](const std::string& line) {
    out << line << '\n';
    // The +1 counts the newline, so bytes matches what was written to the file.
    stats.bytes += line.size() + 1;
    ++stats.lines;
  };
  std::string tool_id, tool;
  // The size is checked only before each prompt and each call/result pair, so the file can run
  // past target_bytes by up to one pair, plus the fixed closing turn.
  while (stats.bytes < target_bytes) {
    put(g.prompt());
    ++stats.turns;
    std::size_t steps = 5 + g.pick(40);
    for (std::size_t i = 0; i < steps && stats.bytes < target_bytes; ++i) {
      put(g.assistant(tool_id, tool));
      put(g.tool_result(tool_id, g.pick(12) == 0));
    }
  }
  // The turn that just ended: short, as most are.
  put(g.prompt());
  ++stats.turns;
  for (int i = 0; i < 4; ++i) {
    put(g.assistant(tool_id, tool));
    put(g.tool_result(tool_id, false));
  }
  // This last assistant call gets no result, so the transcript ends on an open tool call.
  put(g.assistant(tool_id, tool));
  return stats;
}

}  // namespace vesh::bench
