#include "bench/transcript_corpus.h"

#include "core/json.h"

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace vesh::bench {

namespace {

using json::Value;

// Source lines of the kind tool outputs are made of: code, shell output with
// colour escapes, and a little text outside ASCII.
const std::vector<std::string> kCode = {
    "import { useState, useEffect } from \"react\";",
    "export async function fetchCart(userId: string): Promise<Cart> {",
    "  const res = await fetch(`/api/cart/${userId}`, { credentials: \"include\" });",
    "  if (!res.ok) throw new Error(`cart request failed: ${res.status}`);",
    "\treturn (await res.json()) as Cart;",
    "}",
    "\x1b[32m✓\x1b[39m renders the empty cart (12 ms)",
    "\x1b[31m✕\x1b[39m applies the discount code \x1b[2m(48 ms)\x1b[22m",
    "    Expected: \"€42.00\"",
    "    Received: \"€40.00\"",
    "  const total = items.reduce((sum, item) => sum + item.price * item.quantity, 0);",
    "// TODO(léa): move the tax rules into the pricing service",
    "diff --git a/src/cart/Cart.tsx b/src/cart/Cart.tsx",
    "@@ -12,7 +12,9 @@ export function Cart({ items }: CartProps) {",
    "-  return <ul className=\"cart\">{items.map(renderItem)}</ul>;",
    "+  if (items.length === 0) return <EmptyCart />;",
    "npm warn deprecated inflight@1.0.6: This module is not supported, and leaks memory.",
    "Test Suites: 1 failed, 23 passed, 24 total",
};

const std::vector<std::string> kTools = {"Bash", "Read", "Edit", "Grep", "Write", "Glob", "TodoWrite", "MultiEdit"};

class Generator {
 public:
  explicit Generator(std::uint64_t seed) : rng_(seed) {}

  std::string text_of(std::size_t bytes) {
    std::string out;
    while (out.size() < bytes) {
      out += kCode[pick(kCode.size())];
      out += '\n';
    }
    return out;
  }

  std::string id(std::string_view prefix) {
    static const char digits[] = "0123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
    std::string out(prefix);
    for (int i = 0; i < 24; ++i) out += digits[pick(sizeof digits - 1)];
    return out;
  }

  std::string uuid() {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%08x-%04x-4%03x-a%03x-%012llx", next32(), next32() & 0xffff, next32() & 0xfff,
                  next32() & 0xfff, static_cast<unsigned long long>(rng_() & 0xffffffffffffULL));
    return buf;
  }

  // The envelope Claude Code puts around every message.
  Value envelope(std::string_view type) {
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
    v["toolUseResult"] = {{"stdout", large ? std::string() : output}, {"stderr", ""}, {"interrupted", false},
                          {"isImage", false}};
    return json::dump(v);
  }

  std::size_t pick(std::size_t n) { return static_cast<std::size_t>(rng_() % n); }

 private:
  unsigned next32() { return static_cast<unsigned>(rng_()); }

  std::mt19937_64 rng_;
  Value parent_ = nullptr;
};

}  // namespace

CorpusStats write_transcript(const std::filesystem::path& path, std::uint64_t target_bytes) {
  Generator g(20250714);
  CorpusStats stats;
  std::ofstream out(path, std::ios::binary);
  auto put = [&](const std::string& line) {
    out << line << '\n';
    stats.bytes += line.size() + 1;
    ++stats.lines;
  };
  std::string tool_id, tool;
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
  put(g.assistant(tool_id, tool));
  return stats;
}

}  // namespace vesh::bench
