// The usage report: days, heat map, month and forecast, sessions and limits,
// built afresh from the file summaries on every scan.
#include "core/usage/detail.h"

#include <algorithm>
#include <bitset>

namespace vesh::usage {

std::uint64_t Tokens::total() const {
  using detail::sat_add;
  return sat_add(sat_add(input, output), sat_add(cache_read, cache_write));
}

Tokens& Tokens::operator+=(const Tokens& o) {
  using detail::sat_add;
  input = sat_add(input, o.input);
  output = sat_add(output, o.output);
  cache_read = sat_add(cache_read, o.cache_read);
  cache_write = sat_add(cache_write, o.cache_write);
  return *this;
}

namespace detail {

namespace {

constexpr std::int64_t kDayMs = 86'400'000;
constexpr std::int64_t kHourMs = 3'600'000;

// A copy of `f` without the responses an earlier file already counted;
// `repeated` runs along its response keys.
FileSummary without_repeats(const FileSummary& f, const std::vector<bool>& repeated) {
  // One drop flag per entry, kept in two vectors: each key's index points into msgs when it is
  // timed and into untimed otherwise.
  std::vector<bool> drop_timed(f.msgs.size()), drop_untimed(f.untimed.size());
  for (std::size_t i = 0; i < f.response_keys.size(); ++i) {
    const ResponseKey& k = f.response_keys[i];
    if (repeated[i]) (k.timed ? drop_timed : drop_untimed)[k.index] = true;
  }

  // Only identity fields are copied; tokens, cost_usd and messages are summed again from the
  // entries that are kept.
  FileSummary out;
  out.id = f.id;
  out.agent = f.agent;
  out.project = f.project;
  out.cwd = f.cwd;
  out.title = f.title;
  out.model = f.model;
  out.branch = f.branch;
  out.started_ms = f.started_ms;
  out.last_ms = f.last_ms;
  out.transcript_path = f.transcript_path;
  out.codex_limits = f.codex_limits;

  // Maps an old position to its new one. A dropped entry keeps 0 here, but that value is never
  // read, because the key loop skips dropped entries first.
  std::vector<std::uint32_t> timed_index(f.msgs.size()), untimed_index(f.untimed.size());
  for (std::size_t i = 0; i < f.msgs.size(); ++i) {
    if (drop_timed[i]) continue;
    timed_index[i] = static_cast<std::uint32_t>(out.msgs.size());
    out.msgs.push_back(f.msgs[i]);
    out.tokens += f.msgs[i].tokens;
    out.cost_usd += f.msgs[i].cost;
  }
  for (std::size_t i = 0; i < f.untimed.size(); ++i) {
    if (drop_untimed[i]) continue;
    untimed_index[i] = static_cast<std::uint32_t>(out.untimed.size());
    out.untimed.push_back(f.untimed[i]);
    out.tokens += f.untimed[i].tokens;
    out.cost_usd += f.untimed[i].cost;
  }
  // Keys of kept entries are renumbered: with msgs a, b, c and b dropped, the key of c goes from
  // index 2 to 1.
  for (ResponseKey k : f.response_keys) {
    if ((k.timed ? drop_timed : drop_untimed)[k.index]) continue;
    k.index = (k.timed ? timed_index : untimed_index)[k.index];
    out.response_keys.push_back(k);
  }
  out.messages = static_cast<std::uint32_t>(std::min<std::size_t>(out.msgs.size(), UINT32_MAX));
  return out;
}

struct LocalTime {
  std::int64_t day;
  std::int64_t hour;
};

// Floors toward earlier days, so times before day 0 stay correct: t_ms = -1 with offset 0 gives
// day 0 and rem -1, which becomes day -1 at hour 23.
LocalTime local_time(std::int64_t t_ms, std::int32_t offset_secs) {
  std::int64_t local = sat_add(t_ms, static_cast<std::int64_t>(offset_secs) * 1000);
  std::int64_t day = local / kDayMs, rem = local % kDayMs;
  if (rem < 0) {
    --day;
    rem += kDayMs;
  }
  return {day, rem / kHourMs};
}

SessionUsage session_of(const FileSummary& f) {
  return {f.id,       f.agent,    f.project,  f.cwd,      f.title,   f.model,          f.branch,
          f.tokens,   f.cost_usd, f.messages, f.started_ms, f.last_ms, f.transcript_path};
}

// The keys of `now` begin with those of `before`.
bool grew_from(const FileSummary& before, const FileSummary& now) {
  const auto& a = before.response_keys;
  const auto& b = now.response_keys;
  return b.size() >= a.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](const ResponseKey& x, const ResponseKey& y) {
           return x.lo == y.lo && x.hi == y.hi;
         });
}

}  // namespace

// The span returned points into counted_ and stays valid only until the next call. Clearing files_
// on failure makes the next extend see a size mismatch and rebuild.
std::span<const FileSummary* const> CountedFiles::of(std::span<const std::shared_ptr<const FileSummary>> files) {
  try {
    if (!extend(files)) rebuild(files);
  } catch (...) {
    files_.clear();  // half updated: counted afresh next time
    throw;
  }
  return counted_;
}

bool CountedFiles::extend(std::span<const std::shared_ptr<const FileSummary>> files) {
  // Extending needs the same count of files, each either the same pointer or its old keys followed
  // by new ones; an empty list always goes to a rebuild.
  if (files.size() != files_.size() || files.empty()) return false;
  std::vector<std::size_t> changed;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (files[i] == files_[i]) continue;
    if (!grew_from(*files_[i], *files[i])) return false;
    changed.push_back(i);
  }
  // A new response that any file has already decides which file it counts
  // in: left to a whole rebuild, which starts the set afresh.
  for (std::size_t i : changed) {
    const auto& keys = files[i]->response_keys;
    // Only keys past the old end are inserted. Keys already added before a failed insert do no
    // harm, because the rebuild that follows makes seen_ afresh.
    for (std::size_t k = files_[i]->response_keys.size(); k < keys.size(); ++k)
      if (!seen_.insert(keys[k])) return false;
  }
  for (std::size_t i : changed) {
    files_[i] = files[i];
    // An empty repeated_ entry means the file had no repeats, so it is used as shared. Otherwise
    // its flags grow with false for the new keys, which were just found unseen, and its trimmed
    // copy is made again.
    if (repeated_[i].empty()) {
      counted_[i] = files[i].get();
    } else {
      repeated_[i].resize(files[i]->response_keys.size(), false);
      trimmed_[i] = std::make_unique<const FileSummary>(without_repeats(*files[i], repeated_[i]));
      counted_[i] = trimmed_[i].get();
    }
  }
  return true;
}

// Files are counted in list order, so a response found in several files stays in the first of them
// and is dropped from the later ones.
void CountedFiles::rebuild(std::span<const std::shared_ptr<const FileSummary>> files) {
  files_.assign(files.begin(), files.end());
  repeated_.assign(files.size(), {});
  trimmed_.clear();
  trimmed_.resize(files.size());
  counted_.resize(files.size());
  std::size_t keys = 0;
  for (const auto& f : files) keys += f->response_keys.size();
  // Sized so that no grow happens during this pass: 100 keys give 256 slots, the first power of
  // two from 16 with 256 × 3 ≥ 100 × 4.
  seen_ = KeySet(keys);
  // The set's slots are hit at random; asking for them a few keys ahead,
  // across files, keeps the waits for memory from adding up.
  constexpr std::size_t kAhead = 8;
  std::size_t ahead_file = 0, ahead_key = 0;
  // A second cursor over every key of every file; the kAhead calls before the loop put it 8 keys
  // ahead, and each insert then advances it by one.
  auto look_ahead = [&] {
    while (ahead_file < files.size() && ahead_key >= files[ahead_file]->response_keys.size()) ++ahead_file, ahead_key = 0;
    if (ahead_file < files.size()) seen_.prefetch(files[ahead_file]->response_keys[ahead_key++]);
  };
  for (std::size_t i = 0; i < kAhead; ++i) look_ahead();
  for (std::size_t f = 0; f < files.size(); ++f) {
    // Within one file the keys are distinct, so a key met again is an earlier file's.
    const auto& keys = files[f]->response_keys;
    std::vector<bool> repeated(keys.size(), false);
    bool any = false;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      look_ahead();
      if (!seen_.insert(keys[i])) repeated[i] = any = true;
    }
    counted_[f] = files[f].get();
    if (any) {
      trimmed_[f] = std::make_unique<const FileSummary>(without_repeats(*files[f], repeated));
      counted_[f] = trimmed_[f].get();
      repeated_[f] = std::move(repeated);
    }
  }
}

UsageReport report_of(std::span<const FileSummary* const> list, const ScanOptions& options, ReportBuffers& buffers) {
  UsageReport r;
  r.generated_ms = options.now_ms;
  // The day list ends today; with 30 report days, first_day is today − 29.
  const std::int64_t today = local_time(options.now_ms, options.utc_offset_secs).day;
  const std::int64_t first_day = today - static_cast<std::int64_t>(report_days) + 1;
  const std::int64_t heat_from = today - static_cast<std::int64_t>(heatmap_days) + 1;
  r.days.resize(report_days);
  for (std::size_t i = 0; i < report_days; ++i) r.days[i].day = format_day(first_day + static_cast<std::int64_t>(i));

  const CivilDate now_date = civil_from_days(today);
  // December wraps to January of the next year, so days_in_month is the gap between the two first
  // days, e.g. 31 for December.
  const std::int64_t month_start = days_from_civil(now_date.year, now_date.month, 1);
  const std::int64_t next_month = now_date.month == 12 ? days_from_civil(now_date.year + 1, 1, 1)
                                                       : days_from_civil(now_date.year, now_date.month + 1, 1);
  r.month.days_in_month = static_cast<std::uint32_t>(next_month - month_start);
  Tokens month_tokens;
  // A month lies within the day list, so both sets are bits over it.
  std::bitset<report_days> month_days, file_days;

  std::vector<WindowPoint>& points = buffers.points;
  points.clear();
  std::size_t claude_msgs = 0;
  for (const FileSummary* f : list)
    if (f->agent == Agent::ClaudeCode) claude_msgs += f->msgs.size();
  points.reserve(claude_msgs);

  for (const FileSummary* f : list) {
    const bool claude = f->agent == Agent::ClaudeCode;
    bool active_this_month = false;
    // Reset for each file, so day.sessions grows by at most one per file per day.
    file_days.reset();
    for (const Msg& m : f->msgs) {
      const std::uint64_t tokens = m.tokens.total();
      const auto [d, h] = local_time(m.ts_ms, options.utc_offset_secs);
      // A message outside the day list adds nothing to days, heat map or month, but it still gives
      // a window point below.
      if (d >= first_day && d <= today) {
        const auto i = static_cast<std::size_t>(d - first_day);
        DayUsage& day = r.days[i];
        auto& agent_tokens = claude ? day.claude_tokens : day.codex_tokens;
        agent_tokens = sat_add(agent_tokens, tokens);
        day.cost_usd += m.cost;
        day.cache_read_tokens = sat_add(day.cache_read_tokens, m.tokens.cache_read);
        day.prompt_tokens =
            sat_add(day.prompt_tokens, sat_add(m.tokens.input, sat_add(m.tokens.cache_read, m.tokens.cache_write)));
        if (!file_days.test(i)) {
          file_days.set(i);
          ++day.sessions;
        }
        if (d >= heat_from) {
          // Rows run from Monday (0) to Sunday (6): day 0 gives row 3, a Thursday, and day -4
          // gives ((-1) + 7) % 7 = 6. Each cell is row × 24 + hour.
          const auto row = static_cast<std::size_t>(((d + 3) % 7 + 7) % 7);  // day 0 was a Thursday
          ++r.heatmap[row * 24 + static_cast<std::size_t>(h)];
        }
        if (d >= month_start) {
          month_days.set(i);
          r.month.cost_usd += m.cost;
          month_tokens += m.tokens;
          active_this_month = true;
        }
      }
      // A window point counts input, output and cache-write tokens, but not cache reads.
      if (claude) points.push_back({m.ts_ms, sat_add(sat_add(m.tokens.input, m.tokens.output), m.tokens.cache_write)});
    }
    if (active_this_month) ++r.month.sessions;
    // Keeps the limits observed last across files; on a tie the earlier file wins.
    if (f->codex_limits && (!r.codex || f->codex_limits->observed_ms > r.codex->observed_ms)) r.codex = f->codex_limits;
  }

  r.month.tokens = month_tokens.total();
  r.month.active_days = static_cast<std::uint32_t>(month_days.count());
  // The forecast scales the average spend per day so far, today included, to the whole month: 40
  // dollars after 10 days of a 30-day month gives 120. The max keeps the divisor at least 1.
  const std::int64_t elapsed = std::max<std::int64_t>(today - month_start + 1, 1);
  r.month.forecast_usd = r.month.cost_usd / static_cast<double>(elapsed) * r.month.days_in_month;
  const double prompt = static_cast<double>(month_tokens.input) + static_cast<double>(month_tokens.cache_read) +
                        static_cast<double>(month_tokens.cache_write);
  // With no prompt tokens this month, the rate is 0 rather than a division by zero.
  r.month.cache_hit_rate = prompt != 0 ? static_cast<double>(month_tokens.cache_read) / prompt : 0;

  auto windows =
      claude_windows_in(points, buffers.sorting, options.now_ms, options.five_hour_limit, options.weekly_limit);
  r.claude_five_hour = windows.five_hour;
  r.claude_weekly = windows.weekly;

  std::vector<const FileSummary*> active;
  for (const FileSummary* f : list)
    if (f->messages > 0) active.push_back(f);
  // Newest last_ms first, and the stable sort keeps list order on ties. Only the first
  // max_sessions are reported.
  std::ranges::stable_sort(active, [](const FileSummary* a, const FileSummary* b) { return a->last_ms > b->last_ms; });
  if (active.size() > max_sessions) active.resize(max_sessions);
  r.sessions.reserve(active.size());
  for (const FileSummary* f : active) r.sessions.push_back(session_of(*f));
  return r;
}

}  // namespace detail

UsageReport build_report(std::span<const FileSummary> files, const ScanOptions& options) {
  std::vector<std::shared_ptr<const FileSummary>> list;
  list.reserve(files.size());
  // Aliasing constructor: the pointers have no owner and refer to the caller's span, so they are
  // valid only during this call. A fresh CountedFiles always rebuilds.
  for (const auto& f : files) list.emplace_back(std::shared_ptr<const FileSummary>(), &f);  // not owned
  detail::CountedFiles counted;
  detail::ReportBuffers buffers;
  return detail::report_of(counted.of(list), options, buffers);
}

}  // namespace vesh::usage
