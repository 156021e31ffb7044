// The update check against the stand-in service: what each answer shows,
// what the request carries, and overlapping checks.
#include "support.h"

#include <QSignalSpy>
#include <QTest>

using namespace support;
using namespace std::chrono_literals;

namespace {

constexpr int kWait = 60'000;

// A running build of 41: the stand-in's releases are older, equal or newer.
const AppVersion kRunning{41, QStringLiteral("1.3.0")};

QByteArray padded(const QJsonObject& release, qint64 size) {
  QByteArray body = QJsonDocument(release).toJson(QJsonDocument::Compact);
  body += QByteArray(size - body.size(), ' ');
  return body;
}

}  // namespace

class CheckTest : public QObject {
  Q_OBJECT

 private slots:
  void answers_data() {
    QTest::addColumn<QJsonObject>("answer");
    QTest::addColumn<int>("kind");  // UpdatePrompt::Kind
    auto ok = [](const QJsonObject& json) { return QJsonObject{{"status", 200}, {"json", json}}; };
    const int available = UpdatePrompt::Available, upToDate = UpdatePrompt::UpToDate, failed = UpdatePrompt::Failed;

    QTest::newRow("older build") << ok(releaseJson(40)) << upToDate;
    QTest::newRow("same build") << ok(releaseJson(41)) << upToDate;
    QTest::newRow("newer build") << ok(releaseJson(42)) << available;
    QTest::newRow("another 2xx") << QJsonObject{{"status", 203}, {"json", releaseJson(42)}} << available;
    QTest::newRow("500 with a release body") << QJsonObject{{"status", 500}, {"json", releaseJson(42)}} << failed;
    QTest::newRow("404 with a release body") << QJsonObject{{"status", 404}, {"json", releaseJson(42)}} << failed;
    QTest::newRow("past the time-out") << QJsonObject{{"delay_ms", 3000}, {"json", releaseJson(42)}} << failed;
    QTest::newRow("2 MiB of bytes") << QJsonObject{{"status", 200}, {"bytes", 2 << 20}} << failed;
    QTest::newRow("a release padded to 2 MiB")
        << QJsonObject{{"status", 200}, {"text", QString::fromUtf8(padded(releaseJson(42), 2 << 20))}} << failed;
    QTest::newRow("a release padded just under 1 MiB")
        << QJsonObject{{"status", 200}, {"text", QString::fromUtf8(padded(releaseJson(42), 1 << 20))}} << available;
    auto edited = [](auto edit) {
      QJsonObject r = releaseJson(42);
      edit(r);
      return r;
    };
    QTest::newRow("build as text") << ok(edited([](QJsonObject& r) { r["build"] = "42"; })) << failed;
    QTest::newRow("no highlights") << ok(edited([](QJsonObject& r) { r.remove("highlights"); })) << failed;
  }

  void answers() {
    QFETCH(QJsonObject, answer);
    QFETCH(int, kind);
    scriptRelease({answer});
    UpdatesFixture fixture(kRunning);
    // Short only where the time-out is what the row shows: a loaded machine
    // can take longer than that to carry a megabyte over loopback.
    const bool timeOutRow = answer.contains("delay_ms");
    fixture.updates->checker().setTimeout(timeOutRow ? 300ms : 30s);
    QSignalSpy shown(fixture.updates.get(), &Updates::windowChanged);
    fixture.updates->check(standinUrl());
    QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 1, kWait);
    UpdatePrompt* card = cardOf(fixture.updates->window());
    QVERIFY(card);
    QCOMPARE(int(card->kind()), kind);
    if (kind == UpdatePrompt::Available) {
      QCOMPARE(card->fromVersion(), kRunning.version);
      QCOMPARE(card->toVersion(), QStringLiteral("9.9.9"));
      QCOMPARE(card->highlightCount(), 1);
    }
  }

  // The network layer sends a GET again once when the connection drops
  // without an answer; dropped both times, the check failed.
  void closedConnection() {
    const int before = standinRequests("/releases/latest").size();
    scriptRelease({QJsonObject{{"close", true}}, QJsonObject{{"close", true}}});
    UpdatesFixture fixture(kRunning);
    QSignalSpy shown(fixture.updates.get(), &Updates::windowChanged);
    fixture.updates->check(standinUrl());
    QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 1, kWait);
    QCOMPARE(cardOf(fixture.updates->window())->kind(), UpdatePrompt::Failed);
    QCOMPARE(standinRequests("/releases/latest").size(), before + 2);
  }

  // One plain GET: no credentials, no body, nothing of the application's own.
  void request() {
    const int before = standinRequests("/releases/latest").size();
    UpdatesFixture fixture(kRunning);
    QSignalSpy shown(fixture.updates.get(), &Updates::windowChanged);
    fixture.updates->check(standinUrl());
    QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 1, kWait);
    const QJsonArray log = standinRequests("/releases/latest");
    QCOMPARE(log.size(), before + 1);
    const QJsonObject entry = log.last().toObject();
    QCOMPARE(entry["method"].toString(), QStringLiteral("GET"));
    QCOMPARE(entry["target"].toString(), QStringLiteral("/releases/latest"));
    QCOMPARE(entry["body"].toString(), QString());
    const QJsonObject headers = entry["headers"].toObject();
    for (const char* name : {"authorization", "cookie", "apikey", "x-vesh-key"})
      QVERIFY2(!headers.contains(QLatin1String(name)), name);
  }

  // Addresses the check may not ask fail at once, and nothing is sent.
  void unusableBase_data() {
    QTest::addColumn<QString>("base");
    QTest::newRow("file") << "file:///etc";
    QTest::newRow("plain http elsewhere") << "http://example.com";
    QTest::newRow("not a url") << "::";
  }

  void unusableBase() {
    QFETCH(QString, base);
    const int before = standinRequests("/releases/latest").size();
    UpdatesFixture fixture(kRunning);
    fixture.updates->check(base);
    UpdatePrompt* card = cardOf(fixture.updates->window());
    QVERIFY(card);
    QCOMPARE(card->kind(), UpdatePrompt::Failed);
    QCOMPARE(standinRequests("/releases/latest").size(), before);
  }

  // Two checks quickly: each answer replaces the window, one stays.
  void twoChecksOneWindow() {
    scriptRelease({QJsonObject{{"delay_ms", 200}, {"json", releaseJson(42)}}, QJsonObject{{"json", releaseJson(40)}}});
    const int before = standinRequests("/releases/latest").size();
    UpdatesFixture fixture(kRunning);
    QSignalSpy shown(fixture.updates.get(), &Updates::windowChanged);
    fixture.updates->check(standinUrl());
    fixture.updates->check(standinUrl());
    QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 2, kWait);
    QCOMPARE(visibleUpdateWindows(), 1);
    QVERIFY(fixture.updates->window()->isVisible());
    QCOMPARE(standinRequests("/releases/latest").size(), before + 2);
  }
};

QTEST_MAIN(CheckTest)
#include "check_test.moc"
