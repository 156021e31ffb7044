// Fixed token prices per agent and model family, in US dollars per million tokens.
#include "core/util/text.h"
#include "core/usage/detail.h"

namespace vesh::usage {

namespace detail {

namespace {
constexpr Prices kOpus{5.00, 25.00, 0.50, 6.25};
constexpr Prices kHaiku{1.00, 5.00, 0.10, 1.25};
constexpr Prices kClaudeDefault{3.00, 15.00, 0.30, 3.75};
constexpr Prices kNano{0.05, 0.40, 0.005, 0.05};
constexpr Prices kMini{0.25, 2.00, 0.025, 0.25};
constexpr Prices kCodexDefault{1.25, 10.00, 0.125, 1.25};

bool contains(const std::string& s, std::string_view word) { return s.find(word) != std::string::npos; }
// Multiplies before dividing by a million, e.g. 2,000,000 tokens at 3.00 gives 6,000,000 /
// 1,000,000 = 6.00 dollars.
double per_million(std::uint64_t count, double price) { return static_cast<double>(count) * price / 1'000'000; }
}  // namespace

// Matches on the lowercased name by substring, and "opus" is tested before "haiku", so a name
// holding both gets Opus prices; any name with neither, the empty name included, gets the default
// prices.
Prices claude_prices(std::string_view model) {
  std::string lower = text::to_lower(model);
  if (contains(lower, "opus")) return kOpus;
  if (contains(lower, "haiku")) return kHaiku;
  return kClaudeDefault;
}

// Same substring rule as claude_prices, with "nano" tested before "mini"; every other model name
// falls through to the default prices.
Prices codex_prices(std::string_view model) {
  std::string lower = text::to_lower(model);
  if (contains(lower, "nano")) return kNano;
  if (contains(lower, "mini")) return kMini;
  return kCodexDefault;
}

double claude_cost(const Prices& p, const Tokens& t) {
  return per_million(t.input, p.input) + per_million(t.output, p.output) + per_million(t.cache_read, p.cache_read) +
         per_million(t.cache_write, p.cache_write);
}

// Cache writes are charged at the input price here, so the cache_write price is never read: 1,000
// input plus 1,000 cache-write tokens at 1.25 cost 2,000 × 1.25 / 1,000,000 = 0.0025.
double codex_cost(const Prices& p, const Tokens& t) {
  // Added as floats: two counts near 2^64 must not wrap.
  double fresh = static_cast<double>(t.input) + static_cast<double>(t.cache_write);
  return fresh * p.input / 1'000'000 + per_million(t.output, p.output) + per_million(t.cache_read, p.cache_read);
}

}  // namespace detail

double claude_cost(std::string_view model, std::uint64_t input, std::uint64_t output, std::uint64_t cache_read,
                   std::uint64_t cache_write) {
  return detail::claude_cost(detail::claude_prices(model), {input, output, cache_read, cache_write});
}

double codex_cost(std::string_view model, std::uint64_t input, std::uint64_t output, std::uint64_t cache_read,
                  std::uint64_t cache_write) {
  return detail::codex_cost(detail::codex_prices(model), {input, output, cache_read, cache_write});
}

}  // namespace vesh::usage
