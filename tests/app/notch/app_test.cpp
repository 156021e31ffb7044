// The notch in the real application under Xvfb and a window manager: a real
// hook's permission request opens the card, the approval keys answer it
// through the X server, the keys go back to other windows once the card has
// closed, the pointer opens and closes it, and a click beside the notch
// reaches the window below. Built twice: with a compositor and without one.
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QRasterWindow>
#include <QScreen>
#include <QSettings>
#include <QTest>

#include <xcb/xcb.h>

#include "tests/app/x_search.h"
#include "tests/app/process_end.h"

#include <cstdlib>

namespace {

constexpr int kWait = 60'000;

QString program() { return QStringLiteral(VESH_BIN_DIR "/vesh-agent"); }
QString hookProgram() { return QStringLiteral(VESH_BIN_DIR "/veshagent-hook"); }

const QByteArray kAllowLine =
    R"({"hookSpecificOutput":{"hookEventName":"PermissionRequest","decision":{"behavior":"allow"}}})" "\n";
const QByteArray kDenyStart =
    R"({"hookSpecificOutput":{"hookEventName":"PermissionRequest","decision":{"behavior":"deny")";

QByteArray run(const QString& command, const QStringList& arguments) {
  QProcess process;
  process.start(command, arguments);
  process.waitForFinished(kWait);
  return process.readAllStandardOutput();
}

// The application, started and stopped around one test.
class App {
 public:
  App() {
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_LOGGING_RULES", "engine.debug=true");
    process_.setProcessEnvironment(env);
    process_.start(program(), {});
  }
  ~App() {
    process_.terminate();
    if (!process_.waitForFinished(kWait)) process_.kill();
  }
  QByteArray err() { return err_ += process_.readAllStandardError(); }
  int cardFrames() { return int(err().count("notch card frame at")); }
  QProcess& process() { return process_; }

 private:
  QProcess process_;
  QByteArray err_;
};

// The notch window's frame as X has it; empty while it is not mapped.
QRect notchFrame() {
  const QString id = xsearch::windows({"--onlyvisible", "--name", "^Vesh Agent Notch$"}).value(0);
  if (id.isEmpty()) return {};
  QMap<QByteArray, int> v;
  for (const QByteArray& line : run("xdotool", {"getwindowgeometry", "--shell", id}).split('\n'))
    if (const qsizetype eq = line.indexOf('='); eq > 0) v[line.left(eq)] = line.mid(eq + 1).toInt();
  return QRect(v["X"], v["Y"], v["WIDTH"], v["HEIGHT"]);
}

const QRect kStrip(819, 0, 282, 24);
const QRect kCard(640, 0, 640, 456);

// A hook waiting for the answer to a Bash permission request.
class Request {
 public:
  explicit Request(const QString& command, const QString& session = "notch-1") {
    hook_.start(hookProgram(), {"claude-code"});
    hook_.write(QJsonDocument(QJsonObject{{"hook_event_name", "PermissionRequest"},
                                          {"session_id", session},
                                          {"cwd", QDir::homePath()},
                                          {"tool_name", "Bash"},
                                          {"tool_input", QJsonObject{{"command", command}}}})
                    .toJson(QJsonDocument::Compact));
    hook_.closeWriteChannel();
  }
  ~Request() {
    if (hook_.state() == QProcess::NotRunning) return;
    hook_.kill();
    hook_.waitForFinished();
  }
  QProcess& hook() { return hook_; }

 private:
  QProcess hook_;
};

// A plain window of this test: takes the focus and the clicks that pass the notch.
class Below : public QRasterWindow {
 public:
  Below() { setFlag(Qt::FramelessWindowHint); }
  QList<QKeyCombination> keys;
  QList<QPoint> clicks;

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(QRect(QPoint(), size()), QColor(40, 160, 220)); }
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Y) keys << e->keyCombination();
  }
  void mousePressEvent(QMouseEvent* e) override { clicks << e->globalPosition().toPoint(); }
};

void press(const QString& keys) { QCOMPARE(QProcess::execute("xdotool", {"key", keys}), 0); }
void pointerTo(QPoint p) {
  QCOMPARE(QProcess::execute("xdotool", {"mousemove", QString::number(p.x()), QString::number(p.y())}), 0);
}

// A compositing manager owns the screen's selection.
bool compositing() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* c = x11->connection();
  const QByteArray name = "_NET_WM_CM_S0";
  auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, false, name.size(), name.constData()), nullptr);
  auto* owner = atom ? xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr) : nullptr;
  const bool owned = owner && owner->owner != XCB_NONE;
  std::free(owner);
  std::free(atom);
  return owned;
}

QColor pixelAt(QPoint p) {
  return QGuiApplication::primaryScreen()->grabWindow(0, p.x(), p.y(), 1, 1).toImage().pixelColor(0, 0);
}

}  // namespace

class NotchAppTest : public QObject {
  Q_OBJECT
  QProcess compositor_;

 private slots:
  void initTestCase() {
#ifdef VESH_WITH_COMPOSITOR
    compositor_.start("xcompmgr", {});
    QVERIFY(compositor_.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(compositing(), kWait);
#else
    QVERIFY(!compositing());
#endif
    // Keep the pointer away from the notch until a test moves it there.
    pointerTo({960, 900});
  }
  void cleanupTestCase() {
    if (compositor_.state() != QProcess::NotRunning) {
      compositor_.terminate();
      compositor_.waitForFinished();
    }
  }
  void cleanup() { pointerTo({960, 900}); }

  // A request opens the card on sessions; the keys answer it as the hook sees it.
  void keysAnswer_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QByteArray>("out");
    QTest::newRow("allow") << "ctrl+alt+y" << kAllowLine;
    QTest::newRow("deny") << "ctrl+alt+n" << kDenyStart;
    QTest::newRow("always allow") << "shift+ctrl+alt+y" << kAllowLine;
  }
  void keysAnswer() {
    QFETCH(QString, keys);
    QFETCH(QByteArray, out);
    App app;
    QTRY_COMPARE_WITH_TIMEOUT(notchFrame(), kStrip, kWait);
    const QString command = "rm -rf build && echo '<b>done</b>'";
    Request request(command);
    QTRY_COMPARE_WITH_TIMEOUT(notchFrame(), kCard, kWait);
    QTRY_VERIFY2_WITH_TIMEOUT(app.err().contains("on tab sessions"), app.err().constData(), kWait);
    QTRY_VERIFY2_WITH_TIMEOUT(app.err().contains("approval hot keys held"), app.err().constData(), kWait);
    // The pointer rests on the card, as a reading user's does, so the card's
    // auto-close cannot take the keys back from a test slowed by a busy machine.
    pointerTo(kCard.center());
    press(keys);
    QVERIFY(processEnded(request.hook(), kWait));
    pointerTo({960, 900});
    QCOMPARE(request.hook().exitCode(), 0);
    const QByteArray printed = request.hook().readAllStandardOutput();
    QVERIFY2(printed.startsWith(out), printed.constData());

    if (keys != "shift+ctrl+alt+y") return;
    // The rule was stored; the same command again is allowed without a card.
    auto rules = [] {  // read afresh: the application writes the file
      return QSettings(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/vesh-agent/vesh-agent.conf", QSettings::IniFormat).value("allowRules");
    };
    QTRY_VERIFY2_WITH_TIMEOUT(rules().toString().contains("rm -rf build"), qPrintable(rules().toString()), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(notchFrame(), kStrip, kWait);
    const int frames = app.cardFrames();
    Request again(command, "notch-2");
    QVERIFY(processEnded(again.hook(), kWait));
    QCOMPARE(again.hook().readAllStandardOutput(), kAllowLine);
    QCOMPARE(app.cardFrames(), frames);
    QCOMPARE(notchFrame(), kStrip);
  }

  // Once the card closes by itself the keys are another window's again, and
  // the request is still waiting.
  void keysGoBackAfterTheAutoClose() {
    App app;
    QTRY_COMPARE_WITH_TIMEOUT(notchFrame(), kStrip, kWait);
    Below other;
    other.setGeometry(200, 300, 300, 200);
    other.show();
    other.requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(&other, kWait));
    Request request("npm test");
    QTRY_COMPARE_WITH_TIMEOUT(notchFrame(), kCard, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(notchFrame(), kStrip, kWait);  // 6 s later
    press("ctrl+alt+y");
    QTRY_COMPARE_WITH_TIMEOUT(other.keys.size(), 1, kWait);
    QCOMPARE(other.keys.first().keyboardModifiers(), Qt::ControlModifier | Qt::AltModifier);
    QCOMPARE(request.hook().state(), QProcess::Running);
  }

  // The pointer on the strip opens the card; leaving closes it again.
  void pointerOpensAndCloses() {
    App app;
    QTRY_COMPARE_WITH_TIMEOUT(notchFrame(), kStrip, kWait);
    // An entry before the window follows the pointer is not seen: until the
    // card opens, the pointer leaves and comes back.
    bool opened = false;
    for (int attempt = 0; attempt < 10 && !opened; ++attempt) {
      pointerTo({960, 900});
      pointerTo(kStrip.center());
      opened = QTest::qWaitFor([] { return notchFrame() == kCard; }, kWait / 10);
    }
    QCOMPARE(notchFrame(), kCard);
    pointerTo({960, 900});
    QTRY_COMPARE_WITH_TIMEOUT(notchFrame(), kStrip, kWait);
  }

  // The cat looks towards the pointer, also once the pointer has rested long
  // enough for the polling to slow down.
  void catFollowsThePointer() {
    App app;
    QTRY_COMPARE_WITH_TIMEOUT(notchFrame(), kStrip, kWait);
    const QRect catArea(kStrip.x() + 10, 0, 40, kStrip.height());
    auto look = [&] {
      return QGuiApplication::primaryScreen()
          ->grabWindow(0, catArea.x(), catArea.y(), catArea.width(), catArea.height())
          .toImage();
    };
    auto steadyCat = [&] {  // two looks 300 ms apart agree: no blink or hop between
      for (int i = 0; i < 20; ++i) {
        const QImage first = look();
        QTest::qWait(300);
        if (look() == first) return first;
      }
      return QImage();
    };
    pointerTo({100, 10});
    QTest::qWait(1500);
    const QImage left = steadyCat();
    QVERIFY(!left.isNull());
    pointerTo({1800, 10});
    QTRY_VERIFY_WITH_TIMEOUT(steadyCat() != left, kWait);
    pointerTo({100, 10});
    QTRY_VERIFY_WITH_TIMEOUT(steadyCat() == left, kWait);
  }

  // Beside the notch's outline, inside its window's rectangle: the click and
  // the picture are the window's below.
  void besideTheNotch() {
    App app;
    QTRY_COMPARE_WITH_TIMEOUT(notchFrame(), kStrip, kWait);
    Below below;
    below.setGeometry(600, 0, 720, 200);
    below.show();
    below.requestActivate();
    QVERIFY(QTest::qWaitForWindowExposed(&below, kWait));
    // The notch stays above the freshly raised window.
    QTRY_COMPARE_WITH_TIMEOUT(notchFrame(), kStrip, kWait);
    // Under the strip's left ear: two pixels in, 18 down.
    const QPoint beside = kStrip.topLeft() + QPoint(2, 18);
    const QPoint onNotch = kStrip.topLeft() + QPoint(40, 12);
    QTRY_COMPARE_WITH_TIMEOUT(pixelAt(beside), QColor(40, 160, 220), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(pixelAt(onNotch).lightness() < 40, kWait);
    // A click can be lost while the window manager is busy with the windows
    // just shown (seen under a sanitizer on a loaded machine): click again then.
    // A click taken by the notch would open its card, which the last line checks.
    for (int attempt = 0; attempt < 5 && below.clicks.isEmpty(); ++attempt) {
      QCOMPARE(QProcess::execute("xdotool", {"mousemove", QString::number(beside.x()), QString::number(beside.y()),
                                             "click", "1"}),
               0);
      if (QTest::qWaitFor([&] { return !below.clicks.isEmpty(); }, kWait / 5)) break;
    }
    QCOMPARE(below.clicks.size(), 1);
    QCOMPARE(below.clicks.first(), beside);
    QCOMPARE(notchFrame(), kStrip);  // no hover from beside the outline
  }
};

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  NotchAppTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "app_test.moc"
