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
#include <iterator>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

namespace vesh::usage {

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kMaxAgeSecs = 15'552'000;  // 180 days
// Below this much to read, starting threads costs more than it saves.
constexpr std::uint64_t kBytesPerThread = 1 << 20;
constexpr unsigned kMaxThreads = 64;
// Listing is system calls, which a few threads already share well.
constexpr unsigned kWalkThreads = 4;
constexpr std::size_t kFoldersPerThread = 8;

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
  detail::CountedFiles counted;
  detail::ReportBuffers buffers;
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

// Lists one folder: `file(fd, name)` for each regular "*.jsonl" file, with `fd`
// the open folder, and `sub(name)` for each folder when `enter`, both in
// listing order. Symbolic links are never followed.
template <class File, class Sub>
void list_folder(const char* path, bool enter, File&& file, Sub&& sub) {
  std::unique_ptr<DIR, DirCloser> dir(::opendir(path));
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
    if (type == DT_DIR && enter) sub(name);
    else if (type == DT_REG && is_jsonl(name)) file(fd, e->d_name);
  }
}

// Calls `found(folder, fd, name)` for each "*.jsonl" file under `folder`,
// entering at most `depth` more folder levels, depth first in listing order.
template <class F>
void collect(std::string& folder, int depth, F&& found) {
  list_folder(
      folder.c_str(), depth > 0, [&](int fd, const char* name) { found(std::as_const(folder), fd, name); },
      [&](std::string_view name) {
        const std::size_t size = folder.size();
        folder.append("/").append(name);
        collect(folder, depth - 1, found);
        folder.resize(size);
      });
}

// A folder of the walk and what it holds, in listing order.
struct Node {
  std::string path;
  int depth;
  Agent agent;
  struct Item {
    bool node;
    std::size_t index;  // into the walk's nodes, or into `files`
  };
  std::vector<Item> items{};
  std::vector<Found> files{};
  bool whole = false;  // walked whole, subfolders included: `files` are in order
};

void add_file(Node& n, const std::string& folder, int fd, const char* name) {
  Found& f = n.files.emplace_back(Found{.path = folder + '/' + name, .agent = n.agent});
  // Not followed: a transcript swapped for a link since the listing is skipped.
  f.ok = ::fstatat(fd, name, &f.st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(f.st.st_mode);
}

void flatten(std::vector<Node>& nodes, std::size_t i, std::vector<Found>& out) {
  Node& n = nodes[i];
  if (n.whole) {
    std::ranges::move(n.files, std::back_inserter(out));
    return;
  }
  for (Node::Item item : n.items) {
    if (item.node) flatten(nodes, item.index, out);
    else out.push_back(std::move(n.files[item.index]));
  }
}

// The transcripts under HOME with their metadata, in the order of a depth-first
// walk. Listing folders and reading metadata is all system calls, which run in
// parallel: the top folders are listed here until there are enough folders
// below them to share out, and those are walked whole on several threads.
std::vector<Found> discover(const fs::path& home, unsigned threads) {
  std::vector<Node> nodes;
  nodes.push_back({.path = home / ".claude" / "projects", .depth = 3, .agent = Agent::ClaudeCode});
  nodes.push_back({.path = home / ".codex" / "sessions", .depth = 4, .agent = Agent::Codex});
  std::vector<std::size_t> shared;
  for (std::size_t root : {0, 1}) {
    std::vector<std::size_t> level{root};
    while (threads > 1 && !level.empty() && level.size() < kFoldersPerThread * threads && nodes[level.front()].depth > 0) {
      std::vector<std::size_t> below;
      for (std::size_t i : level) {
        list_folder(
            nodes[i].path.c_str(), true,
            [&](int fd, const char* name) {
              nodes[i].items.push_back({false, nodes[i].files.size()});
              add_file(nodes[i], nodes[i].path, fd, name);
            },
            [&](std::string_view name) {
              Node sub{.path = nodes[i].path + '/' + std::string(name), .depth = nodes[i].depth - 1, .agent = nodes[i].agent};
              nodes[i].items.push_back({true, nodes.size()});
              below.push_back(nodes.size());
              nodes.push_back(std::move(sub));
            });
      }
      level = std::move(below);
    }
    shared.insert(shared.end(), level.begin(), level.end());
  }

  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t n; (n = next.fetch_add(1, std::memory_order_relaxed)) < shared.size();) {
      Node& node = nodes[shared[n]];
      node.whole = true;
      std::string folder = node.path;
      try {
        collect(folder, node.depth, [&](const std::string& dir, int fd, const char* name) { add_file(node, dir, fd, name); });
      } catch (...) {
        node.files.clear();  // out of memory: the folder counts as unreadable
      }
    }
  };
  {
    std::vector<std::jthread> pool;
    for (unsigned t = 1; t < std::min<std::size_t>(threads, shared.size()); ++t) {
      try {
        pool.emplace_back(work);
      } catch (const std::system_error&) {
        break;  // fewer threads, same result
      }
    }
    work();
  }

  std::vector<Found> out;
  flatten(nodes, 0, out);
  flatten(nodes, 1, out);
  return out;
}

}  // namespace

void collect_jsonl(const fs::path& folder, int depth, std::vector<TranscriptFile>& out, Agent agent) {
  std::string root = folder.native();
  collect(root, depth, [&](const std::string& dir, int, const char* name) { out.push_back({fs::path(dir) / name, agent}); });
}

UsageReport scan(const fs::path& home, const ScanOptions& options) {
  // Paths stay text here: a path object splits itself into parts, a cost worth
  // paying only for the few files that are read.
  std::vector<Found> files = discover(home, std::min(usable_cpus(), kWalkThreads));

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

  std::vector<std::shared_ptr<const FileSummary>> summaries;
  for (Entry* e : entries)
    if (e && e->scan == this_scan && e->read.summary) summaries.push_back(e->read.summary);
  std::erase_if(map, [&](const auto& item) { return item.second.scan != this_scan; });
  // Under the lock: the counted list is the cache's until the next scan.
  return detail::report_of(c.counted.of(summaries), options, c.buffers);
}

}  // namespace vesh::usage
