// Which responses count, kept from one scan to the next.
#include "core/usage/detail.h"
#include "tests/support/usage_fixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace vesh::usage {
namespace {

using testing::usage_fixture::kHour;
using testing::usage_fixture::utc_ms;

// The scan keeps which responses count from one scan to the next; whatever
// the files did in between, the report is the one a fresh count gives.
TEST(CountedFiles, CountsKeptBetweenScansMatchAFreshCount) {
  const std::int64_t now = utc_ms(2025, 3, 14, 12);
  // A Claude Code file whose responses have these ids, a token each.
  auto keyed = [&](std::string id, std::vector<std::uint64_t> ids) {
    FileSummary f;
    f.id = std::move(id);
    for (std::uint64_t k : ids) {
      f.msgs.push_back({{1, 0, 0, 0}, now - kHour + static_cast<std::int64_t>(k), 0});
      f.tokens.input += 1;
    }
    f.messages = static_cast<std::uint32_t>(f.msgs.size());
    f.started_ms = f.msgs.empty() ? 0 : f.msgs.front().ts_ms;
    f.last_ms = f.msgs.empty() ? 0 : f.msgs.back().ts_ms;
    for (std::size_t i = 0; i < ids.size(); ++i)
      f.response_keys.push_back({ids[i], ids[i] * 7, static_cast<std::uint32_t>(i), true});
    return std::make_shared<const FileSummary>(std::move(f));
  };
  using List = std::vector<std::shared_ptr<const FileSummary>>;
  auto a = keyed("a", {1, 2}), b = keyed("b", {1, 3}), c = keyed("c", {4});
  const struct Step {
    const char* what;
    List files;
    std::uint64_t tokens;  // counted today
  } steps[] = {
      {"b repeats a's first response", {a, b, c}, 4},
      {"nothing changed", {a, b, c}, 4},
      {"b, which repeats, grew", {a, keyed("b", {1, 3, 5}), c}, 5},
      {"a grew", {keyed("a", {1, 2, 6}), keyed("b", {1, 3, 5}), c}, 6},
      {"a grew by a response b has", {keyed("a", {1, 2, 6, 3}), keyed("b", {1, 3, 5}), c}, 6},
      {"b and c grew by the same response", {keyed("a", {1, 2, 6, 3}), keyed("b", {1, 3, 5, 7}), keyed("c", {4, 7})}, 7},
      {"c grew by a response of a", {keyed("a", {1, 2, 6, 3}), keyed("b", {1, 3, 5, 7}), keyed("c", {4, 7, 2})}, 7},
      {"b went", {keyed("a", {1, 2, 6, 3}), keyed("c", {4, 7, 2})}, 6},
      {"d came", {keyed("a", {1, 2, 6, 3}), keyed("c", {4, 7, 2}), keyed("d", {8, 1})}, 7},
      {"all went", {}, 0},
  };
  detail::CountedFiles kept;
  detail::ReportBuffers buffers;
  for (const Step& step : steps) {
    const List& files = step.files;
    detail::CountedFiles fresh;
    detail::ReportBuffers fresh_buffers;
    const UsageReport want = detail::report_of(fresh.of(files), {.now_ms = now}, fresh_buffers);
    const UsageReport got = detail::report_of(kept.of(files), {.now_ms = now}, buffers);
    EXPECT_EQ(got, want) << step.what;
    EXPECT_EQ(got.days.back().claude_tokens, step.tokens) << step.what;
  }
}

}  // namespace
}  // namespace vesh::usage
