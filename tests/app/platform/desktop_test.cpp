// Which outside URLs the application opens, and the veshagent: handler.
#include "app/platform/desktop.h"
#include "tests/app/process_end.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using namespace vesh::platform;

class DesktopTest : public QObject {
  Q_OBJECT
 private slots:
  void safeWebUrls_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("safe");
    QTest::newRow("https") << "https://example.com/pricing#x" << true;
    QTest::newRow("HTTPS upper case") << "HTTPS://example.com/" << true;
    QTest::newRow("http remote") << "http://example.com/" << false;
    QTest::newRow("http loopback v4") << "http://127.0.0.1:8787/auth/done" << true;
    QTest::newRow("http loopback 127/8") << "http://127.1.2.3/" << true;
    QTest::newRow("http loopback v6") << "http://[::1]:3000/" << true;
    QTest::newRow("http localhost") << "http://localhost:5173/" << true;
    QTest::newRow("http localhost lookalike") << "http://localhost.example.com/" << false;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    QTest::newRow("custom scheme") << "veshagent://auth?code=x" << false;
    QTest::newRow("no host") << "https:///path" << false;
    QTest::newRow("empty") << "" << false;
  }
  void safeWebUrls() {
    QFETCH(QString, url);
    QFETCH(bool, safe);
    QCOMPARE(isSafeWebUrl(QUrl(url)), safe);
  }

  // The recording xdg-open receives the URL as one argument, untouched by a shell.
  void openUrlPassesOneArgument() {
    const QUrl url("https://example.com/a b?q=$(touch /tmp/x)&r=`id`;'");
    QVERIFY(openUrl(url));
    auto opened = [] {
      QFile log(qEnvironmentVariable("VESH_TEST_OPEN_LOG"));
      return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    };
    QTRY_COMPARE(opened(), url.toString(QUrl::FullyEncoded).toUtf8() + "\n");
  }

  void registersTheSchemeHandler() {
    registerUrlScheme("/opt/vesh agent/vesh-agent");
    const QString file =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/applications/vesh-agent.desktop";
    QVERIFY(QFile::exists(file));
    auto queryDefault = [] {
      QProcess query;
      query.start("xdg-mime", {"query", "default", "x-scheme-handler/veshagent"});
      query.waitForFinished();
      return query.readAllStandardOutput().trimmed();
    };
    QTRY_COMPARE_WITH_TIMEOUT(queryDefault(), QByteArray("vesh-agent.desktop"), 60'000);
    QProcess validate;
    validate.start("desktop-file-validate", {file});
    QVERIFY(processEnded(validate));
    QCOMPARE(validate.readAllStandardOutput(), QByteArray());
    QFile entry(file);
    QVERIFY(entry.open(QIODevice::ReadOnly));
    QVERIFY(entry.readAll().contains("Exec=\"/opt/vesh agent/vesh-agent\" %u\n"));
  }

  // Another handler the user chose stays the default.
  void keepsTheUsersDefault() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/applications";
    QFile other(folder + "/other.desktop");
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.write("[Desktop Entry]\nType=Application\nName=Other\nExec=true %u\nMimeType=x-scheme-handler/veshagent;\n");
    other.close();
    QProcess set;
    set.start("xdg-mime", {"default", "other.desktop", "x-scheme-handler/veshagent"});
    QVERIFY(processEnded(set));
    registerUrlScheme("/opt/vesh/vesh-agent-moved");
    QTest::qWait(1000);  // the background steps have had their chance
    QProcess query;
    query.start("xdg-mime", {"query", "default", "x-scheme-handler/veshagent"});
    QVERIFY(processEnded(query));
    QCOMPARE(query.readAllStandardOutput().trimmed(), QByteArray("other.desktop"));
  }
};

QTEST_GUILESS_MAIN(DesktopTest)
#include "desktop_test.moc"
