// The usage store refreshing over a generated history, as the application
// runs it: how long until the first report arrives after start, and the
// longest time the main thread could not run a 1 ms timer while refreshes ran
// (every stall of the interface shows up as such a gap). An idle stretch
// first shows what the machine itself adds.
//
//   usage_store_bench [--home DIR] [--files N] [--mb N] [--refreshes N] [--keep]
//
// Without --home the history (1 GB by default) is written to a new folder under
// /tmp and removed at the end (unless --keep). Use a Release build for figures.
#include "app/model/stores.h"
#include "bench/usage_corpus.h"
#include "core/usage/usage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The main thread's own CPU time, which waiting for a core does not add to.
double threadCpuMs() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Gaps between the ticks of a 1 ms timer on the main thread: on the wall clock
// (what a user would see, the machine's other load included) and in the main
// thread's CPU time (how long it was busy between two ticks).
class StallMeter {
 public:
  StallMeter() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
  }
  void begin() {
    wall_.clear();
    cpu_.clear();
    last_ = Clock::now();
    lastCpu_ = threadCpuMs();
    timer_.start();
  }
  void end() {
    tick();
    timer_.stop();
  }
  void print(const char* what) const {
    std::printf("  %s:\n", what);
    line("wall clock", wall_);
    line("main-thread CPU", cpu_);
  }

 private:
  void tick() {
    const auto now = Clock::now();
    const double cpu = threadCpuMs();
    wall_.push_back(ms(now - last_));
    cpu_.push_back(cpu - lastCpu_);
    last_ = now;
    lastCpu_ = cpu;
  }
  static void line(const char* what, std::vector<double> gaps) {
    std::ranges::sort(gaps);
    const auto over = std::ranges::count_if(gaps, [](double g) { return g > 16.0; });
    std::printf("    %-16s longest %6.2f ms, p99.9 %6.2f ms, p99 %6.2f ms; %zu ticks, %td over 16 ms\n", what,
                gaps.back(), gaps[gaps.size() * 999 / 1000], gaps[gaps.size() * 99 / 100], gaps.size(), over);
  }

  QTimer timer_;
  Clock::time_point last_;
  double lastCpu_ = 0;
  std::vector<double> wall_, cpu_;
};

// Runs the event loop until `done` holds.
template <typename Done>
void runUntil(Done done) {
  while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

}  // namespace

int main(int argc, char** argv) {
  vesh::bench::UsageCorpusOptions corpus;
  corpus.now_ms = vesh::usage::now_ms();
  std::filesystem::path home;
  bool keep = false;
  int refreshes = 10;
  try {
    for (int i = 1; i < argc; ++i) {
      std::string_view arg = argv[i];
      auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
      if (arg == "--files") corpus.files = static_cast<std::uint32_t>(std::stoul(value()));
      else if (arg == "--mb") corpus.target_bytes = std::stoull(value()) << 20;
      else if (arg == "--refreshes") refreshes = std::max(1, std::stoi(value()));
      else if (arg == "--home") home = value();
      else if (arg == "--keep") keep = true;
      else {
        std::fprintf(stderr, "usage: usage_store_bench [--home DIR] [--files N] [--mb N] [--refreshes N] [--keep]\n");
        return 2;
      }
    }
  } catch (const std::exception&) {
    std::fprintf(stderr, "usage_store_bench: bad number in the arguments\n");
    return 2;
  }

  bool generated = false;
  if (home.empty()) {
    std::string folder = "/tmp/vesh-store-bench-XXXXXX";
    if (!::mkdtemp(folder.data())) {
      std::perror("mkdtemp");
      return 1;
    }
    home = folder;
    generated = true;
    std::printf("writing a history of %u files, about %llu MB, to %s\n", corpus.files,
                static_cast<unsigned long long>(corpus.target_bytes >> 20), home.c_str());
    const auto stats = vesh::bench::write_usage_corpus(home, corpus);
    std::printf("  %u Claude Code files, %u Codex logs, %.1f MB\n", stats.claude_files, stats.codex_files,
                static_cast<double>(stats.bytes) / (1 << 20));
  }
  // The scan reads the transcripts under HOME.
  ::setenv("HOME", home.c_str(), 1);

  QCoreApplication app(argc, argv);
  QTemporaryDir settingsDir;
  vesh::app::Preferences preferences(
      std::make_unique<QSettings>(settingsDir.filePath(QStringLiteral("bench.conf")), QSettings::IniFormat));
  vesh::app::UsageStore store(preferences);
  StallMeter meter;

  std::printf("main thread, 1 ms timer:\n");
  meter.begin();
  QElapsedTimer idle;
  idle.start();
  runUntil([&] { return idle.elapsed() >= 2000; });
  meter.end();
  meter.print("idle, 2 s");

  // Start to the first report, the process-wide cache empty.
  meter.begin();
  const auto started = Clock::now();
  Clock::time_point first;
  QObject::connect(&store, &vesh::app::UsageStore::reportChanged, [&] {
    if (first == Clock::time_point{}) first = Clock::now();
  });
  store.start();
  runUntil([&] { return !store.isLoading(); });
  meter.end();
  meter.print("first scan (cold)");

  meter.begin();
  for (int n = 0; n < refreshes; ++n) {
    store.refresh();
    runUntil([&] { return !store.isLoading(); });
  }
  meter.end();
  char what[64];
  std::snprintf(what, sizeof what, "%d refreshes (warm)", refreshes);
  meter.print(what);

  if (!store.report()) {
    std::printf("no report arrived\n");
    return 1;
  }
  const auto& report = *store.report();
  std::printf("start to first report: %.0f ms (%zu sessions, %zu days)\n", ms(first - started), report.sessions.size(),
              report.days.size());

  // The main-thread part of taking a report, and the conversion the store
  // does on the scanning thread instead.
  auto best = [](auto body) {
    double fastest = 1e9;
    for (int i = 0; i < 20; ++i) {
      const auto t = Clock::now();
      body();
      fastest = std::min(fastest, ms(Clock::now() - t));
    }
    return fastest;
  };
  const auto copy = report;
  volatile bool same = false;
  volatile qsizetype converted = 0;
  std::printf("report comparison %.3f ms (main thread), conversion for the views %.3f ms (scanning thread)\n",
              best([&] { same = copy == report; }),
              best([&] { converted = vesh::app::UsageReport::from(report).sessions.size(); }));

  if (generated && !keep) {
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
  } else if (generated) {
    std::printf("kept %s\n", home.c_str());
  }
  return 0;
}
