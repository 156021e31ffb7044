// The autostart entry: Exec quoting and the statuses read back from the file.
#include "app/platform/desktop_entry.h"
#include "app/platform/login_item.h"
#include "tests/app/process_end.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using namespace vesh::platform;

namespace {

// Every test reads and writes the entry through this per-user autostart path; cleanup() deletes it
// after each test, so each data row starts with no entry.
QString entryPath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/autostart/vesh-agent.desktop";
}

// A copy of the program that starts: named like it, really this test.
QString runningProgram() {
  // A symlink named vesh-agent that points at this test binary gives follow() a program with the
  // real name that exists and runs; QFile::link does not overwrite, so later calls reuse the link
  // made by the first.
  const QString link = QDir::homePath() + "/running/vesh-agent";
  QDir().mkpath(QFileInfo(link).absolutePath());
  QFile::link(QCoreApplication::applicationFilePath(), link);
  return link;
}

// Truncate so that a shorter entry leaves none of an earlier one behind; the autostart folder must
// already exist, or the open fails and the QVERIFY returns from this helper only.
void writeEntry(const QByteArray& text) {
  QFile file(entryPath());
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(text);
}

}  // namespace

class LoginItemTest : public QObject {
  Q_OBJECT
 private slots:
  void cleanup() { QFile::remove(entryPath()); }

  void execQuoting_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("exec");
    QTest::newRow("plain") << "/opt/vesh/bin/vesh-agent" << "/opt/vesh/bin/vesh-agent";
    QTest::newRow("space") << "/home/a b/vesh-agent" << "\"/home/a b/vesh-agent\"";
    QTest::newRow("double quote") << "/x/a\"b" << "\"/x/a\\\\\"b\"";
    QTest::newRow("single quote") << "/x/it's" << "\"/x/it's\"";
    QTest::newRow("dollar") << "/x/$HOME" << "\"/x/\\\\$HOME\"";
    QTest::newRow("backslash") << "/x/a\\b" << "\"/x/a\\\\\\\\b\"";
    QTest::newRow("backtick") << "/x/a`b" << "\"/x/a\\\\`b\"";
    QTest::newRow("percent") << "/x/100%" << "/x/100%%";
    QTest::newRow("percent and space") << "/x/a %u" << "\"/x/a %%u\"";
    QTest::newRow("semicolon") << "/x/a;b" << "\"/x/a;b\"";
  }
  // Each row is also a round trip: parsing the written Exec must give back the exact program path.
  void execQuoting() {
    QFETCH(QString, program);
    QFETCH(QString, exec);
    QCOMPARE(login_item::execValue(program), exec);
    QCOMPARE(desktop_entry::execProgram(exec), std::optional<QString>(program));
  }

  void execProgramMalformed_data() {
    QTest::addColumn<QString>("exec");
    QTest::newRow("empty") << "";
    QTest::newRow("blank") << "   ";
    QTest::newRow("unclosed quote") << "\"/x/a b";
  }
  void execProgramMalformed() {
    QFETCH(QString, exec);
    QCOMPARE(desktop_entry::execProgram(exec), std::nullopt);
  }

  // What desktop-file-validate, the reference reader, makes of a written entry.
  void writtenEntryIsValid() {
    QVERIFY(login_item::set(true).has_value());
    QProcess validate;
    validate.start("desktop-file-validate", {entryPath()});
    QVERIFY(processEnded(validate));
    QCOMPARE(validate.readAllStandardOutput() + validate.readAllStandardError(), QByteArray());
    QCOMPARE(validate.exitCode(), 0);
  }

  // Rows cover the reading rules: a program found on PATH counts as enabled even if it is not this
  // one; Hidden counts only in the [Desktop Entry] group; after a quoted program path the
  // arguments are ignored; a file that exists but is not executable is "not found".
  void statuses_data() {
    QTest::addColumn<QByteArray>("file");  // empty: no file
    QTest::addColumn<QString>("text");
    const QByteArray self = login_item::execValue(QCoreApplication::applicationFilePath()).toUtf8();
    QTest::newRow("no file") << QByteArray() << "not registered";
    QTest::newRow("ours") << "[Desktop Entry]\nType=Application\nExec=" + self + "\n" << "enabled";
    QTest::newRow("program on PATH") << QByteArray("[Desktop Entry]\nExec=sh -c true\n") << "enabled";
    QTest::newRow("hidden") << "[Desktop Entry]\nExec=" + self + "\nHidden=true\n"
                            << "disabled in the desktop's startup settings";
    QTest::newRow("gnome disabled") << "[Desktop Entry]\nExec=" + self + "\nX-GNOME-Autostart-enabled=false\n"
                                    << "disabled in the desktop's startup settings";
    QTest::newRow("gnome enabled") << "[Desktop Entry]\nExec=" + self + "\nX-GNOME-Autostart-enabled=true\n"
                                   << "enabled";
    QTest::newRow("hidden in another group") << "[Desktop Entry]\nExec=" + self + "\n[Desktop Action x]\nHidden=true\n"
                                             << "enabled";
    QTest::newRow("program gone") << QByteArray("[Desktop Entry]\nExec=\"/nowhere/vesh agent\" --x\n")
                                  << "not found";
    QTest::newRow("not on PATH") << QByteArray("[Desktop Entry]\nExec=vesh-agent-not-installed\n") << "not found";
    QTest::newRow("not executable") << "[Desktop Entry]\nExec=" + QFile::encodeName(QDir::homePath()) + "/plain.txt\n"
                                    << "not found";
    QTest::newRow("no Exec") << QByteArray("[Desktop Entry]\nType=Application\n") << "not found";
  }
  void statuses() {
    QFETCH(QByteArray, file);
    // Created on every row so the "not executable" row points at a real file; a file made by open
    // gets no execute bit.
    QFile plain(QDir::homePath() + "/plain.txt");
    QVERIFY(plain.open(QIODevice::WriteOnly));
    QFETCH(QString, text);
    if (!file.isEmpty()) {
      QVERIFY(QDir().mkpath(QFileInfo(entryPath()).absolutePath()));
      writeEntry(file);
    }
    QCOMPARE(login_item::statusText(login_item::status()), text);
  }

  void onOffRoundTrip() {
    // Removing an entry that does not exist must still succeed.
    QVERIFY(login_item::set(false).has_value());  // nothing to remove is fine
    QCOMPARE(login_item::status(), login_item::Status::NotRegistered);
    // "on" over an entry the user disabled writes it enabled again.
    QVERIFY(QDir().mkpath(QFileInfo(entryPath()).absolutePath()));
    // An entry the user hid, pointing at another program; set(true) must replace both the Hidden
    // flag and the Exec.
    writeEntry("[Desktop Entry]\nExec=/bin/true\nHidden=true\n");
    QVERIFY(login_item::set(true).has_value());
    QCOMPARE(login_item::status(), login_item::Status::Enabled);
    const auto keys = desktop_entry::read(entryPath());
    QVERIFY(keys);
    QCOMPARE(desktop_entry::execProgram(keys->value("Exec")), QCoreApplication::applicationFilePath());
    QVERIFY(login_item::set(false).has_value());
    QVERIFY(!QFile::exists(entryPath()));
  }

  // At start the entry follows the program, as the hooks do, but only an
  // entry as set() wrote it, and a build tree (overRunnable off) takes it only
  // from a copy that can no longer start.
  void followsTheProgram_data() {
    // The entry is rewritten only when it is exactly in set()'s layout, enabled and not hidden,
    // with no extra arguments, and its program is either gone or overRunnable is on; an entry that
    // already names the running program is left as it is.
    QTest::addColumn<QByteArray>("before");  // empty: no entry
    QTest::addColumn<bool>("overRunnable");
    QTest::addColumn<bool>("rewritten");
    // An executable shell script stands for an installed copy that can still start, so only
    // overRunnable decides whether it is replaced.
    const QString copy = QDir::homePath() + "/installed/bin/vesh-agent";
    QDir().mkpath(QFileInfo(copy).absolutePath());
    QFile program(copy);
    if (program.open(QIODevice::WriteOnly)) program.write("#!/bin/sh\n");
    program.close();
    program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The exact text that set() writes, so the rewrite check below can compare bytes; "enabled"
    // lets one row build an entry the user turned off.
    const auto ours = [](const QString& exec, const QByteArray& enabled = "true") {
      return "[Desktop Entry]\nType=Application\nName=Vesh Agent\nExec=" + exec.toUtf8() +
             "\nTerminal=false\nX-GNOME-Autostart-enabled=" + enabled + "\n";
    };
    const QString gone = "\"/gone/build tree/bin/vesh-agent\"";
    QTest::newRow("no entry") << QByteArray() << true << false;
    QTest::newRow("a gone copy, from a build tree") << ours(gone) << false << true;
    QTest::newRow("a gone copy, installed") << ours(gone) << true << true;
    QTest::newRow("a copy that starts, from a build tree") << ours(copy) << false << false;
    QTest::newRow("a copy that starts, installed") << ours(copy) << true << true;
    QTest::newRow("this program") << ours(runningProgram()) << true << false;
    QTest::newRow("turned off by the user") << ours(gone, "false") << true << false;
    QTest::newRow("hidden by the user") << ours(gone) + "Hidden=true\n" << true << false;
    QTest::newRow("an option added by hand") << ours(gone + " --quiet") << true << false;
  }
  void followsTheProgram() {
    QFETCH(QByteArray, before);
    QFETCH(bool, overRunnable);
    QFETCH(bool, rewritten);
    if (!before.isEmpty()) {
      QVERIFY(QDir().mkpath(QFileInfo(entryPath()).absolutePath()));
      writeEntry(before);
    }
    QCOMPARE(login_item::follow(runningProgram(), overRunnable), rewritten);
    QFile file(entryPath());
    // With no entry, follow() must not create one.
    if (before.isEmpty()) {
      QVERIFY(!file.exists());
      return;
    }
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray after = file.readAll();
    // An entry that was not rewritten must stay byte for byte as it was.
    if (!rewritten) {
      QCOMPARE(after, before);
      return;
    }
    // The rewritten Exec is the symlink path unquoted, so this comparison relies on the home path
    // having no characters that need quoting.
    QCOMPARE(after, "[Desktop Entry]\nType=Application\nName=Vesh Agent\nExec=" + runningProgram().toUtf8() +
                        "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
    QCOMPARE(login_item::status(), login_item::Status::Enabled);
  }

  void unwritableFolderIsAnError() {
    const QString folder = QFileInfo(entryPath()).absolutePath();
    QDir(folder).removeRecursively();
    // A plain file where the autostart folder belongs makes creating the folder fail, so set(true)
    // has to report an error instead of succeeding.
    QFile blocker(folder);  // a file where the folder should be
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const auto result = login_item::set(true);
    // The blocker goes before the checks, so a failed QVERIFY does not leave it in place for the
    // tests that follow.
    QFile::remove(folder);
    QVERIFY(!result.has_value());
    QVERIFY(!result.error().isEmpty());
  }
};

QTEST_GUILESS_MAIN(LoginItemTest)
#include "login_item_test.moc"
