/*
 * Tests the pure decisions of bus_room against a fixed time point. paced_after moves a
 * connection's pacing deadline on by the bytes it read, capped at a second ahead.
 * when_connections_run_out says whether a connection stays, gives way, or is shut first when
 * connection slots run out. when_bytes_run_out picks which lagging lines to cut when the buffer
 * would exceed its bound. Every case uses the pace kPace.
 */
#include "core/hooks/bus_room.h"

#include <gtest/gtest.h>

namespace vesh::bus::room {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kPace = 1 << 20;  // a megabyte a second: a kilobyte a millisecond, about
// An hour past the clock's epoch, so times such as now - 1h stay representable.
const Clock::time_point now = Clock::time_point{} + 1h;

// The deadline starts from the later of the old deadline and now, then adds read / pace seconds,
// capped at now + 1s. For example, 200ms ahead plus kPace/4 (250ms) gives 450ms; 5s behind
// restarts at now and gives 250ms; 900ms ahead plus a full second caps at 1s.
TEST(BusRoom, PaceGrowsWithTheBytesAndABurstCountsForASecondAtMost) {
  struct Case {
    std::string_view name;
    std::optional<Clock::duration> paced_before;  // relative to now; none for a line's first read
    std::size_t read;
    Clock::duration paced_after;
  } cases[] = {
      {"first read of half the pace", std::nullopt, kPace / 2, 500ms},
      {"a burst of ten seconds' bytes", std::nullopt, 10 * kPace, 1s},
      {"on from where it stood ahead", 200ms, kPace / 4, 450ms},
      {"a line that fell behind starts again from now", -5s, kPace / 4, 250ms},
      {"ahead already: still a second at most", 900ms, kPace, 1s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<Clock::time_point> before;
    if (c.paced_before) before = now + *c.paced_before;
    EXPECT_EQ(paced_after(before, now, c.read, kPace), now + c.paced_after);
  }
}

// Each reason a connection keeps its place when the connections run out, and
// the two ways it gives way.
TEST(BusRoom, WhoGivesWayWhenTheConnectionsRunOut) {
  // A connection stays if it has unread bytes, may hold a request, or sits inside a line whose
  // deadline is still ahead. Unread bytes offset a lag at the pace rate: kPace/10 is about 100ms,
  // which covers a 10ms lag but not a 500ms one. Silent with nothing unread means ShutFirst.
  struct Case {
    std::string_view name;
    Candidate candidate;
    Verdict verdict;
  } cases[] = {
      {"silent, nothing come: shut, then looked at again", {.paced_until = now - 1h}, Verdict::ShutFirst},
      {"silent, but a line came and waits to be read", {.paced_until = now - 1h, .unread = 1}, Verdict::Stays},
      {"its lines wait for the handler, or its request for its answer",
       {.may_hold_request = true, .paced_until = now - 1h},
       Verdict::Stays},
      {"a request under way behind its pace still may hold a request",
       {.may_hold_request = true, .line_bytes = 100, .paced_until = now - 1h},
       Verdict::Stays},
      {"inside a line that keeps its pace", {.line_bytes = 100, .paced_until = now + 10ms}, Verdict::Stays},
      {"inside a line that lags", {.line_bytes = 100, .paced_until = now - 10ms}, Verdict::GivesWay},
      {"lagging only by bytes that wait for us to read them",
       {.line_bytes = 100, .paced_until = now - 10ms, .unread = kPace / 10},
       Verdict::Stays},
      {"lagging further than its unread bytes make up for",
       {.line_bytes = 100, .paced_until = now - 500ms, .unread = kPace / 10},
       Verdict::GivesWay},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(when_connections_run_out(c.candidate, now, kPace), c.verdict);
  }
}

TEST(BusRoom, WhichLinesAreCutWhenTheBytesRunOut) {
  constexpr std::size_t kBound = 1000;
  // A line with pending bytes whose deadline passed a second ago, the only kind eligible to be
  // cut.
  const auto lagging = [](int id, std::size_t bytes) {
    return Candidate{.id = id, .line_bytes = bytes, .paced_until = now - 1s};
  };
  struct Case {
    std::string_view name;
    std::vector<Candidate> lines;
    std::size_t buffered, needed;
    // nullopt means no cut set works; an empty vector means nothing needs cutting.
    std::optional<std::vector<int>> cut;
  } cases[] = {
      {"it fits: nobody is cut", {lagging(1, 300)}, 600, 400, std::vector<int>{}},
      {"the largest lagging line first, and no more than needed",
       {lagging(1, 200), lagging(2, 500), lagging(3, 300)},
       1000,
       400,
       std::vector<int>{2}},
      {"several when one is not enough", {lagging(1, 200), lagging(2, 150), lagging(3, 100)}, 1000, 300,
       std::vector<int>{1, 2}},
      {"none when cutting every one would not be enough", {lagging(1, 200), lagging(2, 100)}, 1000, 400,
       std::nullopt},
      {"a line at its pace is not cut",
       {lagging(1, 100), {.id = 2, .line_bytes = 800, .paced_until = now + 1ms}},
       1000,
       400,
       std::nullopt},
      {"nor one that may hold a request",
       {lagging(1, 100), {.id = 2, .may_hold_request = true, .line_bytes = 800, .paced_until = now - 1s}},
       1000,
       400,
       std::nullopt},
      {"a line lagging only by bytes waiting to be read is not cut",
       {lagging(1, 100), {.id = 2, .line_bytes = 800, .paced_until = now - 1ms, .unread = kPace}},
       1000,
       400,
       std::nullopt},
      {"more than the bound never fits", {lagging(1, 900)}, 900, kBound + 1, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(when_bytes_run_out(c.lines, c.buffered, c.needed, kBound, now, kPace), c.cut);
  }
}

}  // namespace
}  // namespace vesh::bus::room
