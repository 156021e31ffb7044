// A slider drag as the voice page makes it: many small assignments of the
// volume, one per pointer move (60 a second), through Preferences over a
// settings file on the real disk. Prints how long each assignment held the
// main thread, the longest gap between two pointer moves, and how many times
// the settings file was replaced (counted by inotify), during the drag and
// until everything is in the file.
//
//   settings_drag_bench [--dir DIR] [--moves N] [--load]
//
// --load runs another program beside it that writes 32 MB at a time to the
// same folder and syncs each, as a build does. Without --dir a new folder is
// made in the current one (on its disk, not /tmp) and removed at the end.
#include "app/model/preferences.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Another program writing to the same disk: 32 MB, synced, over and over.
pid_t startDiskLoad(const std::string& folder) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  const std::string path = folder + "/load";
  std::vector<char> chunk(1 << 20, 'x');
  for (;;) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) ::_exit(1);
    for (int i = 0; i < 32; ++i)
      if (::write(fd, chunk.data(), chunk.size()) < 0) ::_exit(1);
    ::fsync(fd);
    ::close(fd);
  }
}

// Times the file was put in place under its name: by a rename (a whole new
// file) or by closing it after writing.
int replacements(int inotify, const QByteArray& name) {
  int count = 0;
  alignas(inotify_event) char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(inotify, buffer, sizeof buffer);
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if (event->len > 0 && name == event->name) ++count;
      at += ssize_t(sizeof(inotify_event) + event->len);
    }
  }
  return count;
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

}  // namespace

int main(int argc, char** argv) {
  QString folder;
  int moves = 300;
  bool load = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--dir" && i + 1 < argc) folder = QString::fromLocal8Bit(argv[++i]);
    else if (arg == "--moves" && i + 1 < argc) moves = std::max(1, std::atoi(argv[++i]));
    else if (arg == "--load") load = true;
    else {
      std::fprintf(stderr, "usage: %s [--dir DIR] [--moves N] [--load]\n", argv[0]);
      return 2;
    }
  }
  QTemporaryDir scratch(QDir::currentPath() + QStringLiteral("/settings-drag-XXXXXX"));
  if (folder.isEmpty()) folder = scratch.path();
  QDir().mkpath(folder);
  const pid_t loader = load ? startDiskLoad(folder.toStdString()) : 0;

  QCoreApplication app(argc, argv);
  const QString path = folder + QStringLiteral("/vesh-agent.conf");
  {
    QFile seed(path);
    if (!seed.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 1;
    seed.write("; mine\n[General]\nallowRules=[{\"tool\": \"Bash\", \"pattern\": \"npm test\"}]\nvolume=1\n");
  }
  const int inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ::inotify_add_watch(inotify, QFile::encodeName(folder).constData(), IN_MOVED_TO | IN_CLOSE_WRITE);

  std::vector<double> calls;
  double longestGap = 0;
  int writesDuringDrag = 0;
  const auto started = Clock::now();
  auto preferences =
      std::make_unique<vesh::app::Preferences>(std::make_unique<QSettings>(path, QSettings::IniFormat));
  {
    QTimer pointer;
    pointer.setTimerType(Qt::PreciseTimer);
    pointer.setInterval(16);
    int done = 0;
    Clock::time_point last = Clock::now();
    QObject::connect(&pointer, &QTimer::timeout, [&] {
      const auto now = Clock::now();
      longestGap = std::max(longestGap, ms(now - last) - 16.0);
      const double value = 0.1 + double(done % 90) / 100.0;
      const auto before = Clock::now();
      preferences->setVolume(value);
      last = Clock::now();
      calls.push_back(ms(last - before));
      if (++done == moves) {
        pointer.stop();
        app.quit();
      }
    });
    pointer.start();
    app.exec();
    writesDuringDrag = replacements(inotify, "vesh-agent.conf");
  }
  const double dragMs = ms(Clock::now() - started);
  const auto quitting = Clock::now();
  preferences.reset();  // as at quit: everything reaches the file
  const double quitMs = ms(Clock::now() - quitting);
  const int writesAtQuit = replacements(inotify, "vesh-agent.conf");
  if (loader > 0) {
    ::kill(loader, SIGKILL);
    ::waitpid(loader, nullptr, 0);
    QFile::remove(folder + QStringLiteral("/load"));
  }
  const bool kept = QSettings(path, QSettings::IniFormat).value("volume").toDouble() ==
                    0.1 + double((moves - 1) % 90) / 100.0;

  double total = 0;
  for (double c : calls) total += c;
  std::printf("settings drag (%s): %d moves over %.0f ms\n", load ? "disk under load" : "quiet disk", moves, dragMs);
  std::printf("  assignment on the main thread: median %.3f ms, p99 %.3f ms, max %.3f ms, total %.1f ms\n",
              percentile(calls, 0.5), percentile(calls, 0.99), percentile(calls, 1.0), total);
  std::printf("  longest late pointer move: %.1f ms\n", longestGap);
  std::printf("  file replaced: %d times during the drag (%.1f a second), %d more at quit (quit took %.1f ms)\n",
              writesDuringDrag, writesDuringDrag * 1000.0 / dragMs, writesAtQuit, quitMs);
  std::printf("  last value in the file: %s\n", kept ? "yes" : "NO");
  ::close(inotify);
  return kept ? 0 : 1;
}
