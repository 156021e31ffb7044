// Programs the application starts get only standard input, output and error,
// and the descriptor limit the user had before the application raised its
// own: after a real request to the stand-in service (its keep-alive
// connection open) and with a descriptor a library left without
// close-on-exec, each way of starting a program runs a recorder that lists
// the descriptors it got and its limit.
#include "app/platform/desktop.h"
#include "app/platform/terminal_launcher.h"
#include "core/service/http.h"
#include "core/util/file_limit.h"
#include "core/util/process.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <QTest>

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>

#include <utility>

using namespace vesh;

namespace {

constexpr int kWait = 60'000;

QString scratch() { return qEnvironmentVariable("VESH_TEST_DIR"); }
QString logPath() { return scratch() + "/children.log"; }

// Each recorder call: the name it ran under and its descriptors (number ->
// what it points at), its own listing's folder left out, and its soft
// descriptor limit.
struct Record {
  QString name;
  QMap<QString, QString> fds;
  QString nofile;
  QString session;  // its session id
};

QList<Record> records() {
  QList<Record> out;
  QFile log(logPath());
  if (!log.open(QIODevice::ReadOnly)) return out;
  Record current;  // no name: between records; one with no "end" yet is left out
  for (const QByteArray& raw : log.readAll().split('\n')) {
    const QString line = QString::fromUtf8(raw);
    if (current.name.isEmpty()) {
      current.name = line;
    } else if (line == u"end") {
      out << std::exchange(current, {});
    } else if (line.startsWith(u"fd ")) {
      const QString rest = line.mid(3);
      current.fds.insert(rest.section(u' ', 0, 0), rest.section(u' ', 1));
    } else if (line.startsWith(u"nofile ")) {
      current.nofile = line.mid(7);
    } else if (line.startsWith(u"session ")) {
      current.session = line.mid(8);
    }
  }
  return out;
}

// Records $0's name, its descriptor limit, its session and `ls -l
// /proc/self/fd` as ls sees it: what the recorder inherited (its own script is
// close-on-exec), less ls's listing folder.
const char* kRecorder = R"sh(#!/bin/sh
{
  echo "${0##*/}"
  echo "nofile $(ulimit -n)"
  echo "session $(cut -d' ' -f6 /proc/$$/stat)"
  ls -l /proc/self/fd | sed -n 's|^.* \([0-9][0-9]*\) -> |fd \1 |p' | grep -v ' /proc/[0-9]*/fd$'
  echo end
} >>"$VESH_TEST_DIR/children.log"
)sh";

// The inodes of this process's TCP sockets, with whether each is close-on-exec.
QMap<QString, bool> tcpSockets() {
  QSet<QString> tcp;
  for (const char* table : {"/proc/self/net/tcp", "/proc/self/net/tcp6"}) {
    QFile file(table);
    if (!file.open(QIODevice::ReadOnly)) continue;
    for (const QByteArray& line : file.readAll().split('\n').mid(1)) {
      const QList<QByteArray> fields = line.simplified().split(' ');
      if (fields.size() > 9) tcp.insert(QString::fromLatin1(fields[9]));
    }
  }
  QMap<QString, bool> out;
  for (const QString& fd : QDir("/proc/self/fd").entryList(QDir::System | QDir::NoDotAndDotDot)) {
    char target[256] = {};
    if (::readlink(QFile::encodeName("/proc/self/fd/" + fd).constData(), target, sizeof target - 1) < 0) continue;
    const QString link = QString::fromLatin1(target);
    if (!link.startsWith(u"socket:[")) continue;
    const QString inode = link.mid(8).chopped(1);
    if (!tcp.contains(inode)) continue;
    const int flags = ::fcntl(fd.toInt(), F_GETFD);
    out.insert(inode, flags >= 0 && (flags & FD_CLOEXEC));
  }
  return out;
}

}  // namespace

class ChildrenTest : public QObject {
  Q_OBJECT

  std::unique_ptr<backend::HttpClient> http_;
  int leaked_[2] = {-1, -1};
  rlim_t userLimit_ = 0;

 private slots:
  void initTestCase() {
    const QString bin = scratch() + "/children-bin";
    QVERIFY(QDir().mkpath(bin));
    QFile recorder(bin + "/recorder");
    QVERIFY(recorder.open(QIODevice::WriteOnly));
    recorder.write(kRecorder);
    recorder.close();
    QVERIFY(recorder.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    for (const char* name : {"xdg-open", "xterm", "xdg-mime", "update-desktop-database"})
      QVERIFY(QFile::link(bin + "/recorder", bin + "/" + name));
    QVERIFY(QFile::link(bin + "/xterm", bin + "/x-terminal-emulator"));
    qputenv("PATH", QFile::encodeName(bin) + ":" + qgetenv("PATH"));

    // A real request: its connection stays open for the next one.
    http_ = std::make_unique<backend::HttpClient>(backend::HttpOptions{"children-test"});
    backend::HttpRequest request;
    request.url = qEnvironmentVariable("VESH_TEST_STANDIN_URL").toStdString() + "/_standin/log";
    const auto answer = http_->send(request);
    QVERIFY2(answer, answer ? "" : answer.error().message.c_str());
    QCOMPARE(answer->status, 200L);
    // Its sockets are close-on-exec.
    const QMap<QString, bool> sockets = tcpSockets();
    QVERIFY2(!sockets.isEmpty(), "no connection to the stand-in kept open");
    for (auto it = sockets.begin(); it != sockets.end(); ++it)
      QVERIFY2(it.value(), qPrintable("TCP socket " + it.key() + " is inherited by programs we start"));
    // As a library may leave one: a socket pair without close-on-exec.
    QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM, 0, leaked_), 0);

    // As on a stock desktop, a soft limit below the hard one, which the
    // application raises at start.
    rlimit limit{};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_max > 777) {
      limit.rlim_cur = 777;
      QCOMPARE(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    }
    userLimit_ = limit.rlim_cur;
    file_limit::raise();
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_max != RLIM_INFINITY) QCOMPARE(limit.rlim_cur, limit.rlim_max);
  }

  void cleanupTestCase() {
    for (int fd : leaked_)
      if (fd >= 0) ::close(fd);
  }

  // Each way the application starts a program, and the programs it runs.
  void childrenGetOnlyStandardStreams_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QStringList>("programs");
    QTest::newRow("opening a link") << "link" << QStringList{"xdg-open"};
    QTest::newRow("opening a link, watched") << "watched link" << QStringList{"xdg-open"};
    QTest::newRow("resuming a session in a terminal") << "resume" << QStringList{"x-terminal-emulator"};
    QTest::newRow("opening a terminal in a folder") << "terminal" << QStringList{"x-terminal-emulator"};
    QTest::newRow("registering the link handler")
        << "handler" << QStringList{"xdg-mime", "xdg-mime", "update-desktop-database"};
    QTest::newRow("running a tool for its output") << "run" << QStringList{"recorder"};
  }

  void childrenGetOnlyStandardStreams() {
    QFETCH(QString, how);
    QFETCH(QStringList, programs);
    const QString folder = scratch() + "/work";
    QVERIFY(QDir().mkpath(folder));
    const qsizetype before = records().size();
    if (how == u"link") {
      QVERIFY(platform::openUrl(QUrl("https://example.com/download")));
    } else if (how == u"watched link") {
      bool heard = false;
      QObject context;
      platform::openUrl(QUrl("https://example.com/pricing"), &context, [&](bool) { heard = true; });
      QTRY_VERIFY_WITH_TIMEOUT(heard, kWait);
    } else if (how == u"resume") {
      QVERIFY(platform::TerminalLauncher::resume(platform::TerminalLauncher::Agent::ClaudeCode, "abc-1", folder));
    } else if (how == u"terminal") {
      platform::TerminalLauncher::focus(folder);
    } else if (how == u"handler") {
      platform::registerUrlScheme(QCoreApplication::applicationFilePath());
    } else {
      const auto ran = process::run({"recorder"}, std::chrono::milliseconds(kWait));
      QVERIFY(ran);
      QCOMPARE(ran->exit_code, 0);
    }
    QTRY_COMPARE_WITH_TIMEOUT(records().size(), before + programs.size(), kWait);
    const QList<Record> ran = records().mid(before);
    for (qsizetype i = 0; i < ran.size(); ++i) {
      QCOMPARE(ran[i].name, programs[i]);
      QStringList got;
      for (auto it = ran[i].fds.begin(); it != ran[i].fds.end(); ++it) got << it.key() + " " + it.value();
      QVERIFY2(QStringList(ran[i].fds.keys()) == (QStringList{"0", "1", "2"}), qPrintable(got.join(", ")));
      QCOMPARE(ran[i].nofile, QString::number(userLimit_));
      // A browser it starts is out of reach of our terminal's signals.
      if (how.endsWith(u"link")) QVERIFY2(ran[i].session != QString::number(::getsid(0)), qPrintable(ran[i].session));
    }
  }
};

QTEST_GUILESS_MAIN(ChildrenTest)
#include "children_test.moc"
