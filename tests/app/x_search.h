// Finding the application's windows on the test desktop with xdotool.
#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <QTest>

namespace xsearch {

// The ids `xdotool search ARGS` prints. A window that vanishes while xdotool
// walks the tree ends it on an X error with a short or empty list, and the
// application makes and drops small windows as it starts; search again then.
inline QStringList windows(const QStringList& args) {
  for (int attempt = 0;; ++attempt) {
    QProcess search;
    search.start("xdotool", QStringList{"search"} + args);
    search.waitForFinished(30'000);
    const QByteArray err = search.readAllStandardError();
    if ((search.exitStatus() == QProcess::NormalExit && err.trimmed().isEmpty()) || attempt == 20)
      return QString::fromUtf8(search.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    QTest::qWait(50);
  }
}

// Waits until `windows(args)` has `count` ids in two searches in a row.
inline bool waitForCount(const QStringList& args, int count, int timeoutMs = 60'000) {
  QElapsedTimer waited;
  waited.start();
  int agreeing = 0;
  while (waited.elapsed() < timeoutMs) {
    agreeing = windows(args).size() == count ? agreeing + 1 : 0;
    if (agreeing == 2) return true;
    QTest::qWait(50);
  }
  return false;
}

// The first id `windows(args)` finds within the time, or empty.
inline QString waitForFirst(const QStringList& args, int timeoutMs = 60'000) {
  QElapsedTimer waited;
  waited.start();
  do {
    if (const QStringList ids = windows(args); !ids.isEmpty()) return ids.first();
    QTest::qWait(50);
  } while (waited.elapsed() < timeoutMs);
  return {};
}

}  // namespace xsearch
