// The notch's open/close rules, driven step by step with a hand-moved clock.
// Each row is a script: actions change the model or the panel, checks look at
// the state and at what the machine asked of the window system.
#include "app/notch/notch_machine.h"
#include "manual_scheduler.h"

#include <QTest>

using namespace vesh::notch;
using Key = NotchEffects::Key;

namespace {

// Stands in for the window system: each effect the machine asks for is recorded as a flag, count
// or list that the script's checks read, and inputs() hands back whatever the script last set in
// in.
struct Recorder final : NotchEffects {
  // Must be set before the machine runs, because layout() reads the panel's expansion from it.
  NotchState* state = nullptr;
  // Its ticks are counters: the script raises attentionTick or peekTick by one to make a new event
  // before it syncs.
  NotchInputs in;
  bool shown = false;
  bool keys = false;
  int refreshes = 0;
  int gazes = 0;
  int smallLayouts = 0;  // the panel given the strip's size
  // Every key answer in order, as allow, deny or always.
  QStringList answers;
  QString page;
  int dashboards = 0;

  NotchInputs inputs() const override { return in; }
  void showPanel() override { shown = true; }
  void hidePanel() override { shown = false; }
  void layout() override { smallLayouts += !state->panelExpanded(); }
  void holdKeys(bool held) override { keys = held; }
  void refreshServers() override { ++refreshes; }
  void updateGaze() override { ++gazes; }
  void answer(Key key) override {
    answers << (key == Key::Allow ? "allow" : key == Key::Deny ? "deny" : "always");
  }
  // Keeps the page's raw name so the dashboard= check can compare it as text.
  void setDashboardPage(vesh::app::DashboardPage p) override { page = vesh::app::rawValue(p); }
  void showDashboard() override { ++dashboards; }
};

QString tabName(NotchTab tab) { return rawValue(tab); }

}  // namespace

class MachineTest : public QObject {
  Q_OBJECT

 private slots:
  // scenario() runs every row on a fresh state, scheduler and recorder, so no row depends on
  // another.
  void scenario_data() {
    QTest::addColumn<QString>("script");
    // Actions: sync, attention, peek, request, answered (each followed by a
    // sync, as the controller does), "set <notch|hover|approval|answer>
    // <on|off>" (then sync), turn (one loop turn), "wait <ms>", in, out, tap,
    // collapse, pin, "tab <name>", dashboard, "key <allow|always|deny>".
    // Checks: closed, opening, open, closing, shown, hidden, keys, nokeys,
    // pinned, unpinned, "tab=<name>", "answers=<a,b>", "refreshes=<n>",
    // "gazes=<n>", "shrinks=<n>", "dashboard=<page>".
    QTest::newRow("the first sync opens nothing") << "sync; turn; closed; shown; nokeys; refreshes=0";
    QTest::newRow("attention opens the card on sessions")
        << "sync; tab usage; attention; opening; turn; open; tab=sessions; refreshes=1";
    QTest::newRow("peek opens on the current tab") << "sync; tab routes; peek; turn; open; tab=routes";
    // The auto-close comes 6 s after the peek opens the card, and the panel shrinks 300 ms after
    // closing starts. So 5990 is still open, 6000 closing, 6299 still closing and 6300 closed,
    // with one small layout and one gaze update by then.
    QTest::newRow("open at 5.99 s, closing at 6.0 s, shrunk 0.3 s later")
        << "sync; peek; turn; wait 5990; open; wait 10; closing; shrinks=0; wait 299; closing; wait 1; closed; "
           "shrinks=1; gazes=1";
    QTest::newRow("peek with the notch off is consumed")
        << "set notch off; peek; turn; closed; hidden; set notch on; turn; closed; shown";
    QTest::newRow("attention with open-on-approval off is consumed; a later peek still opens")
        << "tab usage; set approval off; attention; turn; closed; set approval on; turn; closed; "
           "peek; turn; open; tab=usage";
    QTest::newRow("attention with the notch off is consumed")
        << "set notch off; attention; turn; set notch on; turn; closed";
    // The attention at 4000 ms restarts the 6 s count, so the card is still open 5990 ms later
    // rather than closing at the original 6000.
    QTest::newRow("attention while open on another tab: sessions, auto-close re-armed")
        << "sync; peek; turn; tab servers; wait 4000; attention; turn; open; tab=sessions; wait 5990; open; "
           "wait 10; closing";
    QTest::newRow("attention cancels a pending hover-exit close")
        << "sync; tap; turn; in; out; wait 100; attention; wait 1000; open";
    // The hover exit closes 350 ms after leaving: 349 is still open and 350 is closing. The 7000
    // ms wait shows the auto-close is ignored while the pointer is in.
    QTest::newRow("auto-close while hovering does nothing; leaving closes 0.35 s later")
        << "sync; peek; turn; in; wait 7000; open; out; wait 349; open; wait 1; closing";
    QTest::newRow("leaving and coming back within 0.35 s keeps it open")
        << "sync; tap; turn; in; out; wait 200; in; wait 1000; open";
    QTest::newRow("leaving twice for a moment keeps it open, expand-on-hover off")
        << "set hover off; tap; turn; in; out; wait 100; in; wait 240; out; wait 20; in; wait 1000; open";
    QTest::newRow("closed and reopened after a moment away, leaving again for a moment keeps it open")
        << "set hover off; tap; turn; in; out; wait 100; in; collapse; tap; turn; open; wait 240; out; wait 20; in; "
           "wait 1000; open";
    QTest::newRow("coming back with expand-on-hover off keeps it open too")
        << "set hover off; tap; turn; in; out; wait 200; in; wait 1000; open";
    QTest::newRow("hover opens only with expand-on-hover on")
        << "set hover off; in; turn; closed; out; set hover on; in; turn; open";
    QTest::newRow("a tap or hover arms no auto-close") << "sync; tap; turn; wait 10000; open";
    QTest::newRow("pinned refuses the auto-close and the pointer's exit")
        << "sync; peek; turn; pin; wait 6000; open; in; out; wait 1000; open; collapse; open";
    QTest::newRow("the dashboard unpins and closes")
        << "sync; tap; turn; pin; dashboard; closing; unpinned; dashboard=settings";
    // Collapse starts the 300 ms shrink countdown; tapping again at 200 ms must keep the panel
    // from being laid out small.
    QTest::newRow("reopening within 0.3 s never shrinks the panel")
        << "sync; tap; turn; collapse; wait 200; tap; turn; open; wait 1000; open; shrinks=0";
    // The collapse comes before the turn that finishes opening, so it is ignored and the turn
    // still opens the card.
    QTest::newRow("a close during opening is too early to act") << "sync; tap; collapse; turn; open";
    QTest::newRow("keys held from the open spring, released at once on collapse")
        << "request; nokeys; tap; nokeys; turn; keys; collapse; nokeys";
    QTest::newRow("keys need a waiting request")
        << "sync; tap; turn; nokeys; request; keys; answered; nokeys";
    QTest::newRow("keys need answering from the notch") << "request; tap; turn; keys; set answer off; nokeys";
    // With the panel hidden the card still counts as open, yet a key answers nothing until the
    // notch is shown again.
    QTest::newRow("hiding the panel releases the keys of a pinned card")
        << "request; tap; turn; pin; keys; set notch off; hidden; open; nokeys; key allow; answers=; "
           "set notch on; keys; key allow; answers=allow";
    // Answers need a target: after a collapse a key is dropped, and once the request is answered a
    // reopened card takes none.
    QTest::newRow("a key answers only while it has a target")
        << "request; tap; turn; key deny; answers=deny; collapse; key allow; answers=deny; "
           "tap; turn; answered; key always; answers=deny";
    QTest::newRow("each key answers as itself")
        << "request; tap; turn; key allow; key always; key deny; answers=allow,always,deny";
  }

  // Splits the script on ';' and reads the first word as the action or check and the second as its
  // argument; failures carry the step number and text. The phase checks read two flags: closed has
  // neither expanded nor panelExpanded and open has both, while opening and closing both have only
  // panelExpanded and differ only by where in the script they are checked.
  void scenario() {
    QFETCH(QString, script);
    NotchState state;
    // Time moves only when the script says so: turn advances 0 ms, running just what is already
    // due, and wait advances by its argument.
    ManualScheduler scheduler;
    Recorder fx;
    fx.state = &state;
    NotchMachine machine(state, scheduler, fx);

    int step = 0;
    for (const QString& raw : script.split(';')) {
      ++step;
      const QStringList word = raw.trimmed().split(' ');
      const QString& a = word.first();
      const QString arg = word.value(1);
      const QString at = QStringLiteral("step %1 \"%2\"").arg(step).arg(raw.trimmed());
      auto check = [&](bool ok) { QVERIFY2(ok, qPrintable(at)); };
      // For checks written as name=value, the text after '='; it may be empty, as in answers=.
      auto value = [&] { return a.section('=', 1); };

      // The comma operator runs the input change first and the sync second, so the machine reads
      // the new value.
      if (a == "sync") machine.sync();
      else if (a == "attention") ++fx.in.attentionTick, machine.sync();
      else if (a == "peek") ++fx.in.peekTick, machine.sync();
      else if (a == "request") fx.in.requestWaiting = true, machine.sync();
      else if (a == "answered") fx.in.requestWaiting = false, machine.sync();
      else if (a == "set") {
        // Any third word other than on turns the setting off.
        const bool on = word.value(2) == "on";
        if (arg == "notch") fx.in.notchEnabled = on;
        else if (arg == "hover") fx.in.expandOnHover = on;
        else if (arg == "approval") fx.in.openOnApproval = on;
        else if (arg == "answer") fx.in.approveFromNotch = on;
        else QFAIL(qPrintable(at));
        // Synced after every set, so the machine sees the setting change before the next step.
        machine.sync();
      } else if (a == "turn") scheduler.advance(0);
      else if (a == "wait") scheduler.advance(arg.toInt());
      else if (a == "in") machine.hoverChanged(true);
      else if (a == "out") machine.hoverChanged(false);
      else if (a == "tap") machine.expand();
      else if (a == "collapse") machine.collapse();
      else if (a == "pin") state.setPinned(true);
      else if (a == "tab") state.setTab(*notchTabFromRaw(arg));
      else if (a == "dashboard") machine.openDashboard(vesh::app::DashboardPage::Settings);
      else if (a == "key") machine.answer(arg == "allow" ? Key::Allow : arg == "deny" ? Key::Deny : Key::AlwaysAllow);
      else if (a == "closed") check(!state.expanded() && !state.panelExpanded());
      else if (a == "opening") check(!state.expanded() && state.panelExpanded());
      else if (a == "open") check(state.expanded() && state.panelExpanded());
      else if (a == "closing") check(!state.expanded() && state.panelExpanded());
      else if (a == "shown") check(fx.shown);
      else if (a == "hidden") check(!fx.shown);
      else if (a == "keys") check(fx.keys && machine.hasShortcutTarget());
      else if (a == "nokeys") check(!fx.keys && !machine.hasShortcutTarget());
      else if (a == "unpinned") check(!state.pinned());
      else if (a.startsWith("tab=")) QCOMPARE(tabName(state.tab()), value());
      else if (a.startsWith("answers=")) QCOMPARE(fx.answers.join(','), value());
      else if (a.startsWith("refreshes=")) QCOMPARE(fx.refreshes, value().toInt());
      else if (a.startsWith("gazes=")) QCOMPARE(fx.gazes, value().toInt());
      else if (a.startsWith("shrinks=")) QCOMPARE(fx.smallLayouts, value().toInt());
      else if (a.startsWith("dashboard=")) check(fx.page == value() && fx.dashboards == 1);
      else QFAIL(qPrintable("unknown " + at));
    }
  }

  // Work still pending when the machine goes does nothing afterwards.
  void pendingWorkOutlivesNothing() {
    NotchState state;
    ManualScheduler scheduler;
    Recorder fx;
    fx.state = &state;
    {
      // The machine lives only in this block. Expanding without a turn leaves the card opening,
      // and leaving the hover queues work on the scheduler.
      NotchMachine machine(state, scheduler, fx);
      machine.sync();
      machine.expand();
      machine.hoverChanged(false);
    }
    // The scheduler outlives the machine and still holds the work it queued.
    QVERIFY(scheduler.pending() > 0);
    // Running that work far past any delay must not finish the opening, so the card stays closed.
    scheduler.advance(10'000);
    QVERIFY(!state.expanded());
  }
};

// A QCoreApplication is enough, since the Recorder replaces every window-system effect.
QTEST_GUILESS_MAIN(MachineTest)
#include "machine_test.moc"
