// The settings file's writer: assignments reach the file off the main thread,
// the latest value of each key and in order, and nothing is lost when a write
// fails or when the process is told to end.
#include "app/model/preferences.h"
#include "app/model/settings_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>

#include <atomic>
#include <thread>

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

  // A person saves the file in an editor while a setting changes many times
  // a second (a slider's drag), the editor renaming a new file over it or
  // writing it in place: every save survives the writer's replacements, and
  // the file ends with each setting's last value beside all that was saved.
  void anEditorsSavesSurvive_data() {
    QTest::addColumn<bool>("inPlace");
    QTest::newRow("a new file renamed over it") << false;
    QTest::newRow("written in place") << true;
  }
  void anEditorsSavesSurvive() {
    QFETCH(bool, inPlace);
    const QString path = dir_.filePath(QStringLiteral("edited-%1.conf").arg(inPlace));
    auto save = [&](const QByteArray& text) {
      const QString target = inPlace ? path : path + QStringLiteral(".edit~");
      QFile file(target);
      QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
      QCOMPARE(file.write(text), text.size());
      file.close();
      if (!inPlace) QCOMPARE(::rename(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0);
    };
    save("; by hand\n[General]\nmine=1\n");
    constexpr int kSaves = 150;
    constexpr int kAppKeys = 5;
    std::atomic<int> failures = 0;
    SettingsWriter writer(path, std::chrono::milliseconds(1), [&](const QString&) { ++failures; });
    std::atomic<bool> editing = true;
    int steps = 0;
    std::thread app([&] {
      for (; editing; ++steps) {
        writer.change(QStringLiteral("step"), steps);
        writer.change(QStringLiteral("app%1").arg(steps % kAppKeys), steps);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
    for (int j = 0; j < kSaves; ++j) {
      // The editor's buffer is the file as it is now, and one line more.
      QByteArray text = fileBytes(path);
      if (!text.endsWith('\n')) text += '\n';
      save(text + "editor" + QByteArray::number(j) + '=' + QByteArray::number(j) + '\n');
      // A few milliseconds apart, so that the writer gets its turn in between.
      std::this_thread::sleep_for(std::chrono::milliseconds(1 + j % 7));
    }
    editing = false;
    app.join();
    // What the editor may have saved over is set once more, as a drag goes on.
    for (int k = 0; k < kAppKeys; ++k) writer.change(QStringLiteral("app%1").arg(k), steps + k);
    writer.change(QStringLiteral("step"), steps);
    writer.flush();
    if (failures) qInfo() << failures.load() << "writes gave way to the editor";

    const QByteArray text = fileBytes(path);
    QVERIFY2(text.startsWith("; by hand\n[General]\nmine=1\n"), text.constData());
    QSettings settings(path, QSettings::IniFormat);
    QStringList lost;
    for (int j = 0; j < kSaves; ++j)
      if (settings.value(QStringLiteral("editor%1").arg(j)).toInt() != j || !settings.contains(QStringLiteral("editor%1").arg(j)))
        lost.append(QString::number(j));
    QVERIFY2(lost.isEmpty(), qPrintable(QStringLiteral("editor saves lost: ") + lost.join(' ')));
    QCOMPARE(settings.value("step").toInt(), steps);
    for (int k = 0; k < kAppKeys; ++k) QCOMPARE(settings.value(QStringLiteral("app%1").arg(k)).toInt(), steps + k);
    QCOMPARE(text.count("step="), 1);
    // Nothing of the tries is left beside it.
    QCOMPARE(QDir(dir_.path()).entryList({QFileInfo(path).fileName() + '*'}, QDir::Files | QDir::Hidden),
             QStringList{QFileInfo(path).fileName()});
  }

  // A settings file kept elsewhere (a dotfiles folder) and linked in: the
  // change goes into the file, and the link stays a link. Nothing else is
  // left beside either.
  void aLinkedFileStaysLinked_data() {
    QTest::addColumn<bool>("relative");
    QTest::addColumn<bool>("targetExists");
    QTest::newRow("absolute link") << false << true;
    QTest::newRow("relative link") << true << true;
    QTest::newRow("link to a file still to be made") << true << false;
  }
  void aLinkedFileStaysLinked() {
    QFETCH(bool, relative);
    QFETCH(bool, targetExists);
    QTemporaryDir home;
    QVERIFY(QDir(home.path()).mkpath("dotfiles") && QDir(home.path()).mkpath("config"));
    const QString target = home.filePath("dotfiles/vesh-agent.conf");
    const QString link = home.filePath("config/vesh-agent.conf");
    if (targetExists) {
      QFile file(target);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("[General]\nmine=1\n");
    }
    QVERIFY(QFile::link(relative ? QStringLiteral("../dotfiles/vesh-agent.conf") : target, link));
    QVERIFY(changeSettingsFile(link, {{"muted", true}}).has_value());
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(fileBytes(target), QByteArray(targetExists ? "[General]\nmine=1\nmuted=true\n" : "[General]\nmuted=true\n"));
    QCOMPARE(QDir(home.filePath("dotfiles")).entryList(QDir::Files | QDir::Hidden), QStringList{"vesh-agent.conf"});
    QCOMPARE(QDir(home.filePath("config")).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList{"vesh-agent.conf"});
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
