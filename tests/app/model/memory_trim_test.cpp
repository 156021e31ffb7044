// When the memory freed by ended sessions is handed back: after releases
// stop, and also while they keep coming, but not once per release.
#include "app/model/memory_trim.h"

#include <QTest>
#include <QTimer>

using vesh::app::MemoryTrim;

namespace {
constexpr int kInterval = 300;  // ms; short for the test
constexpr int kCeiling = 30'000;
}  // namespace

class MemoryTrimTest : public QObject {
  Q_OBJECT
 private slots:
  // However many releases come at once, one trim follows them, and none
  // after it until something more is released.
  void releasesAtOnceTrimOnce_data() {
    QTest::addColumn<int>("releases");
    QTest::newRow("one") << 1;
    QTest::newRow("a thousand") << 1000;
  }

  void releasesAtOnceTrimOnce() {
    QFETCH(int, releases);
    MemoryTrim trim(nullptr, kInterval);
    for (int i = 0; i < releases; ++i) trim.released();
    QTRY_COMPARE_WITH_TIMEOUT(trim.trims(), 1, kCeiling);
    QTest::qWait(4 * kInterval);
    QCOMPARE(trim.trims(), 1);
  }

  // Sessions ending one after another, more often than the interval: memory
  // is trimmed along the way, not only after a quiet spell that never comes,
  // and once more after the last release.
  void aSteadyStreamOfReleasesStillTrims() {
    MemoryTrim trim(nullptr, kInterval);
    QTimer stream;
    stream.setInterval(5);
    connect(&stream, &QTimer::timeout, &trim, &MemoryTrim::released);
    stream.start();
    QTRY_VERIFY_WITH_TIMEOUT(trim.trims() >= 2, kCeiling);
    stream.stop();
    trim.released();
    const int before = trim.trims();
    QTRY_VERIFY_WITH_TIMEOUT(trim.trims() > before, kCeiling);
    // Then it rests.
    QTest::qWait(4 * kInterval);
    const int rested = trim.trims();
    QTest::qWait(4 * kInterval);
    QCOMPARE(trim.trims(), rested);
  }
};

QTEST_GUILESS_MAIN(MemoryTrimTest)
#include "memory_trim_test.moc"
