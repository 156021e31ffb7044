// Random but repeatable material for the benchmark corpora: ids, uuids and
// text made of the kind of lines tool output and code hold.
#pragma once

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace vesh::bench {

// What tool output and code are made of: source, shell output with colour
// escapes, a little text outside ASCII.
inline const std::vector<std::string> kText = {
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
    "fn parse_line(line: &str) -> Result<Entry, Error> {",
    "    let mut parts = line.splitn(2, '=');",
    "def test_checkout_total(client, cart_factory):",
    "    assert response.json()[\"total\"] == \"42.00\"",
    "// TODO(léa): move the tax rules into the pricing service",
    "diff --git a/src/cart/Cart.tsx b/src/cart/Cart.tsx",
    "@@ -12,7 +12,9 @@ export function Cart({ items }: CartProps) {",
    "-  return <ul className=\"cart\">{items.map(renderItem)}</ul>;",
    "+  if (items.length === 0) return <EmptyCart />;",
    "npm warn deprecated inflight@1.0.6: This module is not supported, and leaks memory.",
    "Test Suites: 1 failed, 23 passed, 24 total",
    "SELECT id, total_cents FROM orders WHERE user_id = $1 ORDER BY created_at DESC LIMIT 50;",
};

// Every value comes from the one seeded `rng_`, so the same seed and the same order of calls give
// the same ids, uuids and text.
class Generator {
 public:
  explicit Generator(std::uint64_t seed) : rng_(seed) {}

  // Reduces a 64-bit draw modulo `n`, giving 0 to n-1; `n` must not be zero.
  std::size_t pick(std::size_t n) { return static_cast<std::size_t>(rng_() % n); }
  // Each call builds a fresh distribution, so `rng_` is the only state carried between calls.
  double uniform() { return std::uniform_real_distribution<double>(0, 1)(rng_); }
  double normal() { return std::normal_distribution<double>(0, 1)(rng_); }

  // Appends whole random lines, each with a newline, until the size reaches `bytes`. The result
  // can overshoot by up to one line, which the 128 spare bytes reserved cover. A request for 0
  // bytes returns an empty string.
  std::string text_of(std::size_t bytes) {
    std::string out;
    out.reserve(bytes + 128);
    while (out.size() < bytes) {
      out += kText[pick(kText.size())];
      out += '\n';
    }
    return out;
  }

  // Tool output: mostly a few kilobytes, one in ten between 10 and 80.
  std::string tool_output() { return text_of(pick(10) == 0 ? 10'000 + pick(70'000) : 1'500 + pick(2'000)); }

  std::string id(std::string_view prefix) {
    static const char digits[] = "0123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
    std::string out(prefix);
    // `sizeof digits - 1` leaves out the terminating NUL, so `pick` never lands on it; 24
    // characters follow the prefix.
    for (int i = 0; i < 24; ++i) out += digits[pick(sizeof digits - 1)];
    return out;
  }

  std::string uuid() {
    char buf[40];
    // The fixed 4 and a give the version-4 layout, 36 characters in all, which fits `buf` with its
    // NUL. The last group takes the low 48 bits of one draw, 12 hex digits.
    std::snprintf(buf, sizeof buf, "%08x-%04x-4%03x-a%03x-%012llx", next32(), next32() & 0xffff, next32() & 0xfff,
                  next32() & 0xfff, static_cast<unsigned long long>(rng_() & 0xffffffffffffULL));
    return buf;
  }

 protected:
  // Keeps the low 32 bits of a 64-bit draw.
  unsigned next32() { return static_cast<unsigned>(rng_()); }
  std::mt19937_64 rng_;
};

}  // namespace vesh::bench
