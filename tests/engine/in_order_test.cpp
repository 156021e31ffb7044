/*
 * Checks InOrder<int>, which hands out increasing numbers with number() and passes posted values
 * to its callback in number order. A value posted after a higher-numbered one has been delivered
 * is dropped. Values posted from inside the callback are delivered after the current one, and a
 * throwing callback does not block later posts.
 */
#include "engine/in_order.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace vesh {
namespace {

TEST(InOrder, NeverDeliversAValueOlderThanOneDelivered) {
  std::vector<int> got;
  InOrder<int> out([&](int v) { got.push_back(v); });
  auto first = out.number(), second = out.number(), third = out.number();
  EXPECT_LT(first, second);
  // "second" is delivered at once, without waiting for the lower "first"; that is why "first" is
  // dropped next.
  out.post(second, 2);
  out.post(first, 1);  // made earlier, posted late
  out.post(third, 3);
  EXPECT_EQ(got, (std::vector<int>{2, 3}));
}

// The callback re-enters post while it is delivering 1; both values wait until that delivery ends
// and then leave sorted by number, so 2 comes before 3 even though 3 was posted first.
TEST(InOrder, ValuesPostedDuringADeliveryFollowItInOrder) {
  std::vector<int> got;
  InOrder<int>* self = nullptr;
  std::uint64_t later = 0, latest = 0;
  InOrder<int> out([&](int v) {
    if (v == 1) {
      self->post(latest, 3);  // posted first, made last
      self->post(later, 2);
    }
    got.push_back(v);
  });
  self = &out;
  auto first = out.number();
  later = out.number();
  latest = out.number();
  out.post(first, 1);
  EXPECT_EQ(got, (std::vector<int>{1, 2, 3}));
}

// The exception reaches the caller of post, yet the next post is still delivered.
TEST(InOrder, ACallbackThatThrowsDoesNotStopLaterDeliveries) {
  std::vector<int> got;
  InOrder<int> out([&](int v) {
    if (v == 1) throw std::runtime_error("listener failed");
    got.push_back(v);
  });
  EXPECT_THROW(out.post(out.number(), 1), std::runtime_error);
  out.post(out.number(), 2);
  EXPECT_EQ(got, (std::vector<int>{2}));
}

}  // namespace
}  // namespace vesh
