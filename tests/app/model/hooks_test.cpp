// The agents' hooks and the login item through the model, on the real
// configuration files of a temporary HOME: install, remove and status, each
// failure as its one line, and the start-up rewrite after the program moved.
#include "app/model/app_model.h"
#include "engine/functions.h"
#include "support.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace vesh::app;

namespace {

const QString kHook = QStringLiteral(VESH_BIN_DIR "/veshagent-hook");

QString configPath(vesh::AgentKind agent) { return QString::fromStdString(vesh::agent_config_path(agent)); }
QString claudeConfig() { return configPath(vesh::AgentKind::ClaudeCode); }
QString codexConfig() { return configPath(vesh::AgentKind::Codex); }

QByteArray read(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

bool write(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QString command(vesh::AgentKind agent) {
  return QString::fromStdString(vesh::installed_hook_command(agent).value_or("(none)"));
}

QVariantMap status(bool claude, bool codex) { return {{"claudeCode", claude}, {"codex", codex}}; }

class HooksTest : public QObject {
  Q_OBJECT

  const QString scratch_ = support::env("VESH_TEST_DIR");

  void clean() {
    QFile::remove(claudeConfig());
    QFile::remove(codexConfig());
  }

 private slots:
  void init() {
    clean();
    AppModel::setHookProgram(kHook);
  }
  void cleanupTestCase() { AppModel::setHookProgram(std::nullopt); }

  void installRemoveAndStatus() {
    Preferences preferences;
    AppModel model(preferences, false);
    QVERIFY(model.hookStatus().isEmpty());  // nothing read without listening
    model.refreshHookStatus();
    QCOMPARE(model.property("hookStatus").toMap(), status(false, false));

    QSignalSpy changed(&model, &AppModel::hookStatusChanged);
    model.setHooks(AgentKind::ClaudeCode, true);
    QCOMPARE(model.hookError(), QString());
    QCOMPARE(model.property("hookStatus").toMap(), status(true, false));
    QVERIFY(!changed.isEmpty());
    QVERIFY2(command(vesh::AgentKind::ClaudeCode).contains(kHook), qPrintable(command(vesh::AgentKind::ClaudeCode)));
    QCOMPARE(read(codexConfig()), QByteArray("(missing)"));

    model.setHooks(AgentKind::Codex, true);
    QCOMPARE(model.property("hookStatus").toMap(), status(true, true));
    model.setHooks(AgentKind::ClaudeCode, false);
    QCOMPARE(model.hookError(), QString());
    QCOMPARE(model.property("hookStatus").toMap(), status(false, true));
    QCOMPARE(command(vesh::AgentKind::ClaudeCode), QStringLiteral("(none)"));
    // Removing what is not there is no failure.
    model.setHooks(AgentKind::ClaudeCode, false);
    QCOMPARE(model.hookError(), QString());

    // A change made behind the model's back shows after the next refresh.
    QVERIFY(vesh::uninstall_hooks(vesh::AgentKind::Codex).has_value());
    QCOMPARE(model.property("hookStatus").toMap(), status(false, true));
    model.refreshHookStatus();
    QCOMPARE(model.property("hookStatus").toMap(), status(false, false));
  }

  // Each failure is one line naming what failed; the next success of either
  // kind clears it, and the status is read again whatever happened.
  void failuresAreOneLine() {
    Preferences preferences;
    AppModel model(preferences, false);

    QVERIFY(write(claudeConfig(), "[1, 2]"));
    model.setHooks(AgentKind::ClaudeCode, true);
    QCOMPARE(model.hookError(),
             "Claude Code: " + claudeConfig() + " is not a JSON object; leaving it unchanged");
    QCOMPARE(read(claudeConfig()), QByteArray("[1, 2]"));
    QCOMPARE(model.property("hookStatus").toMap(), status(false, false));

    model.setHooks(AgentKind::Codex, true);  // the Claude Code hooks are still missing
    QCOMPARE(model.hookError(), QString());
    QCOMPARE(model.property("hookStatus").toMap(), status(false, true));

    // A hook program that is not there, or cannot run, is never installed.
    const QString notExecutable = scratch_ + "/plain/veshagent-hook";
    QVERIFY(write(notExecutable, "#!/bin/sh\n"));
    const QString folder = scratch_ + "/folder/veshagent-hook";
    QVERIFY(QDir().mkpath(folder));
    const QString before = QString::fromUtf8(read(codexConfig()));
    for (const QString& program : {scratch_ + "/nowhere/veshagent-hook", notExecutable, folder}) {
      AppModel::setHookProgram(program);
      model.setHooks(AgentKind::Codex, true);
      QCOMPARE(model.hookError(), "Codex: hook program not found: " + program);
      QCOMPARE(QString::fromUtf8(read(codexConfig())), before);
    }
    AppModel::setHookProgram(kHook);

    // The login item shares the line: a failure of one clears on a success
    // of the other.
    const QString autostart = support::env("XDG_CONFIG_HOME") + "/autostart";
    QDir(autostart).removeRecursively();
    QVERIFY(write(autostart, "a file where the folder belongs"));
    model.setLaunchAtLogin(true);
    QVERIFY2(model.hookError().startsWith("Launch at login: "), qPrintable(model.hookError()));
    QVERIFY(model.hookError().size() > QStringLiteral("Launch at login: ").size());
    QCOMPARE(model.launchAtLoginEnabled(), false);
    model.setHooks(AgentKind::Codex, true);
    QCOMPARE(model.hookError(), QString());

    QVERIFY(write(claudeConfig(), "\"text\""));
    model.setHooks(AgentKind::ClaudeCode, true);
    QVERIFY(model.hookError().startsWith("Claude Code: "));
    QVERIFY(QFile::remove(autostart));
    QSignalSpy enabled(&model, &AppModel::launchAtLoginEnabledChanged);
    model.setProperty("launchAtLogin", true);
    QCOMPARE(model.hookError(), QString());
    QCOMPARE(model.launchAtLoginEnabled(), true);
    QCOMPARE(enabled.size(), 1);
    QVERIFY(QFile::exists(autostart + "/vesh-agent.desktop"));
    model.setLaunchAtLogin(false);
    QCOMPARE(model.launchAtLoginEnabled(), false);
    QVERIFY(!QFile::exists(autostart + "/vesh-agent.desktop"));
  }

  // After the program's folder moved, the next start points the installed
  // hooks at the new place, and only those; with no hook program at the new
  // place nothing is rewritten.
  void startFollowsAMovedProgram() {
    const QString oldBin = scratch_ + "/old/bin";
    const QString newBin = scratch_ + "/new/bin";
    QVERIFY(QDir().mkpath(oldBin));
    QVERIFY(QFile::copy(kHook, oldBin + "/veshagent-hook"));
    AppModel::setHookProgram(oldBin + "/veshagent-hook");
    {
      Preferences preferences;
      AppModel model(preferences, false);
      model.setHooks(AgentKind::ClaudeCode, true);
      QCOMPARE(model.hookError(), QString());
    }
    const QByteArray others = "{\n  \"hooks\": {}\n}\n";
    QVERIFY(write(codexConfig(), others));
    QVERIFY(command(vesh::AgentKind::ClaudeCode).contains(oldBin));

    QVERIFY(QDir().mkpath(scratch_ + "/new"));
    QVERIFY(QDir().rename(oldBin, newBin));
    AppModel::setHookProgram(newBin + "/veshagent-hook");
    {
      Preferences preferences;
      AppModel model(preferences, true);
      QVERIFY2(command(vesh::AgentKind::ClaudeCode).contains(newBin), qPrintable(command(vesh::AgentKind::ClaudeCode)));
      QVERIFY(!command(vesh::AgentKind::ClaudeCode).contains(oldBin));
      QCOMPARE(read(codexConfig()), others);
      QCOMPARE(model.property("hookStatus").toMap(), status(true, false));
    }

    const QByteArray rewritten = read(claudeConfig());
    AppModel::setHookProgram(scratch_ + "/gone/bin/veshagent-hook");
    {
      Preferences preferences;
      AppModel model(preferences, true);
      QCOMPARE(read(claudeConfig()), rewritten);
      QCOMPARE(read(codexConfig()), others);
      QCOMPARE(model.hookError(), QString());  // the start-up rewrite is silent
    }
  }

  // Hooks that name another copy's hook follow the login item's rule: an
  // installed copy takes them over, a build tree only when that hook is gone.
  void hooksFollowTheInstalledCopy_data() {
    QTest::addColumn<QString>("named");  // the hook the hooks run before: other, gone, link, none
    QTest::addColumn<bool>("installed");  // this copy is an installed one
    QTest::addColumn<QString>("want");    // this, other or none
    QTest::newRow("a build tree after an installed copy") << "other" << false << "other";
    QTest::newRow("an installed copy after a build tree") << "other" << true << "this";
    QTest::newRow("a build tree after a deleted copy") << "gone" << false << "this";
    QTest::newRow("an installed copy after a deleted copy") << "gone" << true << "this";
    QTest::newRow("a build tree, hooks through a link to its hook") << "link" << false << "this";
    QTest::newRow("no hooks: none written") << "none" << true << "none";
  }
  void hooksFollowTheInstalledCopy() {
    QFETCH(QString, named);
    QFETCH(bool, installed);
    QFETCH(QString, want);
    static int n = 0;
    const QString tree = scratch_ + "/follow-" + QString::number(++n);
    const QString self = tree + "/this/bin/veshagent-hook";
    const QString other = tree + "/other copy's/libexec/veshagent-hook";
    for (const QString& hook : {self, other}) {
      QVERIFY(QDir().mkpath(QFileInfo(hook).path()));
      QVERIFY(QFile::copy(kHook, hook));
    }
    const QString gone = tree + "/gone/bin/veshagent-hook";
    const QString link = tree + "/link/veshagent-hook";
    QVERIFY(QDir().mkpath(QFileInfo(link).path()));
    QVERIFY(QFile::link(self, link));
    const QMap<QString, QString> programs{{"this", self}, {"other", other}, {"gone", gone}, {"link", link}};
    for (auto agent : {vesh::AgentKind::ClaudeCode, vesh::AgentKind::Codex})
      if (named != u"none") QVERIFY(vesh::install_hooks(agent, QFile::encodeName(programs[named]).toStdString()));

    AppModel::repointHooks(self, installed);
    for (auto [agent, word] : {std::pair{vesh::AgentKind::ClaudeCode, "claude-code"}, {vesh::AgentKind::Codex, "codex"}}) {
      const QString expected = want == u"none" ? QStringLiteral("(none)")
                                               : "'" + QString(programs[want]).replace("'", "'\\''") + "' " + word;
      QCOMPARE(command(agent), expected);
    }
    if (want == u"none") QVERIFY(!QFile::exists(claudeConfig()) && !QFile::exists(codexConfig()));
  }

  // Which hook the hooks name, by the layout around the program: an installed
  // tree's libexec copy wins over the shell's link in bin/, a build tree
  // keeps the hook beside the program.
  void hookProgramByLayout_data() {
    QTest::addColumn<QStringList>("executables");  // under the tree, besides bin/vesh-agent
    QTest::addColumn<QStringList>("links");        // bin/veshagent-hook -> libexec copy
    QTest::addColumn<QString>("want");
    QTest::newRow("build tree") << QStringList{"bin/veshagent-hook"} << QStringList{} << "bin/veshagent-hook";
    QTest::newRow("installed") << QStringList{"libexec/vesh-agent/veshagent-hook"}
                               << QStringList{"bin/veshagent-hook"} << "libexec/vesh-agent/veshagent-hook";
    QTest::newRow("installed, link removed") << QStringList{"libexec/vesh-agent/veshagent-hook"} << QStringList{}
                                             << "libexec/vesh-agent/veshagent-hook";
    QTest::newRow("libexec copy not runnable")
        << QStringList{"bin/veshagent-hook", "-libexec/vesh-agent/veshagent-hook"} << QStringList{}
        << "bin/veshagent-hook";
    QTest::newRow("no hook anywhere") << QStringList{} << QStringList{} << "bin/veshagent-hook";
  }
  void hookProgramByLayout() {
    QFETCH(QStringList, executables);
    QFETCH(QStringList, links);
    QFETCH(QString, want);
    static int n = 0;
    const QString tree = scratch_ + "/layout-" + QString::number(++n);
    for (QString file : executables) {
      const bool runnable = !file.startsWith('-');
      if (!runnable) file.remove(0, 1);
      QVERIFY(QDir().mkpath(QFileInfo(tree + '/' + file).path()));
      QVERIFY(QFile::copy(kHook, tree + '/' + file));
      if (!runnable) QVERIFY(QFile::setPermissions(tree + '/' + file, QFile::ReadOwner | QFile::WriteOwner));
    }
    for (const QString& link : links) {
      QVERIFY(QDir().mkpath(QFileInfo(tree + '/' + link).path()));
      QVERIFY(QFile::link("../libexec/vesh-agent/veshagent-hook", tree + '/' + link));
    }
    QCOMPARE(AppModel::hookProgramIn(tree + "/bin"), tree + '/' + want);
  }
};

}  // namespace

QTEST_GUILESS_MAIN(HooksTest)
#include "hooks_test.moc"
