// The usage scan over a generated history: cold (nothing cached), warm
// (nothing changed) and after one line was appended to the large live file,
// with throughput and peak memory, and a check that reports after appends
// equal a whole re-read. Each cold run is a fresh child process, so
// that the process-wide cache starts empty and peak memory is the scan's own.
//
//   usage_scan_bench [--files N] [--mb N] [--threads 1,2,4,8] [--home DIR] [--keep]
//
// Without --home the history is written to a new folder under /tmp and removed
// at the end (unless --keep). Use a Release build for figures.
#include "bench/usage_corpus.h"
#include "core/usage/usage.h"

#include <sched.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using vesh::usage::ScanOptions;
using vesh::usage::UsageReport;

// Wall-clock seconds on the steady clock, so changes to the system time cannot skew the figures.
double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// On Linux ru_maxrss is in kilobytes, so dividing by 1024 gives MB; it is the process's high-water
// mark, not its current size.
double peak_rss_mb() {
  rusage ru{};
  ::getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_maxrss) / 1024.0;
}

// The second field of statm is the resident page count, which is multiplied by the page size; if
// the read fails both fields stay 0 and the result is 0.
double current_rss_mb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Lists the CPU ids this process may run on, in ascending order; the list is empty if
// sched_getaffinity fails.
std::vector<int> allowed_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> cpus;
  if (::sched_getaffinity(0, sizeof set, &set) == 0)
    for (int c = 0; c < CPU_SETSIZE; ++c)
      if (CPU_ISSET(c, &set)) cpus.push_back(c);
  return cpus;
}

// Restricts the calling process to the first `n` of `cpus`; an `n` past the list's end is capped
// at the list's size, and the result of sched_setaffinity is ignored.
void pin_to(const std::vector<int>& cpus, std::size_t n) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (std::size_t i = 0; i < n && i < cpus.size(); ++i) CPU_SET(cpus[i], &set);
  ::sched_setaffinity(0, sizeof set, &set);
}

// Counts the regular `.jsonl` files under `home` and sums their sizes; `files` is reset first, and
// the walk stops at the first error without reporting it.
std::uint64_t folder_bytes(const fs::path& home, std::size_t& files) {
  std::uint64_t bytes = 0;
  files = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(home, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_regular_file(ec) && it->path().extension() == ".jsonl") {
      bytes += it->file_size(ec);
      ++files;
    }
  }
  return bytes;
}

// A short digest of a report, so that runs can be compared at a glance.
std::string digest(const UsageReport& r) {
  // Tokens and cost are summed over every day in the report; sessions are only counted.
  std::uint64_t tokens = 0;
  double cost = 0;
  for (const auto& d : r.days) tokens += d.claude_tokens + d.codex_tokens, cost += d.cost_usd;
  char buf[160];
  std::snprintf(buf, sizeof buf, "%zu sessions, %llu tokens, $%.2f over 180 days", r.sessions.size(),
                static_cast<unsigned long long>(tokens), cost);
  return buf;
}

// The report with nothing cached: every file read whole, in scan order.
UsageReport whole_read(const fs::path& home, const ScanOptions& options) {
  // Reads the same two folders the history is written to, each with its own depth argument; files
  // whose parse yields nothing are left out of the summaries.
  std::vector<vesh::usage::TranscriptFile> files;
  vesh::usage::collect_jsonl(home / ".claude/projects", 3, files, vesh::Agent::ClaudeCode);
  vesh::usage::collect_jsonl(home / ".codex/sessions", 4, files, vesh::Agent::Codex);
  std::vector<vesh::usage::FileSummary> summaries;
  for (const auto& f : files) {
    auto s = f.agent == vesh::Agent::ClaudeCode ? vesh::usage::parse_claude(f.path) : vesh::usage::parse_codex(f.path);
    if (s) summaries.push_back(std::move(*s));
  }
  return vesh::usage::build_report(summaries, options);
}

// Runs `body` in a child process and prints what it wrote.
template <class F>
void in_child(F body) {
  // If the pipe cannot be made, `body` never runs and nothing is printed.
  int fds[2];
  if (::pipe(fds) != 0) return;
  // Flushing before fork keeps text still buffered in stdout from being written twice, once by
  // each process.
  std::fflush(stdout);
  pid_t pid = ::fork();
  // The child sends its text only through the pipe and leaves with _exit, so its copy of the stdio
  // buffers and its exit handlers never run.
  if (pid == 0) {
    ::close(fds[0]);
    std::string out = body();
    (void)!::write(fds[1], out.data(), out.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string text;
  char buf[4096];
  // The read reaches EOF only after the child exits, because the parent has already closed its own
  // write end.
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  std::fputs(text.c_str(), stdout);
}

// Output longer than 511 characters is cut off by snprintf.
std::string format(const char* fmt, auto... args) {
  char buf[512];
  std::snprintf(buf, sizeof buf, fmt, args...);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  vesh::bench::UsageCorpusOptions corpus;
  corpus.now_ms = vesh::usage::now_ms();
  std::vector<std::size_t> threads;
  fs::path home;
  bool keep = false;
  try {
    for (int i = 1; i < argc; ++i) {
      std::string_view arg = argv[i];
      // Takes the next argument; a missing one yields an empty string, which makes stoul or stoull
      // throw, so it is reported as a bad number.
      auto value = [&]() -> std::string_view { return i + 1 < argc ? argv[++i] : ""; };
      // `--mb` is turned into bytes with a shift by 20; for example `--mb 512` gives 536870912.
      if (arg == "--files") corpus.files = static_cast<std::uint32_t>(std::stoul(std::string(value())));
      else if (arg == "--mb") corpus.target_bytes = std::stoull(std::string(value())) << 20;
      else if (arg == "--home") home = std::string(value());
      else if (arg == "--keep") keep = true;
      else if (arg == "--threads") {
        std::string list(value());
        // Splits the list at commas: "1,2,4" gives 1, 2 and 4, a trailing comma adds nothing, and
        // an empty field such as ",2" makes stoul throw.
        for (std::size_t pos = 0; pos < list.size();) {
          std::size_t comma = list.find(',', pos);
          if (comma == std::string::npos) comma = list.size();
          threads.push_back(std::stoul(list.substr(pos, comma - pos)));
          pos = comma + 1;
        }
      } else {
        std::fprintf(stderr, "usage: usage_scan_bench [--files N] [--mb N] [--threads 1,2,4] [--home DIR] [--keep]\n");
        return 2;
      }
    }
  } catch (const std::exception&) {
    std::fprintf(stderr, "usage_scan_bench: bad number in the arguments\n");
    return 2;
  }

  const std::vector<int> cpus = allowed_cpus();
  if (threads.empty()) {
    // The default is every power of two below the allowed CPU count, then the count itself: 6 CPUs
    // give 1, 2, 4, 6, 8 give 1, 2, 4, 8, and a single CPU gives just 1.
    for (std::size_t n = 1; n < cpus.size(); n *= 2) threads.push_back(n);
    threads.push_back(cpus.size());
  }

  bool generated = false;
  if (home.empty()) {
    // mkdtemp replaces the six X characters in place, so the string is passed as writable data.
    std::string tmpl = "/tmp/vesh-usage-bench-XXXXXX";
    if (!::mkdtemp(tmpl.data())) {
      std::perror("mkdtemp");
      return 1;
    }
    home = tmpl;
    generated = true;
    std::printf("writing a history of %u files, about %llu MB, to %s\n", corpus.files,
                static_cast<unsigned long long>(corpus.target_bytes >> 20), home.c_str());
    auto t = Clock::now();
    auto stats = vesh::bench::write_usage_corpus(home, corpus);
    std::printf("  %u Claude Code files, %u Codex logs, %.1f MB, %llu lines, %llu responses, in %.1f s\n",
                stats.claude_files, stats.codex_files, static_cast<double>(stats.bytes) / (1 << 20),
                static_cast<unsigned long long>(stats.lines), static_cast<unsigned long long>(stats.responses),
                seconds_since(t));
  }
  std::size_t files = 0;
  // The history is measured on disk rather than taken from the writer's stats, so the figures hold
  // for a `--home` folder as well.
  const std::uint64_t bytes = folder_bytes(home, files);
  const double mb = static_cast<double>(bytes) / (1 << 20);
  fs::path largest;
  {
    // The largest regular file of any extension becomes the live file for the append tests; on a
    // tie the first one found stays, and `largest` stays empty if there are no files.
    std::uint64_t best = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(home, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
      if (it->is_regular_file(ec) && it->file_size(ec) > best) best = it->file_size(ec), largest = it->path();
  }
  std::printf("history: %zu files, %.1f MB; the files are in the page cache (just written or read)\n\n", files, mb);

  // The UTC offset of 3600 seconds puts day boundaries one hour east of UTC.
  const ScanOptions options{.now_ms = corpus.now_ms, .utc_offset_secs = 3600};
  // Cold runs repeat in fresh children; the machine may be shared, so the best
  // of them is the scan's own speed and the median what one can expect.
  constexpr int kColdRuns = 3;
  for (std::size_t n : threads) {
    // Thread counts outside 1 to the number of allowed CPUs are clamped into that range.
    n = std::clamp<std::size_t>(n, 1, cpus.size());
    std::vector<double> times;
    double peak = 0, base = 0;
    for (int run = 0; run < kColdRuns; ++run) {
      int fds[2];
      if (::pipe(fds) != 0) return 1;
      std::fflush(stdout);
      // Each cold run forks from a parent that has never scanned, so the child pins itself,
      // records RSS before the scan, then records the scan time and peak RSS, and sends the three
      // doubles raw through the pipe; its exit status, 1 for a report with no days, is not read.
      if (::fork() == 0) {
        pin_to(cpus, n);
        double figures[3] = {current_rss_mb(), 0, 0};
        auto t = Clock::now();
        UsageReport r = vesh::usage::scan(home, options);
        figures[1] = seconds_since(t);
        figures[2] = peak_rss_mb();
        (void)!::write(fds[1], figures, sizeof figures);
        ::_exit(r.days.empty());
      }
      ::close(fds[1]);
      // If the child writes nothing, the figures stay zero.
      double figures[3] = {};
      (void)!::read(fds[0], figures, sizeof figures);
      ::close(fds[0]);
      ::wait(nullptr);
      // `base` keeps the last run's value, while `peak` keeps the largest of all the runs.
      base = figures[0];
      times.push_back(figures[1]);
      peak = std::max(peak, figures[2]);
    }
    std::ranges::sort(times);
    // With three runs, index 1 of the sorted times is the middle one.
    const double best = times.front(), median = times[times.size() / 2];
    // The per-core rate is the overall throughput divided by `n`.
    std::printf("cold, %zu core%s: best %7.1f ms = %5.0f MB/s (%4.0f MB/s per core), median %7.1f ms; peak RSS %.0f MB (%.0f "
                "before)\n",
                n, n == 1 ? " " : "s", best * 1e3, mb / best, mb / best / static_cast<double>(n), median * 1e3, peak,
                base);
  }

  // Warm and appended, in one child on every allowed core.
  in_child([&] {
    // This child is forked from the parent, which never scanned, so its first scan starts with an
    // empty cache and every later scan is warm.
    std::string out;
    UsageReport r = vesh::usage::scan(home, options);
    out += "\nreport: " + digest(r) + "\n";
    std::vector<double> warm;
    // Nine warm scans; after sorting, index 4 is the median, and each report must equal the first
    // one.
    for (int i = 0; i < 9; ++i) {
      auto w = Clock::now();
      UsageReport again = vesh::usage::scan(home, options);
      warm.push_back(seconds_since(w));
      if (!(again == r)) out += "  warm report differs from the cold one!\n";
    }
    std::ranges::sort(warm);
    out += format("warm (nothing changed, %zu files): best %.1f ms, median %.1f ms\n", files, warm[0] * 1e3,
                  warm[warm.size() / 2] * 1e3);
    if (!largest.empty()) {
      // The size before any append is kept so the file can be cut back to it at the end, leaving a
      // `--home` history as it was found.
      const std::uint64_t size = fs::file_size(largest);
      auto append = [&](std::string_view text) {
        // A fresh stream is opened for each append and closed when the temporary is destroyed, so
        // the bytes are flushed before the next scan.
        std::ofstream(largest, std::ios::app | std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
      };
      std::vector<double> appended;
      UsageReport last;
      for (std::uint32_t i = 0; i < 5; ++i) {
        // Five responses, numbered 0 to 4, stamped one minute before `now_ms` and one millisecond
        // apart.
        append(vesh::bench::live_response_line(corpus.now_ms - 60'000 + i, i));
        auto a = Clock::now();
        last = vesh::usage::scan(home, options);
        appended.push_back(seconds_since(a));
      }
      std::ranges::sort(appended);
      out += format("one line appended to the %.1f MB live file: best %.1f ms, median %.1f ms\n",
                    static_cast<double>(size) / (1 << 20), appended[0] * 1e3, appended[appended.size() / 2] * 1e3);
      // The last report must differ from the first one, or the appended lines were missed.
      if (last == r) out += "  the appended responses did not reach the report!\n";

      out += format("peak RSS of this process: %.0f MB\n", peak_rss_mb());

      // The same at full scale: a line caught half written, then completed;
      // each report must be the one a whole re-read gives.
      const std::string line = vesh::bench::live_response_line(corpus.now_ms - 30'000, 99);
      bool same = true;
      // The line ends in a line feed, so its first half leaves an unfinished last line for the
      // scan to face, and the second half completes it; each scan is compared with a whole
      // re-read.
      for (std::string_view part : {std::string_view(line).substr(0, line.size() / 2), std::string_view(line).substr(line.size() / 2)}) {
        append(part);
        same = same && vesh::usage::scan(home, options) == whole_read(home, options);
      }
      out += same ? "appended reports equal a whole re-read\n" : "  an appended report differs from a whole re-read!\n";
      // Cuts off everything appended here.
      fs::resize_file(largest, size);
    } else {
      out += format("peak RSS of this process: %.0f MB\n", peak_rss_mb());
    }
    return out;
  });

  // Only a folder this run created is removed or reported as kept.
  if (generated && !keep) {
    std::error_code ec;
    fs::remove_all(home, ec);
    std::printf("\nremoved %s\n", home.c_str());
  } else if (generated) {
    std::printf("\nkept %s\n", home.c_str());
  }
  return 0;
}
