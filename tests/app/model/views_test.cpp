// What the model offers the views beyond its core: the usage page's period,
// the joins between usage rows and live sessions, and a retry of the event
// socket after it failed at launch.
#include "app/model/app_model.h"

#include "engine/records.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace vesh::app;

class ViewsTest : public QObject {
  Q_OBJECT

 private slots:
  void usagePeriod() {
    Preferences preferences;
    AppModel model(preferences, false);
    QCOMPARE(model.usageRange(), QStringLiteral("6M"));
    QVERIFY(model.usageCustomValue().isNull());
    QSignalSpy rangeSpy(&model, &AppModel::usageRangeChanged);
    QSignalSpy customSpy(&model, &AppModel::usageCustomChanged);

    // A custom range orders its days and wins until a preset is chosen.
    model.setUsageCustom(QDate(2026, 3, 9), QDate(2026, 3, 2));
    const QVariantMap custom = model.usageCustomValue().toMap();
    QCOMPARE(custom.value("start").toDate(), QDate(2026, 3, 2));
    QCOMPARE(custom.value("end").toDate(), QDate(2026, 3, 9));
    QCOMPARE(customSpy.size(), 1);
    model.setUsageCustom(QDate(2026, 3, 2), QDate(2026, 3, 9));  // the same range
    QCOMPARE(customSpy.size(), 1);
    model.setUsageCustom(QDate(), QDate(2026, 3, 9));  // ignored
    QVERIFY(!model.usageCustomValue().isNull());

    // Choosing a preset, even the one already chosen, clears the custom range.
    model.setUsageRange(QStringLiteral("6M"));
    QCOMPARE(rangeSpy.size(), 0);
    QVERIFY(model.usageCustomValue().isNull());
    model.setUsageRange(QStringLiteral("3M"));
    QCOMPARE(model.usageRange(), QStringLiteral("3M"));
    model.setUsageRange(QStringLiteral("2W"));  // no such preset
    QCOMPARE(model.usageRange(), QStringLiteral("3M"));
    QCOMPARE(rangeSpy.size(), 1);
  }

  void liveSessionOfARow_data() {
    QTest::addColumn<QString>("agent");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("found");  // the live session's key, empty: none
    QTest::newRow("claude") << "claude-code" << "abc" << "claude-code:abc";
    QTest::newRow("codex") << "codex" << "abc" << "codex:abc";
    QTest::newRow("codex row, claude session only") << "codex" << "only-claude" << "";
    QTest::newRow("unknown id") << "claude-code" << "zzz" << "";
  }
  void liveSessionOfARow() {
    QFETCH(QString, agent);
    QFETCH(QString, id);
    QFETCH(QString, found);
    Preferences preferences;
    AppModel model(preferences, false);
    std::vector<vesh::VeshSession> sessions;
    for (const char* key : {"claude-code:abc", "codex:abc", "claude-code:only-claude"}) {
      vesh::VeshSession session;
      session.key = key;
      session.name = key;
      sessions.push_back(session);
    }
    model.sessionsReported(sessions);
    SessionUsage record;
    record.agent = agent;
    record.id = id;
    const QVariant live = model.liveSession(record);
    QCOMPARE(live.isNull() ? QString() : live.value<Session>().key, found);
  }

  // A file where the socket's folder should be: the launch fails with an
  // error that names it, a retry while it is still there keeps the error,
  // and a retry after it is gone listens and clears the error.
  void retryListening() {
    QTemporaryDir dir;
    const QString blocker = dir.filePath("sockets");
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    qputenv("VESHAGENT_SOCKET", (blocker + "/events.sock").toUtf8());
    Preferences preferences;
    preferences.setMuted(true);
    AppModel model(preferences, true);
    const QString named = blocker + " is a file, not a folder: move it away";
    QCOMPARE(model.engineError(), named);
    QSignalSpy errorSpy(&model, &AppModel::engineErrorChanged);

    model.restartListening();
    QCOMPARE(model.engineError(), named);

    QVERIFY(QFile::remove(blocker));
    model.restartListening();
    QVERIFY2(model.engineError().isEmpty(), qPrintable(model.engineError()));
    QVERIFY(QFile::exists(blocker + "/events.sock"));
    QVERIFY(errorSpy.size() >= 1);

    // Listening already: a retry changes nothing.
    errorSpy.clear();
    model.restartListening();
    QCOMPARE(errorSpy.size(), 0);
    qunsetenv("VESHAGENT_SOCKET");
  }
};

QTEST_MAIN(ViewsTest)
#include "views_test.moc"
