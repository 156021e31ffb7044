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

#include <chrono>
#include <memory>

using namespace vesh::platform;

namespace {

// Another copy of the program that can run.
QString otherCopy() {
  // Writes a bare shell script and marks it executable, so its path is a program that can run.
  // Each call rewrites the same file.
  const QString program = qEnvironmentVariable("VESH_TEST_DIR") + "/other-copy/bin/vesh-agent";
  QDir().mkpath(QFileInfo(program).absolutePath());
  QFile file(program);
  if (file.open(QIODevice::WriteOnly)) file.write("#!/bin/sh\n");
  file.close();
  file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return program;
}

// Sixty seconds, the ceiling for each QTRY wait and for each process started by the tests.
constexpr int kWait = 60'000;

// An xdg-open of its own first on PATH while alive, that records its
// arguments, then runs `script`; an empty script leaves none on PATH at all.
class FakeOpen {
 public:
  // The PATH in force at construction is saved, and the destructor puts it back.
  explicit FakeOpen(const QByteArray& script) : path_(qgetenv("PATH")) {
    // The counter gives every fake a fresh folder, so a log left by an earlier fake is never read
    // again.
    static int made = 0;
    folder_ = qEnvironmentVariable("VESH_TEST_DIR") + "/fake-open-" + QString::number(++made);
    QDir().mkpath(folder_);
    // With no script, PATH becomes just this empty folder. No xdg-open is found there, and no
    // other program on PATH is either.
    if (script.isEmpty()) {
      qputenv("PATH", QFile::encodeName(folder_));
      return;
    }
    QFile file(folder_ + "/xdg-open");
    if (file.open(QIODevice::WriteOnly))
      file.write("#!/bin/sh\necho \"$# $1\" >>\"" + QFile::encodeName(log()) + "\"\n" + script + "\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Prepended, so this xdg-open is found before any other.
    qputenv("PATH", QFile::encodeName(folder_) + ":" + path_);
  }
  ~FakeOpen() { qputenv("PATH", path_); }
  // The last call's "count first-argument".
  QString arguments() const { return lines().value(lines().size() - 1); }
  // The number of times the fake xdg-open has run, one log line per run.
  qsizetype runs() const { return lines().size(); }

 private:
  QString log() const { return folder_ + "/calls"; }
  QStringList lines() const {
    QFile file(log());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)
                                          : QStringList();
  }
  QByteArray path_;
  QString folder_;
};

// The warnings logged while alive.
class Warnings {
 public:
  // Qt's message handler is a plain function, so this instance's list is reached through a static
  // pointer. Only one Warnings can be alive at a time, since a second one would overwrite the
  // statics.
  Warnings() {
    lines_ = &lines;
    previous_ = qInstallMessageHandler(&Warnings::handle);
  }
  // The earlier handler is put back before the pointer is cleared, so handle never writes to a
  // list that is gone.
  ~Warnings() {
    qInstallMessageHandler(previous_);
    lines_ = nullptr;
  }
  qsizetype count(const QString& line) const { return lines.count(line); }
  QStringList lines;

 private:
  static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // Only warnings are kept. Every message is still passed on to the earlier handler.
    if (lines_ && type == QtWarningMsg) lines_->append(message);
    previous_(type, context, message);
  }
  static inline QStringList* lines_ = nullptr;
  static inline QtMessageHandler previous_ = nullptr;
};

}  // namespace

class DesktopTest : public QObject {
  Q_OBJECT
 private slots:
  void safeWebUrls_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("safe");
    QTest::newRow("https") << "https://example.com/pricing#x" << true;
    QTest::newRow("HTTPS upper case") << "HTTPS://example.com/" << true;
    QTest::newRow("http remote") << "http://example.com/" << false;
    // Plain http is allowed only to loopback: all of 127/8, ::1 and the name localhost.
    QTest::newRow("http loopback v4") << "http://127.0.0.1:8787/auth/done" << true;
    QTest::newRow("http loopback 127/8") << "http://127.1.2.3/" << true;
    QTest::newRow("http loopback v6") << "http://[::1]:3000/" << true;
    QTest::newRow("http localhost") << "http://localhost:5173/" << true;
    // The host must be localhost itself; a name that only begins with it is remote.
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
    // A space plus shell substitution, backtick and quote characters: if any shell ran over the
    // URL, the logged text would differ.
    const QUrl url("https://example.com/a b?q=$(touch /tmp/x)&r=`id`;'");
    QVERIFY(openUrl(url));
    auto opened = [] {
      QFile log(qEnvironmentVariable("VESH_TEST_OPEN_LOG"));
      return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    };
    // The expected log line is the fully encoded form (the space becomes %20) and a newline: one
    // argument, unchanged.
    QTRY_COMPARE_WITH_TIMEOUT(opened(), url.toString(QUrl::FullyEncoded).toUtf8() + "\n", 60'000);
  }

  // Opening watched: what xdg-open's end tells, heard once and never before
  // openUrl returns; xdg-open gets the URL as its one argument.
  void watchedOpenTellsWhetherItOpened_data() {
    QTest::addColumn<QByteArray>("script");  // the rest of xdg-open; empty: none on PATH
    QTest::addColumn<bool>("opened");
    QTest::newRow("ends well") << QByteArray("exit 0") << true;
    QTest::newRow("no browser found") << QByteArray("exit 3") << false;
    QTest::newRow("no such file") << QByteArray("exit 2") << false;
    QTest::newRow("the browser failed") << QByteArray("exit 4") << false;
    // xdg-open kills itself, so it ends by a signal and not with an exit code.
    QTest::newRow("ended by a signal") << QByteArray("kill -KILL $$") << false;
    QTest::newRow("not on PATH") << QByteArray() << false;
  }
  void watchedOpenTellsWhetherItOpened() {
    QFETCH(QByteArray, script);
    QFETCH(bool, opened);
    const FakeOpen fake(script);
    const QUrl url("https://example.com/a b?q=$(touch /tmp/x)&r=`id`;'");
    QList<bool> heard;
    QObject context;
    openUrl(url, &context, [&](bool answer) { heard << answer; });
    // The callback is never run before openUrl returns, even when xdg-open cannot be found.
    QVERIFY(heard.isEmpty());
    // Exactly one answer is heard: the timeout also waits for any second call.
    QTRY_COMPARE_WITH_TIMEOUT(heard.size(), 1, kWait);
    QCOMPARE(heard.first(), opened);
    // "1 " shows that xdg-open got exactly one argument, the encoded URL.
    if (!script.isEmpty()) QCOMPARE(fake.arguments(), "1 " + url.toString(QUrl::FullyEncoded));
  }

  // A browser still starting when the ceiling comes counts as opened; how it
  // ends later says nothing more. A context gone first hears nothing.
  void watchedOpenPastTheCeilingOrUnheard() {
    // This xdg-open waits until the go file exists, then exits with status 3.
    const FakeOpen fake("while [ ! -e \"$VESH_TEST_DIR/go\" ]; do sleep 0.05; done\nexit 3");
    // Removes go on the way out, so a later test never finds it already there.
    const auto released = qScopeGuard([] { QFile::remove(qEnvironmentVariable("VESH_TEST_DIR") + "/go"); });
    auto release = [] {
      QFile go(qEnvironmentVariable("VESH_TEST_DIR") + "/go");
      return go.open(QIODevice::WriteOnly);
    };
    Warnings warnings;
    QList<bool> heard;
    QObject context;
    // With a 100 ms ceiling, xdg-open is still waiting when it passes, so the answer is true.
    openUrl(QUrl("https://example.com/"), &context, [&](bool answer) { heard << answer; }, std::chrono::milliseconds(100));
    QTRY_COMPARE_WITH_TIMEOUT(heard, QList<bool>{true}, kWait);
    // After release, xdg-open exits with 3. That is logged as a warning, but the answer heard
    // stays the single true.
    QVERIFY(release());
    QTRY_VERIFY_WITH_TIMEOUT(warnings.count("xdg-open failed with status 3") == 1, kWait);
    QCOMPARE(heard, QList<bool>{true});

    // Removes go again so that the second xdg-open blocks as well.
    QFile::remove(qEnvironmentVariable("VESH_TEST_DIR") + "/go");
    auto gone = std::make_unique<QObject>();
    bool called = false;
    openUrl(QUrl("https://example.com/"), gone.get(), [&](bool) { called = true; });
    // Waits for the second run's log line, so the context is destroyed while xdg-open is known to
    // be running.
    QTRY_COMPARE_WITH_TIMEOUT(fake.runs(), 2, kWait);
    gone.reset();
    QVERIFY(release());
    // Once the second failure is logged, xdg-open has ended, and the callback of the destroyed
    // context was not run.
    QTRY_VERIFY_WITH_TIMEOUT(warnings.count("xdg-open failed with status 3") == 2, kWait);
    QVERIFY(!called);
  }

  // The handler entry is valid and really starts the program from a link,
  // through the reference reader, through xdg-open without a desktop
  // environment (which splits Exec at blanks and ignores quotes) and through
  // GLib's launcher, whatever the program's path holds.
  void registersTheSchemeHandler_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("linked");
    // linked says whether the entry is expected to name a link to the program rather than the
    // program's own path.
    QTest::newRow("plain") << "plain" << false;
    QTest::newRow("space, quote, dollar") << "vesh agent \"$HOME\"" << true;
    // A path holding %u would read as a field code in Exec; the backslash and backtick would need
    // escaping.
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
      // The handler prints each argument it gets on a line of its own, so one line means one
      // argument.
      script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" >>\"$HANDLER_LOG\"\n");
    }
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString log = qEnvironmentVariable("VESH_TEST_DIR") + "/handler.log";
    // Set in this process's environment so that the handlers that xdg-open and gio start inherit
    // it.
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
    // Registration finishes in the background, so the default handler is polled until it is set.
    QTRY_COMPARE_WITH_TIMEOUT(queryDefault(), QByteArray("vesh-agent.desktop"), 60'000);
    QProcess validate;
    validate.start("desktop-file-validate", {file});
    QVERIFY(processEnded(validate));
    // The validator prints nothing and exits with 0 only when the entry is valid.
    QCOMPARE(validate.readAllStandardOutput(), QByteArray());
    QCOMPARE(validate.exitCode(), 0);
    const auto keys = vesh::platform::desktop_entry::read(file);
    QVERIFY(keys);
    const auto named = vesh::platform::desktop_entry::execProgram(keys->value("Exec"));
    QVERIFY(named);
    QVERIFY2(keys->value("Exec").endsWith(" %u"), qPrintable(keys->value("Exec")));
    if (linked) {
      // The Exec names a link whose target is the program, and the link's own path needs no
      // quoting at all.
      QVERIFY2(*named != program, qPrintable(*named));
      QCOMPARE(QFileInfo(*named).symLinkTarget(), program);
      QCOMPARE(vesh::platform::desktop_entry::execArgument(*named), *named);  // needs no quoting
    } else {
      QCOMPARE(*named, program);
    }

    // %20 and $HOME must reach the handler exactly as written, neither decoded nor expanded.
    const QString url = QStringLiteral("veshagent://auth?code=a%20b&x=$HOME");
    auto handedOver = [&log] {
      QFile file(log);
      return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QProcess xdgOpen;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without XDG_CURRENT_DESKTOP, xdg-open takes its generic path, the one that splits Exec at
    // blanks.
    env.remove("XDG_CURRENT_DESKTOP");
    // xdg-open looks for handlers only with a display: the test desktop's own.
    QVERIFY(env.contains("DISPLAY"));
    xdgOpen.setProcessEnvironment(env);
    // The full path bypasses any fake xdg-open put on PATH.
    xdgOpen.start("/usr/bin/xdg-open", {url});
    QVERIFY(processEnded(xdgOpen));
    QVERIFY2(xdgOpen.exitCode() == 0, xdgOpen.readAllStandardError().constData());
    QCOMPARE(handedOver(), url.toUtf8() + "\n");

    QFile::remove(log);
    QProcess gio;
    gio.start("gio", {"launch", file, url});
    QVERIFY(processEnded(gio));
    QVERIFY2(gio.exitCode() == 0, gio.readAllStandardError().constData());
    // gio may return before the handler has written its log, so the log is polled.
    QTRY_COMPARE_WITH_TIMEOUT(handedOver(), url.toUtf8() + "\n", 60'000);
  }

  // Where the link itself would need quoting, the entry names the program,
  // quoted and escaped.
  void aDataFolderThatNeedsQuoting() {
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    // The data folder holds a space and a dollar sign; the guard below restores XDG_DATA_HOME.
    const QString quoted = qEnvironmentVariable("VESH_TEST_DIR") + "/data $home";
    qputenv("XDG_DATA_HOME", quoted.toLocal8Bit());
    const auto restore = qScopeGuard([&] { qputenv("XDG_DATA_HOME", dataHome); });
    registerUrlScheme("/opt/vesh agent/vesh-agent");
    const QString file = quoted + "/applications/vesh-agent.desktop";
    QFile entry(file);
    QVERIFY(entry.open(QIODevice::ReadOnly));
    // The program path has a space, so Exec holds it in double quotes.
    QVERIFY(entry.readAll().contains("Exec=\"/opt/vesh agent/vesh-agent\" %u\n"));
    QProcess validate;
    validate.start("desktop-file-validate", {file});
    QVERIFY(processEnded(validate));
    QCOMPARE(validate.readAllStandardOutput(), QByteArray());
    // No link was made under the data folder, because the link's path would need quoting too.
    QVERIFY(!QFileInfo::exists(quoted + "/vesh-agent/bin/vesh-agent"));
  }

  // Beside an installed entry that starts this program or another copy that
  // can run, the user's folder holds no entry of the same name: it would hide
  // the installed one from the menu. One this program wrote before is removed,
  // one it did not write stays as it is, and without a usable installed entry
  // the handler is this program.
  void anInstalledEntryIsNotHidden_data() {
    QTest::addColumn<QString>("installedFor");  // the installed entry's program; empty: none
    QTest::addColumn<QByteArray>("before");     // the user's entry; empty: none
    QTest::addColumn<QString>("after");         // "none", "this" or "unchanged"
    // self is the program that registerUrlScheme is called with below.
    const QString self = "/usr/bin/vesh-agent";
    const QString copy = otherCopy();
    // A path that does not exist, so an installed entry naming it is not usable.
    const QString gone = "/nowhere/bin/vesh-agent";
    // The shape this program writes: NoDisplay, Terminal=false and the program followed by %u.
    const auto ours = [](const QString& program) {
      return "[Desktop Entry]\nType=Application\nName=Vesh Agent\nExec=" + program.toUtf8() +
             " %u\nMimeType=x-scheme-handler/veshagent;\nNoDisplay=true\nTerminal=false\n";
    };
    // A different name, an added option and an Icon mark this entry as not written by this
    // program.
    const QByteArray handWritten =
        "[Desktop Entry]\nType=Application\nName=Vesh Agent (mine)\nExec=" + copy.toUtf8() +
        " --verbose %u\nIcon=vesh-agent\nMimeType=x-scheme-handler/veshagent;\n";
    const QByteArray localInstall = "[Desktop Entry]\nType=Application\nName=Vesh Agent\nExec=" + copy.toUtf8() +
                                    " %u\nIcon=vesh-agent\nTerminal=false\nCategories=Development;\n"
                                    "MimeType=x-scheme-handler/veshagent;\n";
    QTest::newRow("installed for this program") << self << QByteArray() << "none";
    QTest::newRow("installed for another copy") << copy << QByteArray() << "none";
    QTest::newRow("ours for a build tree, installed for this program") << self << ours("/src/build/bin/vesh-agent")
                                                                        << "none";
    QTest::newRow("ours for this program, installed for another copy") << copy << ours(self) << "none";
    QTest::newRow("ours through the link, installed for another copy")
        << copy << ours(QDir::homePath() + "/.local/share/vesh-agent/bin/vesh-agent") << "none";
    QTest::newRow("installed program gone") << gone << QByteArray() << "this";
    QTest::newRow("ours for a gone build tree, nothing installed") << QString() << ours(gone) << "this";
    QTest::newRow("written by hand") << copy << handWritten << "unchanged";
    QTest::newRow("installed into the user's own folder") << QString() << localInstall << "unchanged";
    // An Exec changed by hand, even on an entry of this program's shape, leaves the entry as it
    // is.
    QTest::newRow("ours with an option added by hand")
        << QString() << ours("env VESH=1 /src/build/bin/vesh-agent") << "unchanged";
  }
  void anInstalledEntryIsNotHidden() {
    QFETCH(QString, installedFor);
    QFETCH(QByteArray, before);
    QFETCH(QString, after);
    const QByteArray dataDirs = qgetenv("XDG_DATA_DIRS");
    const QString system = qEnvironmentVariable("VESH_TEST_DIR") + "/system-share";
    // A fresh system folder for each row, so no earlier row's installed entry remains.
    QVERIFY(QDir(system).removeRecursively() && QDir().mkpath(system + "/applications"));
    // Prepended to XDG_DATA_DIRS, so this folder is searched before the real ones.
    qputenv("XDG_DATA_DIRS", (system + ":" + dataDirs).toLocal8Bit());
    const auto restore = qScopeGuard([&] { qputenv("XDG_DATA_DIRS", dataDirs); });
    if (!installedFor.isEmpty()) {
      QFile installed(system + "/applications/vesh-agent.desktop");
      QVERIFY(installed.open(QIODevice::WriteOnly));
      installed.write("[Desktop Entry]\nType=Application\nName=Vesh Agent\nExec=" + installedFor.toUtf8() +
                      " %u\nIcon=vesh-agent\nMimeType=x-scheme-handler/veshagent;\n");
    }
    const QString user =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/applications/vesh-agent.desktop";
    // Each row starts with no user entry, except the one given in before.
    QFile::remove(user);
    if (!before.isEmpty()) {
      QVERIFY(QDir().mkpath(QFileInfo(user).absolutePath()));
      QFile file(user);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(before);
    }

    registerUrlScheme("/usr/bin/vesh-agent");
    QFile file(user);
    if (after == u"none") {
      QVERIFY(!file.exists());
    } else if (after == u"unchanged") {
      QVERIFY(file.open(QIODevice::ReadOnly));
      QCOMPARE(file.readAll(), before);
    } else {
      const auto keys = vesh::platform::desktop_entry::read(user);
      QVERIFY(keys);
      // "this" means a user entry now exists and starts this program with %u.
      QCOMPARE(keys->value("Exec"), QString("/usr/bin/vesh-agent %u"));
    }
  }

  // Another handler the user chose stays the default.
  void keepsTheUsersDefault() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/applications";
    QFile::remove(folder + "/vesh-agent.desktop");
    QFile other(folder + "/other.desktop");
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.write("[Desktop Entry]\nType=Application\nName=Other\nExec=true %u\nMimeType=x-scheme-handler/veshagent;\n");
    other.close();
    QProcess set;
    // The other entry is made the default before registering.
    set.start("xdg-mime", {"default", "other.desktop", "x-scheme-handler/veshagent"});
    QVERIFY(processEnded(set));
    // The background steps end with the desktop database: once it is
    // written they have all run.
    const QString cache = folder + "/mimeinfo.cache";
    // The cache is removed, so its return marks the end of the background steps.
    QFile::remove(cache);
    registerUrlScheme("/opt/vesh/vesh-agent-moved");
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(cache), 60'000);
    QProcess query;
    query.start("xdg-mime", {"query", "default", "x-scheme-handler/veshagent"});
    QVERIFY(processEnded(query));
    // Registering again left the user's chosen handler as the default.
    QCOMPARE(query.readAllStandardOutput().trimmed(), QByteArray("other.desktop"));
  }
};

QTEST_GUILESS_MAIN(DesktopTest)
#include "desktop_test.moc"
