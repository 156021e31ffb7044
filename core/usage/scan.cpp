// Finding the transcripts, the process-wide cache of one summary per file, and
// the scan that ties them to the report.
#include "core/usage/detail.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>
#include <unordered_map>

namespace vesh::usage {

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kMaxAgeSecs = 15'552'000;  // 180 days
// Below this much to read, starting threads costs more than it saves.
constexpr std::uint64_t kBytesPerThread = 1 << 20;
constexpr unsigned kMaxThreads = 64;

struct Entry {
  std::uint64_t size = UINT64_MAX;  // never matches until the file has been read
  timespec mtime{};
  detail::FileRead read;
  std::uint64_t scan = 0;  // the last scan that saw the file; 0: drop it
};

struct Cache {
  std::mutex lock;
  std::optional<std::unordered_map<std::string, Entry>> map;
  std::uint64_t scans = 0;
};

Cache& cache() {
  static Cache c;
  return c;
}

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};

bool is_jsonl(std::string_view name) { return name.size() > 6 && name.ends_with(".jsonl"); }

bool too_old(const timespec& now, const timespec& mtime) {
  __int128 ns = (static_cast<__int128>(now.tv_sec) - mtime.tv_sec) * 1'000'000'000 + (now.tv_nsec - mtime.tv_nsec);
  return ns > 0 && ns / 1'000'000'000 > kMaxAgeSecs;  // whole seconds: exactly 180 days is still read
}

unsigned usable_cpus() {
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

// A transcript found by the scan, with its metadata read while listing its
// folder (relative to the open folder: the scan of an unchanged history is
// mostly this, and a walk of each full path costs more).
struct Found {
  std::string path;  // as the cache knows it; a path object is made only to read it
  Agent agent;
  bool ok = false;  // a regular file whose metadata could be read
  struct stat st {};
};

struct Job {
  std::size_t file;
  Entry* entry;
  std::uint64_t size;
  timespec mtime;
  bool grown;           // may read on from where the last read stopped
  std::uint64_t bytes;  // to read
};

// Reads the files in parallel; each result goes to its own cache entry, so the
// order of the report never depends on which thread finished first.
void read_files(const std::vector<Found>& files, std::vector<Job>& jobs) {
  if (jobs.empty()) return;
  // Largest first, so that one big file does not run on alone at the end.
  std::ranges::stable_sort(jobs, [](const Job& a, const Job& b) { return a.bytes > b.bytes; });
  std::uint64_t bytes = 0;
  for (const Job& j : jobs) bytes = detail::sat_add(bytes, j.bytes);
  const auto threads = static_cast<unsigned>(std::min<std::uint64_t>(
      {usable_cpus(), kMaxThreads, jobs.size(), std::max<std::uint64_t>(1, bytes / kBytesPerThread)}));

  std::atomic<std::size_t> next{0};
  auto work = [&] {
    detail::JsonLines reader;
    for (std::size_t n; (n = next.fetch_add(1, std::memory_order_relaxed)) < jobs.size();) {
      const Job& job = jobs[n];
      const Found& file = files[job.file];
      try {
        const fs::path path = file.path;
        const detail::FileRead* before = job.grown ? &job.entry->read : nullptr;
        auto read = file.agent == Agent::ClaudeCode ? detail::read_claude(path, reader, before)
                                                    : detail::read_codex(path, reader, before);
        job.entry->read = std::move(read);
        job.entry->size = job.size;
        job.entry->mtime = job.mtime;
      } catch (...) {
        job.entry->scan = 0;  // left out now, tried again next time
      }
    }
  };
  std::vector<std::jthread> pool;
  for (unsigned t = 1; t < threads; ++t) {
    try {
      pool.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer threads, same result
    }
  }
  work();
}

// Calls `found(folder, fd, name)` for each regular "*.jsonl" file under
// `folder`, entering at most `depth` more folder levels, depth first in listing
// order; `fd` is the open folder. Symbolic links are never followed.
template <class F>
void collect(std::string& folder, int depth, F&& found) {
  std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
  if (!dir) return;
  const int fd = ::dirfd(dir.get());
  while (const dirent* e = ::readdir(dir.get())) {
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    unsigned char type = e->d_type;
    if (type == DT_UNKNOWN) {
      struct stat st {};
      if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
    }
    if (type == DT_DIR && depth > 0) {
      const std::size_t size = folder.size();
      folder.append("/").append(name);
      collect(folder, depth - 1, found);
      folder.resize(size);
    } else if (type == DT_REG && is_jsonl(name)) {
      found(std::as_const(folder), fd, e->d_name);
    }
  }
}

}  // namespace

void collect_jsonl(const fs::path& folder, int depth, std::vector<TranscriptFile>& out, Agent agent) {
  std::string root = folder.native();
  collect(root, depth, [&](const std::string& dir, int, const char* name) { out.push_back({fs::path(dir) / name, agent}); });
}

UsageReport scan(const fs::path& home, const ScanOptions& options) {
  // Paths stay text here: a path object splits itself into parts, a cost worth
  // paying only for the few files that are read.
  std::vector<Found> files;
  for (auto [folder, depth, agent] : {std::tuple{home / ".claude" / "projects", 3, Agent::ClaudeCode},
                                      std::tuple{home / ".codex" / "sessions", 4, Agent::Codex}}) {
    std::string root = folder.native();
    collect(root, depth, [&](const std::string& dir, int fd, const char* name) {
      Found& f = files.emplace_back(Found{.path = dir + '/' + name, .agent = agent});
      // Not followed: a transcript swapped for a link since the listing is skipped.
      f.ok = ::fstatat(fd, name, &f.st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(f.st.st_mode);
    });
  }

  std::vector<std::shared_ptr<const FileSummary>> summaries;
  {
    Cache& c = cache();
    std::lock_guard lock(c.lock);
    if (!c.map) c.map.emplace();
    auto& map = *c.map;
    const std::uint64_t this_scan = ++c.scans;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);

    std::vector<Entry*> entries(files.size(), nullptr);
    std::vector<Job> jobs;
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (!files[i].ok) continue;
      const struct stat& st = files[i].st;
      if (too_old(now, st.st_mtim)) continue;
      Entry& e = map[files[i].path];
      entries[i] = &e;
      if (e.scan == this_scan) continue;  // listed twice
      e.scan = this_scan;
      auto size = static_cast<std::uint64_t>(st.st_size);
      if (e.size == size && e.mtime.tv_sec == st.st_mtim.tv_sec && e.mtime.tv_nsec == st.st_mtim.tv_nsec) continue;
      // A file that only grew (the live transcript of a session) is read on
      // from where the last read stopped, once its reader checks it is the same.
      const bool grown = e.size != UINT64_MAX && size > e.size && e.read.totals && size >= e.read.mark.offset;
      jobs.push_back({i, &e, size, st.st_mtim, grown, grown ? size - e.read.mark.offset : size});
    }
    read_files(files, jobs);

    for (Entry* e : entries)
      if (e && e->scan == this_scan && e->read.summary) summaries.push_back(e->read.summary);
    std::erase_if(map, [&](const auto& item) { return item.second.scan != this_scan; });
  }

  std::vector<const FileSummary*> list;
  list.reserve(summaries.size());
  for (const auto& s : summaries) list.push_back(s.get());
  return detail::build_report(list, options);
}

}  // namespace vesh::usage
