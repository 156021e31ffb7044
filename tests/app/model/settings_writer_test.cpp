// The settings file's writer: assignments reach the file off the main thread,
// the latest value of each key and in order, and nothing is lost when a write
// fails or when the process is told to end.
#include "app/model/preferences.h"
#include "app/model/settings_writer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>

#include <atomic>

using namespace vesh::app;

namespace {

QByteArray fileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class SettingsWriterTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;

 private slots:
  // Many assignments of a few keys: the file holds each key's last value,
  // new keys in the order they were first set, beside what was written by hand.
  void manyAssignmentsLeaveTheLast() {
    const QString path = dir_.filePath("many.conf");
    QFile seed(path);
    QVERIFY(seed.open(QIODevice::WriteOnly));
    seed.write("; mine\n[General]\nactions=[{\"a\": 1, \"b\": 2}]\n");
    seed.close();
    Preferences preferences(std::make_unique<QSettings>(path, QSettings::IniFormat));
    for (int i = 0; i < 2000; ++i) {
      preferences.setVolume(0.1 + (i % 90) / 100.0);
      preferences.setValue("step", i);
      if (i % 500 == 0) preferences.setMuted(i % 1000 == 0);
    }
    preferences.setVoiceSpeed(0.85);
    preferences.flush();
    const QByteArray text = fileBytes(path);
    QVERIFY2(text.startsWith("; mine\n[General]\nactions=[{\"a\": 1, \"b\": 2}]\nvolume="), text.constData());
    QSettings settings(path, QSettings::IniFormat);
    QCOMPARE(settings.value("volume").toDouble(), 0.1 + (1999 % 90) / 100.0);
    QCOMPARE(settings.value("step").toInt(), 1999);
    QCOMPARE(settings.value("muted").toString(), QStringLiteral("false"));
    QCOMPARE(settings.value("voiceSpeed").toDouble(), 0.85);
    QVERIFY(text.indexOf("volume=") < text.indexOf("step=") && text.indexOf("step=") < text.indexOf("muted=") &&
            text.indexOf("muted=") < text.indexOf("voiceSpeed="));
  }

  // A write that fails is reported, and its changes go with the next write
  // that can be made.
  void aFailedWriteIsTriedAgain() {
    const QString blocker = dir_.filePath("blocker");
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));  // a file where the folder should be
    file.close();
    const QString path = blocker + "/settings.conf";
    std::atomic<int> failures = 0;
    SettingsWriter writer(path, std::chrono::milliseconds(250), [&](const QString&) { ++failures; });
    writer.change("a", 1);
    writer.flush();
    QCOMPARE(failures.load(), 1);
    writer.change("b", QStringLiteral("two"));
    writer.flush();
    QCOMPARE(failures.load(), 2);
    QVERIFY(QFile::remove(blocker));
    writer.change("c", true);
    writer.change("a", 3);
    writer.flush();
    QCOMPARE(failures.load(), 2);
    QSettings settings(path, QSettings::IniFormat);
    QCOMPARE(settings.value("a").toInt(), 3);
    QCOMPARE(settings.value("b").toString(), QStringLiteral("two"));
    QCOMPARE(settings.value("c").toString(), QStringLiteral("true"));
  }

  // Changes still failing at the end are tried once more as the writer stops.
  void theEndTriesAgain() {
    const QString blocker = dir_.filePath("later");
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QString path = blocker + "/settings.conf";
    {
      SettingsWriter writer(path, std::chrono::milliseconds(250), nullptr);
      writer.change("kept", 7);
      writer.flush();
      QVERIFY(!QFile::exists(path));
      QVERIFY(QFile::remove(blocker));
    }
    QCOMPARE(QSettings(path, QSettings::IniFormat).value("kept").toInt(), 7);
  }

  // A real process assigning without pause is told to end: it quits through
  // its normal path, and the file holds the last value it assigned.
  void theLastValueSurvivesTheEnd_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
  }
  void theLastValueSurvivesTheEnd() {
    QFETCH(int, signal);
    const QString path = dir_.filePath(QStringLiteral("ended-%1.conf").arg(signal));
    QProcess helper;
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper.start(QStringLiteral(VESH_SETTINGS_QUIT_HELPER), {path});
    QVERIFY(helper.waitForStarted(300'000));
    QTRY_VERIFY_WITH_TIMEOUT(helper.canReadLine() || helper.state() != QProcess::Running, 300'000);
    QCOMPARE(helper.readLine(), QByteArray("ready\n"));
    QTest::qWait(300);  // a few writes' worth of assignments
    QCOMPARE(::kill(pid_t(helper.processId()), signal), 0);
    QVERIFY(helper.waitForFinished(300'000));
    QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
    QCOMPARE(helper.exitCode(), 0);
    const QList<QByteArray> last = helper.readAll().trimmed().split(' ');
    QCOMPARE(last.size(), 3);
    QCOMPARE(last[0], QByteArray("last"));
    QSettings settings(path, QSettings::IniFormat);
    QCOMPARE(settings.value("step").toByteArray(), last[1]);
    QCOMPARE(settings.value("volume").toDouble(), last[2].toDouble());
  }
};

}  // namespace

QTEST_GUILESS_MAIN(SettingsWriterTest)
#include "settings_writer_test.moc"
