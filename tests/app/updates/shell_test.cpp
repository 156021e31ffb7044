// The update check inside the application's shell: launching records the
// build, and "Check for Updates…" shows the stand-in's answer in one window.
#include "app/config.h"
#include "app/model/app_model.h"
#include "app/model/preferences.h"
#include "app/shell/shell.h"
#include "support.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

using namespace support;

// Counts update windows as they are shown.
struct UpdateWindowShows : QObject {
  int count = 0;
  UpdateWindowShows() { qApp->installEventFilter(this); }
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::Show && object->isWindowType() && object->objectName() == u"updateWindow") ++count;
    return false;
  }
};

class ShellTest : public QObject {
  Q_OBJECT

 private slots:
  void checkFromTheShell() {
    // A launch of an older build came before; JSON written by hand beside it.
    const QByteArray handWritten =
        "[General]\nactions=[{\"id\": \"6f1c2b8e-3d4a-4b5c-9e7f-0a1b2c3d4e5f\", \"name\": \"Audit build, ünd so\", "
        "\"command\": \"make -j4\", \"directory\": \"/tmp\"}]\n"
        "allowRules=[ {\"tool\": \"Bash\", \"pattern\": \"npm test\"} ]\n";
    const QByteArray recorded = "lastLaunchedBuild=" + QByteArray::number(vesh::config::kBuildNumber) +
                                "\nlastLaunchedVersion=" + QByteArray(vesh::config::kVersion) + "\n";
    auto stored = [] {
      QFile file(vesh::app::Preferences::settingsPath());
      return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    {
      QDir().mkpath(QFileInfo(vesh::app::Preferences::settingsPath()).absolutePath());
      QFile seed(vesh::app::Preferences::settingsPath());
      QVERIFY(seed.open(QIODevice::WriteOnly | QIODevice::Truncate));
      seed.write(handWritten + "lastLaunchedBuild=" + QByteArray::number(vesh::config::kBuildNumber - 1) +
                 "\nlastLaunchedVersion=0.0.1\n");
    }
    vesh::app::Preferences preferences;
    vesh::app::AppModel model(preferences, false);
    vesh::shell::Shell shell(model);
    QSignalSpy launched(&shell, &vesh::shell::Shell::launched);
    shell.start({});
    QTRY_COMPARE_WITH_TIMEOUT(launched.count(), 1, 60'000);

    preferences.flush();
    QSettings settings(vesh::app::Preferences::settingsPath(), QSettings::IniFormat);
    QCOMPARE(settings.value("lastLaunchedBuild").toString(), QString::number(vesh::config::kBuildNumber));
    QCOMPARE(settings.value("lastLaunchedVersion").toString(), QString::fromLatin1(vesh::config::kVersion));
    // What's new only after a build above 0 (the built-in build is 1, so a
    // previous build of 0 counts as a first launch).
    QCOMPARE(visibleUpdateWindows(), vesh::config::kBuildNumber > 1 ? 1 : 0);

    const int before = standinRequests("/releases/latest").size();
    UpdateWindowShows shows;
    scriptRelease({QJsonObject{{"json", releaseJson(vesh::config::kBuildNumber + 1)}},
                   QJsonObject{{"json", releaseJson(vesh::config::kBuildNumber)}}});
    emit shell.updateCheckRequested(standinUrl());
    emit shell.updateCheckRequested(standinUrl());
    QTRY_COMPARE_WITH_TIMEOUT(standinRequests("/releases/latest").size(), before + 2, 60'000);
    // Both answers shown in turn, one window left.
    QTRY_COMPARE_WITH_TIMEOUT(shows.count, 2, 60'000);
    QCOMPARE(visibleUpdateWindows(), 1);
    // The bookkeeping and the checks left the hand-written lines as they were.
    QCOMPARE(stored(), handWritten + recorded);
  }
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ShellTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "shell_test.moc"
