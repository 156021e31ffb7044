// Which outside URLs the application opens, and the veshagent: handler.
#include "app/platform/desktop.h"
#include "app/platform/desktop_entry.h"
#include "tests/app/process_end.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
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

  // The handler entry is valid and really starts the program from a link,
  // through the reference reader, through xdg-open without a desktop
  // environment (which splits Exec at blanks and ignores quotes) and through
  // GLib's launcher, whatever the program's path holds.
  void registersTheSchemeHandler_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("linked");
    QTest::newRow("plain") << "plain" << false;
    QTest::newRow("space, quote, dollar") << "vesh agent \"$HOME\"" << true;
    QTest::newRow("backslash, backtick, percent") << "a\\b`c`100%u" << true;
    QTest::newRow("moved") << "moved 'here'" << true;
  }
  void registersTheSchemeHandler() {
    QFETCH(QString, folder);
    QFETCH(bool, linked);
    const QString dir = qEnvironmentVariable("VESH_TEST_DIR") + "/programs/" + folder;
    QVERIFY(QDir().mkpath(dir));
    const QString program = dir + "/vesh-agent";
    {
      QFile script(program);
      QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
      script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" >>\"$HANDLER_LOG\"\n");
    }
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString log = qEnvironmentVariable("VESH_TEST_DIR") + "/handler.log";
    qputenv("HANDLER_LOG", log.toLocal8Bit());
    QFile::remove(log);

    registerUrlScheme(program);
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
    QCOMPARE(validate.exitCode(), 0);
    const auto keys = vesh::platform::desktop_entry::read(file);
    QVERIFY(keys);
    const auto named = vesh::platform::desktop_entry::execProgram(keys->value("Exec"));
    QVERIFY(named);
    QVERIFY2(keys->value("Exec").endsWith(" %u"), qPrintable(keys->value("Exec")));
    if (linked) {
      QVERIFY2(*named != program, qPrintable(*named));
      QCOMPARE(QFileInfo(*named).symLinkTarget(), program);
      QCOMPARE(vesh::platform::desktop_entry::execArgument(*named), *named);  // needs no quoting
    } else {
      QCOMPARE(*named, program);
    }

    const QString url = QStringLiteral("veshagent://auth?code=a%20b&x=$HOME");
    auto handedOver = [&log] {
      QFile file(log);
      return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QProcess xdgOpen;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("XDG_CURRENT_DESKTOP");
    if (!env.contains("DISPLAY")) env.insert("DISPLAY", ":0");  // xdg-open looks for handlers only with one
    xdgOpen.setProcessEnvironment(env);
    xdgOpen.start("/usr/bin/xdg-open", {url});
    QVERIFY(processEnded(xdgOpen));
    QVERIFY2(xdgOpen.exitCode() == 0, xdgOpen.readAllStandardError().constData());
    QCOMPARE(handedOver(), url.toUtf8() + "\n");

    QFile::remove(log);
    QProcess gio;
    gio.start("gio", {"launch", file, url});
    QVERIFY(processEnded(gio));
    QVERIFY2(gio.exitCode() == 0, gio.readAllStandardError().constData());
    QTRY_COMPARE(handedOver(), url.toUtf8() + "\n");
  }

  // Where the link itself would need quoting, the entry names the program,
  // quoted and escaped.
  void aDataFolderThatNeedsQuoting() {
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    const QString quoted = qEnvironmentVariable("VESH_TEST_DIR") + "/data $home";
    qputenv("XDG_DATA_HOME", quoted.toLocal8Bit());
    const auto restore = qScopeGuard([&] { qputenv("XDG_DATA_HOME", dataHome); });
    registerUrlScheme("/opt/vesh agent/vesh-agent");
    const QString file = quoted + "/applications/vesh-agent.desktop";
    QFile entry(file);
    QVERIFY(entry.open(QIODevice::ReadOnly));
    QVERIFY(entry.readAll().contains("Exec=\"/opt/vesh agent/vesh-agent\" %u\n"));
    QProcess validate;
    validate.start("desktop-file-validate", {file});
    QVERIFY(processEnded(validate));
    QCOMPARE(validate.readAllStandardOutput(), QByteArray());
    QVERIFY(!QFileInfo::exists(quoted + "/vesh-agent/bin/vesh-agent"));
  }

  // An installed entry that starts this very program handles the scheme: no
  // user entry of the same name is written over it, which would hide it from
  // the menu. One that starts another program does not count.
  void anInstalledEntryIsNotHidden() {
    const QByteArray dataDirs = qgetenv("XDG_DATA_DIRS");
    const QString system = qEnvironmentVariable("VESH_TEST_DIR") + "/system-share";
    QVERIFY(QDir().mkpath(system + "/applications"));
    qputenv("XDG_DATA_DIRS", (system + ":" + dataDirs).toLocal8Bit());
    const auto restore = qScopeGuard([&] { qputenv("XDG_DATA_DIRS", dataDirs); });
    const QString user =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/applications/vesh-agent.desktop";
    for (const QString& installedFor : {QStringLiteral("/usr/bin/vesh-agent"), QStringLiteral("/opt/other/vesh-agent")}) {
      QFile::remove(user);
      QFile installed(system + "/applications/vesh-agent.desktop");
      QVERIFY(installed.open(QIODevice::WriteOnly | QIODevice::Truncate));
      installed.write("[Desktop Entry]\nType=Application\nName=Vesh Agent\nExec=" + installedFor.toUtf8() +
                      " %u\nMimeType=x-scheme-handler/veshagent;\n");
      installed.close();
      registerUrlScheme("/usr/bin/vesh-agent");
      QCOMPARE(QFileInfo::exists(user), installedFor != QStringLiteral("/usr/bin/vesh-agent"));
    }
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
