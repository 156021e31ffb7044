// The sessions tab's cards as the list model works them out from a real
// application model (session lists as the engine reports them, usage rows
// through the model's store), and the keyed updates that keep a card's row
// while its session changes.
#include "app/notch/session_cards.h"
#include "support.h"

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <random>

using namespace vesh::app;
using vesh::notch::SessionCards;
using support::asking;
using support::row;
using support::Status;

namespace {

// The constant time the card clocks return, so ages are computed against it.
constexpr std::int64_t kNow = 1'800'000'000'000;

// Finds a role by its name in roleNames(). An unknown name aborts the run, so a misspelt role
// cannot read back an empty value that happens to match an empty expectation.
QVariant role(const SessionCards& cards, int r, const QByteArray& name) {
  const int id = cards.roleNames().key(name, -1);
  if (id < 0) qFatal("no role %s", name.constData());
  return cards.data(cards.index(r), id);
}

// The key role of each row, top to bottom, for comparing order.
QStringList keys(const SessionCards& cards) {
  QStringList list;
  for (int r = 0; r < cards.rowCount(); ++r) list << role(cards, r, "key").toString();
  return list;
}

// Takes the session by value, applies the change and returns the copy, so a row() or asking()
// session can be altered inside a braced list.
vesh::VeshSession with(vesh::VeshSession s, const std::function<void(vesh::VeshSession&)>& change) {
  change(s);
  return s;
}

// The key hints a card shows when it offers answers: deny, always allow and allow. kAllowKeys also
// checks which card the hints have moved to.
const QStringList kDenyKeys{"Ctrl", "Alt", "N"};
const QStringList kAlwaysKeys{"Shift", "Ctrl", "Alt", "Y"};
const QStringList kAllowKeys{"Ctrl", "Alt", "Y"};

class CardsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<Preferences> preferences_;
  std::unique_ptr<AppModel> model_;

  // The old model goes before the preferences it was built from are replaced. Each call leaves an
  // empty model with new preferences.
  void freshModel() {
    model_.reset();
    preferences_ = std::make_unique<Preferences>();
    support::quietSettings(*preferences_);
    model_ = std::make_unique<AppModel>(*preferences_, false);
  }

 private slots:
  void init() { freshModel(); }
  void cleanup() { model_.reset(); }

  // An empty session list gives no rows and shows the empty text. A later empty report removes the
  // card again.
  void emptyListShowsOnlyTheEmptyState() {
    SessionCards cards;
    cards.setApp(model_.get());
    QCOMPARE(cards.count(), 0);
    QCOMPARE(cards.emptyText(), QStringLiteral("No agents running. Start Claude Code or Codex."));
    model_->sessionsReported({row("a", Status::Working)});
    QCOMPARE(cards.count(), 1);
    model_->sessionsReported({});
    QCOMPARE(cards.count(), 0);
  }

  // One session per case, its card's texts and switches. The first card in
  // each list is the one checked.
  void eachCardShowsItsSession() {
    // Only the roles named in expect are checked for a case, so each case lists just what it is
    // about.
    struct Case {
      const char* name;
      std::vector<vesh::VeshSession> list;
      std::vector<vesh::VeshSessionUsage> usage;
      QVariantMap expect;  // role name → value
    };
    const auto att = SessionCards::Attention;
    const auto run = SessionCards::Running;
    // For the 8 MiB subject, removing the 65 536 characters shown leaves 8 323 072 bytes, and 8
    // 323 072 / 1 048 576 ≈ 7.94 reads "7.9 MB". The preview keeps 2048 characters, and the tip
    // keeps the subject's first 120 plus "…". In the next case, the four-byte UTF-8 character
    // after 2047 "x" takes two UTF-16 units, so a 2048-unit cut would split it; the preview stops
    // at 2047. A multi-line command's tip ends with "…" after the lines a card shows, while detail
    // and preview keep every line.
    const Case cases[] = {
        {"waiting for you: a question, no request",
         {row("a", Status::NeedsYou, "Which branch should I use?")},
         {},
         {{"kind", att}, {"statusWord", "Needs you"}, {"bannerTitle", "WAITING FOR YOU"},
          {"bannerSymbol", "exclamationmark.triangle.fill"}, {"detail", "Which branch should I use?"},
          {"hasAnswers", false}, {"failed", false}, {"showsShortcuts", false}, {"alwaysAllowTip", ""}, {"detailRest", ""},
          {"title", "proj-a"}}},
        {"a pending request for Bash",
         {asking("a", 1, "Bash", "  pnpm test  ")},
         {},
         {{"kind", att}, {"bannerTitle", "PERMISSION PENDING · BASH"}, {"detail", "  pnpm test  "},
          {"hasAnswers", true}, {"showsShortcuts", true}, {"denyKeys", kDenyKeys},
          {"alwaysAllowKeys", kAlwaysKeys}, {"allowKeys", kAllowKeys},
          {"alwaysAllowTip", "Allow Bash pnpm test from now on"}}},
        {"failed, nothing pending",
         {row("a", Status::Failed, "API error 529")},
         {},
         {{"kind", att}, {"failed", true}, {"statusWord", "Stopped"}, {"bannerTitle", "RUN STOPPED"},
          {"bannerSymbol", "exclamationmark.octagon.fill"}, {"detail", "API error 529"}, {"hasAnswers", false}}},
        {"failed with a request: stopped banner, answers all the same",
         {asking("a", 1, "Bash", "pnpm test", "run", Status::Failed)},
         {},
         {{"failed", true}, {"bannerTitle", "RUN STOPPED"}, {"detail", "pnpm test"}, {"hasAnswers", true},
          {"showsShortcuts", true}}},
        {"an empty subject shows the action",
         {asking("a", 1, "Write", "", "write notes.md")},
         {},
         {{"detail", "write notes.md"}, {"bannerTitle", "PERMISSION PENDING · WRITE"}}},
        {"subject and action both empty",
         {asking("a", 1, "Bash", "", "")},
         {},
         {{"detail", ""}, {"hasAnswers", true}}},
        {"a rule with an empty pattern: two blanks in the tip",
         {asking("a", 1, "WebFetch", "https://example.com/a", "fetch")},
         {},
         {{"alwaysAllowTip", "Allow WebFetch  from now on"}}},
        {"no rule fits: the tip says it allows once and saves nothing",
         {asking("a", 1, "Bash", "ls *")},
         {},
         {{"alwaysAllowTip", "Allows this request once: no rule fits just it, so nothing is saved"}}},
        {"hidden characters in the folder and the command are drawn as markers",
         {with(asking("a", 1, "Bash", "echo safe # \u202E~ fr- mr"), [](auto& s) { s.name = "\u202Egnp.tset"; })},
         {},
         {{"title", "⟨U+202E⟩gnp.tset"}, {"detail", "echo safe # ⟨U+202E⟩~ fr- mr"},
          {"alwaysAllowTip", "Allow Bash echo safe # ⟨U+202E⟩~ fr- mr from now on"}}},
        {"hidden characters in a running card's texts",
         {with(row("a", Status::Working), [](auto& s) {
           // Bidi controls, isolates and a zero-width space in the name each become a marker. The
           // branch line is the marked part after " · ".
           s.name = "proj \u2066x\u2069 · feat\u200B";
           s.last_prompt = "do it\u202E";
           // An escape byte is drawn as a marker too, so a terminal sequence in a message shows as
           // plain text.
           s.last_message = "\x1b[2Jdone";
           s.activity = vesh::VeshActivity{"Bash", "Bash \u2067ls", 1};
         })},
         {},
         {{"title", "proj ⟨U+2066⟩x⟨U+2069⟩ · feat⟨U+200B⟩"}, {"branchLine", "feat⟨U+200B⟩"},
          {"prompt", "do it⟨U+202E⟩"}, {"message", "⟨U+001B⟩[2Jdone"}, {"activity", "Bash ⟨U+2067⟩ls"}}},
        {"the tip of a command with more lines than a card shows stops where the card does",
         {asking("a", 1, "Bash", "echo harmless\n\n\n\nrm -rf ~/important")},
         {},
         {{"detail", "echo harmless\n\n\n\nrm -rf ~/important"}, {"detailRest", ""},
          {"preview", "echo harmless\n\n\n\nrm -rf ~/important"},
          {"alwaysAllowTip", "Allow Bash echo harmless\n\n… from now on"}}},
        {"a subject over 64 KiB: the card holds the first 64 KiB and the size of the rest",
         {asking("a", 1, "Bash", std::string(8u << 20, 'x'))},
         {},
         {{"detail", QString(64 * 1024, QLatin1Char('x'))}, {"detailRest", "the rest, 7.9 MB, not shown"},
          {"preview", QString(2048, QLatin1Char('x'))},
          {"alwaysAllowTip", "Allow Bash " + QString(120, QLatin1Char('x')) + "… from now on"}}},
        {"the collapsed start of a long subject never splits a character in two",
         {asking("a", 1, "Bash", std::string(2047, 'x') + "\xF0\x9F\x98\x80" + std::string(100, 'x'))},
         {},
         {{"preview", QString(2047, QLatin1Char('x'))}}},
        {"working, no activity, no message, no prompt",
         {row("a", Status::Working, "thinking hard")},
         {},
         {{"kind", run}, {"activity", "Thinking…"}, {"message", ""}, {"prompt", ""}, {"working", true},
          {"stateText", "Running"}, {"branchLine", ""}, {"spend", ""}, {"tokens", ""}, {"usage", QVariant()}}},
        {"done, no activity, empty message: the status line is the message",
         {row("a", Status::Done, "All tests pass")},
         {},
         {{"kind", run}, {"activity", "Session complete"}, {"message", "All tests pass"}, {"working", false},
          {"stateText", "Done"}}},
        {"working with activity, message and prompt",
         {with(row("a", Status::Working), [](auto& s) {
           // When an activity is present, its text replaces the "Thinking…" line that a working
           // card otherwise shows.
           s.activity = vesh::VeshActivity{"Bash", "Bash pnpm test", 1};
           s.last_message = "Running the tests now.";
           s.last_prompt = "fix the build";
         })},
         {},
         {{"activity", "Bash pnpm test"}, {"message", "Running the tests now."}, {"prompt", "fix the build"}}},
        {"no usage row, a branch in the name",
         {with(row("a", Status::Working), [](auto& s) { s.name = "vesh · feature/notch"; })},
         {},
         {{"title", "vesh · feature/notch"}, {"branchLine", "feature/notch"}, {"spend", ""}}},
        {"a usage row without a branch: the model alone",
         {row("a", Status::Done)},
         {support::usageRow("a", "Fix the notch", "claude-sonnet-4-5", std::nullopt)},
         {{"title", "Fix the notch"}, {"branchLine", "Sonnet 4.5"}, {"spend", "$1.50"}}},
        {"a usage row without a branch, a branch in the name",
         {with(row("a", Status::Done), [](auto& s) { s.name = "vesh · feature/notch"; })},
         {support::usageRow("a", "Fix the notch", "claude-sonnet-4-5", std::nullopt)},
         {{"branchLine", "feature/notch · Sonnet 4.5"}}},
        {"the usage row's branch wins over the name's",
         {with(row("a", Status::Working), [](auto& s) { s.name = "vesh · old"; })},
         {support::usageRow("a", "Fix the notch", "gpt-5-codex", "main-fix")},
         {{"branchLine", "main-fix · GPT-5-codex"}}},
        {"a usage row with an empty title keeps the session's name",
         {row("a", Status::Working)},
         {support::usageRow("a", "", "claude-sonnet-4-5", std::nullopt)},
         {{"title", "proj-a"}}},
        {"age against the clock",
         {with(row("a", Status::Working), [](auto& s) { s.last_event_ms = kNow - 5 * 60'000; })},
         {},
         {{"age", "5m"}}},
    };
    // Each case gets a new model so its usage rows never reach the next case. Usage is given
    // before the cards attach, and the clock is held at kNow for the age case.
    for (const auto& c : cases) {
      freshModel();
      if (!c.usage.empty()) QVERIFY(support::giveUsage(*model_, c.usage));
      SessionCards cards;
      cards.setClock([] { return kNow; });
      cards.setApp(model_.get());
      model_->sessionsReported(c.list);
      // Every case reports one session, so it must produce exactly one card.
      QVERIFY2(cards.count() == int(c.list.size()), c.name);
      for (auto it = c.expect.cbegin(); it != c.expect.cend(); ++it) {
        // The tip is made on demand, not kept with the card.
        const QVariant got = it.key() == QStringLiteral("alwaysAllowTip")
                                 ? QVariant(cards.alwaysAllowTip(role(cards, 0, "key").toString()))
                                 : role(cards, 0, it.key().toUtf8());
        // The message names the case, the role and both values, so a failure shows which
        // expectation broke.
        QVERIFY2(got == it.value(), qPrintable(QStringLiteral("%1: %2 is \"%3\", expected \"%4\"")
                                      .arg(c.name, it.key(), got.toString(), it.value().toString())));
      }
    }
  }

  // The key hints stand on exactly the card the hot keys answer: the first
  // session with a request, and only while that card offers the answers.
  void keyHintsOnTheFirstPendingCardOnly() {
    struct Case {
      const char* name;
      std::vector<vesh::VeshSession> list;
      QList<bool> hints;  // per row
    };
    // Hints go only to the first session with a request. When that card, still running, offers no
    // answers, no card shows hints, and a later request does not take them over.
    const Case cases[] = {
        {"two requests: the first in list order",
         {asking("a", 1, "Bash", "one"), asking("b", 2, "Bash", "two")}, {true, false}},
        {"the first answered: the hints pass to the second",
         {row("a", Status::Working), asking("b", 2, "Bash", "two")}, {false, true}},
        {"a question before a request: the request's card",
         {row("q", Status::NeedsYou), asking("b", 2, "Bash", "two")}, {false, true}},
        {"the first request sits on a running session: no card shows keys it would not answer",
         {asking("a", 1, "Bash", "one", "run", Status::Working), asking("b", 2, "Bash", "two")}, {false, false}},
        {"no request at all", {row("a", Status::NeedsYou), row("b", Status::Failed)}, {false, false}},
    };
    // One list model serves all cases: each report replaces the previous one, and the hints are
    // worked out again every time.
    SessionCards cards;
    cards.setApp(model_.get());
    for (const auto& c : cases) {
      model_->sessionsReported(c.list);
      QList<bool> got;
      for (int r = 0; r < cards.count(); ++r) {
        got << role(cards, r, "showsShortcuts").toBool();
        // Keys without the flag never show.
        QCOMPARE(role(cards, r, "allowKeys").toStringList().isEmpty(), !got.last());
      }
      QVERIFY2(got == c.hints, c.name);
    }
  }

  // A sequence of lists through a model checked by the item model tester:
  // rows follow their keys, a kept row keeps its index object.
  void rowsFollowTheirKeys() {
    // The tester is attached before the model, so every change from the first report on is checked
    // for consistency.
    SessionCards cards;
    QAbstractItemModelTester tester(&cards, QAbstractItemModelTester::FailureReportingMode::QtTest);
    cards.setApp(model_.get());
    struct Step {
      const char* name;
      std::vector<vesh::VeshSession> list;
      QStringList keys;
    };
    // Keys are the session ids under the "claude-code:" prefix that row() and asking() give.
    const auto k = [](const char* id) { return QStringLiteral("claude-code:") + id; };
    // Each expected order is the reported list's order. The cards keep the order they are given,
    // including a Done session placed first, and never sort.
    const Step steps[] = {
        {"three in", {row("a", Status::Working), row("b", Status::Working), row("c", Status::Done)},
         {k("a"), k("b"), k("c")}},
        {"the last needs the user and moves first",
         {asking("c", 1, "Bash", "x"), row("a", Status::Working), row("b", Status::Working)}, {k("c"), k("a"), k("b")}},
        {"one gone", {asking("c", 1, "Bash", "x"), row("a", Status::Working)}, {k("c"), k("a")}},
        {"one new in the middle",
         {asking("c", 1, "Bash", "x"), row("d", Status::Working), row("a", Status::Done)}, {k("c"), k("d"), k("a")}},
        {"reversed", {row("a", Status::Done), row("d", Status::Working), row("c", Status::Working)},
         {k("a"), k("d"), k("c")}},
        {"a key repeated keeps a row each",
         {row("a", Status::Done), row("a", Status::Working)}, {k("a"), k("a")}},
        {"all gone", {}, {}},
        {"back", {row("a", Status::Working)}, {k("a")}},
        // Only the rows between the first and the last that differ are
        // diffed; a key there that repeats one outside them still gets a row.
        {"five in",
         {row("a", Status::Working), row("b", Status::Working), row("c", Status::Working), row("d", Status::Working),
          row("e", Status::Working)},
         {k("a"), k("b"), k("c"), k("d"), k("e")}},
        {"one in the middle repeats a key above it",
         {row("a", Status::Working), row("b", Status::Working), row("c", Status::Working), row("c", Status::Done),
          row("e", Status::Working)},
         {k("a"), k("b"), k("c"), k("c"), k("e")}},
        {"each key once again, the last at the top",
         {row("e", Status::Working), row("a", Status::Working), row("b", Status::Working), row("c", Status::Working)},
         {k("e"), k("a"), k("b"), k("c")}},
        {"one moved down past others", {row("e", Status::Working), row("b", Status::Working), row("c", Status::Working),
          row("a", Status::Working)}, {k("e"), k("b"), k("c"), k("a")}},
        {"one in the middle repeats a key below it",
         {row("e", Status::Working), row("a", Status::Working), row("a", Status::Done), row("a", Status::Working)},
         {k("e"), k("a"), k("a"), k("a")}},
    };
    for (const auto& s : steps) {
      // Only the first row per key is kept, because one key can appear on more than one row.
      QHash<QString, QPersistentModelIndex> before;  // each key's first row
      for (int r = 0; r < cards.rowCount(); ++r) {
        const QString key = role(cards, r, "key").toString();
        if (!before.contains(key)) before.insert(key, cards.index(r));
      }
      model_->sessionsReported(s.list);
      QVERIFY2(keys(cards) == s.keys, s.name);
      // A row kept under its key is the same row, wherever it went.
      for (auto it = before.cbegin(); it != before.cend(); ++it) {
        // indexOf gives the key's first place in the new list, which is where its first old row
        // must now sit. A key that is gone must leave the index invalid.
        const qsizetype at = s.keys.indexOf(it.key());
        QVERIFY2(it.value().isValid() == (at >= 0), s.name);
        if (at >= 0) QVERIFY2(it.value().row() == at, s.name);
      }
    }
  }

  // New orders applied straight to the list: the rows end in the new order,
  // a kept row is the same row wherever it went (its index follows it, it is
  // never taken out and put back), only the rows out of order move, and
  // neighbouring rows come and go together.
  void aNewOrderMovesOnlyWhatItMust() {
    // moves, inserts and removes count signals, not rows.
    struct Case {
      const char* name;
      QString before;  // one letter per row, its key
      QString after;
      int moves;
      int inserts;  // insert signals, one per run of new rows
      int removes;  // remove signals, one per run of rows gone
    };
    // Going from "abcdef" to "fxbyd" removes a, c and e as three separate runs, inserts x and y as
    // two runs, and moves only f ahead of b and d: 3, 2 and 1 signals. "all new" takes out the
    // single run abc and puts in the single run xyz.
    const Case cases[] = {
        {"unchanged", "abcde", "abcde", 0, 0, 0},
        {"last to first", "abcde", "eabcd", 1, 0, 0},
        {"first to last", "abcde", "bcdea", 1, 0, 0},
        {"two far apart swapped", "abcde", "ebcda", 2, 0, 0},
        {"reversed", "abcde", "edcba", 4, 0, 0},
        {"a run new at the front", "abc", "xyzabc", 0, 1, 0},
        {"new rows between", "abc", "axbyc", 0, 2, 0},
        {"every other gone", "abcdef", "bdf", 0, 0, 3},
        {"a run gone", "abcdef", "af", 0, 0, 1},
        {"gone, new and moved at once", "abcdef", "fxbyd", 1, 2, 3},
        {"all new", "abc", "xyz", 0, 1, 1},
        {"from nothing", "", "abc", 0, 1, 0},
        {"to nothing", "abc", "", 0, 0, 1},
    };
    // The key is the letter and the title repeats it, so a row whose title still matches its key
    // shows the data moved with the row.
    const auto cardsOf = [](const QString& letters) {
      QList<vesh::notch::SessionCard> list;
      for (QChar c : letters) {
        vesh::notch::SessionCard card;
        card.session.key = c;
        card.title = QStringLiteral("title ") + c;
        list << card;
      }
      return list;
    };
    for (const auto& c : cases) {
      SessionCards cards;
      // setCards fills the list directly, with no model. The tester attaches after the first fill
      // and watches only the change.
      cards.setCards(cardsOf(c.before));
      QAbstractItemModelTester tester(&cards, QAbstractItemModelTester::FailureReportingMode::QtTest);
      QList<QPersistentModelIndex> rows;
      for (int r = 0; r < cards.rowCount(); ++r) rows << QPersistentModelIndex(cards.index(r));
      QSignalSpy moved(&cards, &SessionCards::rowsMoved);
      QSignalSpy inserted(&cards, &SessionCards::rowsInserted);
      QSignalSpy removed(&cards, &SessionCards::rowsRemoved);
      // A reset would pass the order check but lose every index, so none may happen.
      QSignalSpy reset(&cards, &SessionCards::modelReset);

      cards.setCards(cardsOf(c.after));
      QString shown;
      for (int r = 0; r < cards.rowCount(); ++r) {
        shown += role(cards, r, "key").toString();
        QCOMPARE(role(cards, r, "title").toString(), QStringLiteral("title ") + shown.back());
      }
      QVERIFY2(shown == c.after, c.name);
      // Each old row's index must survive exactly when its letter is still present, and must sit
      // at that letter's new place.
      for (qsizetype r = 0; r < rows.size(); ++r) {
        const qsizetype at = c.after.indexOf(c.before[r]);
        QVERIFY2(rows[r].isValid() == (at >= 0), c.name);
        if (at >= 0) QVERIFY2(rows[r].row() == at, c.name);
      }
      QVERIFY2(moved.count() == c.moves, c.name);
      QVERIFY2(inserted.count() == c.inserts, c.name);
      QVERIFY2(removed.count() == c.removes, c.name);
      QVERIFY2(reset.count() == 0, c.name);
    }
  }

  // A large shuffle with rows gone and new ones among them comes out in
  // order, every kept row still the same row.
  void aLargeShuffleKeepsEveryRow() {
    // A constant seed makes the shuffle the same on every run.
    std::mt19937 random(24);
    QStringList before;
    for (int i = 0; i < 1500; ++i) before << QStringLiteral("k%1").arg(i);
    QStringList after;
    for (const QString& key : before)
      if (random() % 5 != 0) after << key;
    // Three hundred keys never seen before join the list.
    for (int i = 0; i < 300; ++i) after << QStringLiteral("new%1").arg(i);
    // After the shuffle, everything except the first and last 100 is sorted by the number after
    // the first letter. "new12" reads as "ew12", which gives 0, so the new keys gather with k0 at
    // the front of that stretch, and long runs of kept rows return to their old order.
    std::shuffle(after.begin(), after.end(), random);
    // Long runs in the old order, as when a few sessions jump to the top.
    std::sort(after.begin() + 100, after.end() - 100,
              [](const QString& a, const QString& b) { return a.mid(1).toInt() < b.mid(1).toInt(); });
    const auto cardsOf = [](const QStringList& keys) {
      QList<vesh::notch::SessionCard> list;
      for (const QString& key : keys) {
        vesh::notch::SessionCard card;
        card.session.key = key;
        list << card;
      }
      return list;
    };
    SessionCards cards;
    cards.setCards(cardsOf(before));
    QList<QPersistentModelIndex> rows;
    for (int r = 0; r < cards.rowCount(); ++r) rows << QPersistentModelIndex(cards.index(r));
    cards.setCards(cardsOf(after));
    QStringList shown;
    for (int r = 0; r < cards.rowCount(); ++r) shown << role(cards, r, "key").toString();
    // The rows must end exactly in the new order.
    QCOMPARE(shown, after);
    for (qsizetype r = 0; r < rows.size(); ++r) {
      const qsizetype at = after.indexOf(before[r]);
      QCOMPARE(rows[r].isValid(), at >= 0);
      if (at >= 0) QCOMPARE(rows[r].row(), at);
    }
  }

  // An update of a session already shown changes that row in place: no row
  // leaves or comes, nothing is reset, the other rows hear nothing.
  void anUpdateChangesTheRowInPlace() {
    SessionCards cards;
    cards.setApp(model_.get());
    model_->sessionsReported({asking("a", 1, "Bash", "pnpm test"), row("b", Status::Working, "reading")});
    QSignalSpy changed(&cards, &SessionCards::dataChanged);
    QSignalSpy inserted(&cards, &SessionCards::rowsInserted);
    QSignalSpy removed(&cards, &SessionCards::rowsRemoved);
    QSignalSpy moved(&cards, &SessionCards::rowsMoved);
    QSignalSpy reset(&cards, &SessionCards::modelReset);
    QSignalSpy layout(&cards, &SessionCards::layoutChanged);
    // The index is persistent so that it follows b even if the row were to move.
    const QPersistentModelIndex b = cards.index(1);

    // Only b's text changes, giving one dataChanged on b alone that lists SessionRole but not
    // KindRole.
    model_->sessionsReported({asking("a", 1, "Bash", "pnpm test"), row("b", Status::Working, "editing")});
    // The same report again must emit nothing; the total of two signals below leaves no room for a
    // third.
    model_->sessionsReported({asking("a", 1, "Bash", "pnpm test"), row("b", Status::Working, "editing")});  // same again
    // Answered: the request's card turns into a running card under its key.
    model_->sessionsReported({row("a", Status::Working), row("b", Status::Working, "editing")});

    QCOMPARE(inserted.count() + removed.count() + moved.count() + reset.count() + layout.count(), 0);
    // Two signals: b's change, then a's answer, which changes a's kind and so lists KindRole.
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed[0][0].value<QModelIndex>(), b);
    QCOMPARE(changed[0][1].value<QModelIndex>(), b);
    QVERIFY(changed[0][2].value<QList<int>>().contains(SessionCards::SessionRole));
    QVERIFY(!changed[0][2].value<QList<int>>().contains(SessionCards::KindRole));
    QCOMPARE(changed[1][0].value<QModelIndex>().row(), 0);
    QVERIFY(changed[1][2].value<QList<int>>().contains(SessionCards::KindRole));
    QCOMPARE(role(cards, 0, "kind").toInt(), int(SessionCards::Running));
  }

  // In a long list, a session that changed is the only row told; the cards
  // of the others are kept, yet their ages follow the clock and the key
  // hints follow the first request.
  void oneChangeAmongManyTellsOnlyItsRow() {
    // now is captured by reference, so moving it changes the ages the next report works out.
    std::int64_t now = kNow;
    SessionCards cards;
    cards.setClock([&] { return now; });
    cards.setApp(model_.get());
    QAbstractItemModelTester tester(&cards, QAbstractItemModelTester::FailureReportingMode::QtTest);
    std::vector<vesh::VeshSession> list;
    QList<int> running;
    // Every third session (i % 3 == 0) asks, with request id i + 1. The others are working with
    // their last event 30 s before kNow, and their indexes go into running.
    for (int i = 0; i < 200; ++i) {
      const std::string id = std::to_string(i);
      if (i % 3 == 0) {
        list.push_back(asking(id, std::uint64_t(i) + 1, "Bash", "make " + id));
      } else {
        list.push_back(with(row(id, Status::Working), [](auto& s) { s.last_event_ms = kNow - 30'000; }));
        running << i;
      }
    }
    model_->sessionsReported(list);
    QCOMPARE(cards.count(), 200);
    QSignalSpy changed(&cards, &SessionCards::dataChanged);
    QSignalSpy inserted(&cards, &SessionCards::rowsInserted);
    QSignalSpy removed(&cards, &SessionCards::rowsRemoved);
    QSignalSpy moved(&cards, &SessionCards::rowsMoved);
    QSignalSpy reset(&cards, &SessionCards::modelReset);
    // Flattens every dataChanged range into row numbers and clears the spy, so each check sees
    // only the last report.
    const auto changedRows = [&] {
      QList<int> rows;
      for (const auto& args : changed) {
        const auto first = args[0].value<QModelIndex>(), last = args[1].value<QModelIndex>();
        for (int r = first.row(); r <= last.row(); ++r) rows << r;
      }
      changed.clear();
      return rows;
    };

    list[100].last_prompt = "and now the tests";
    model_->sessionsReported(list);
    // Row 100 (100 % 3 = 1, a running card) is the only row told; the 199 unchanged cards emit
    // nothing.
    QCOMPARE(changedRows(), QList<int>{100});
    QCOMPARE(role(cards, 100, "prompt").toString(), QStringLiteral("and now the tests"));

    // Two minutes on: every running card tells its age, the waiting ones nothing.
    now += 2 * 60'000;
    list[101].last_prompt = "a second prompt";
    model_->sessionsReported(list);
    // At kNow + 120 s, a running card's last event is 150 s old and reads "2m". Every running row
    // is told and no waiting row is. Row 101, a running one, appears once, carrying both its new
    // age and its new prompt.
    QCOMPARE(changedRows(), running);
    QCOMPARE(role(cards, 1, "age").toString(), QStringLiteral("2m"));
    QCOMPARE(role(cards, 101, "prompt").toString(), QStringLiteral("a second prompt"));

    // The first request answered: its card turns and the hints go to the next.
    QVERIFY(role(cards, 0, "showsShortcuts").toBool());
    // Row 0 stops asking, so its kind changes and the hints pass to row 3, the next asking
    // session. That is why rows 0 and 3 are told.
    list[0] = row("0", Status::Working);
    model_->sessionsReported(list);
    QCOMPARE(changedRows(), (QList<int>{0, 3}));
    QCOMPARE(role(cards, 0, "kind").toInt(), int(SessionCards::Running));
    QVERIFY(role(cards, 3, "showsShortcuts").toBool());
    QCOMPARE(role(cards, 3, "allowKeys").toStringList(), kAllowKeys);

    // Across all three reports, no row comes, goes or moves, and there is no reset.
    QCOMPARE(inserted.count() + removed.count() + moved.count() + reset.count(), 0);
  }

  // A usage report arriving later redraws the cards it names, in place.
  void aUsageReportUpdatesInPlace() {
    // Usage given after the sessions are shown tells only b's row (row 1), whose title takes the
    // usage row's, while a keeps "proj-a".
    SessionCards cards;
    cards.setApp(model_.get());
    model_->sessionsReported({row("a", Status::Working), row("b", Status::Working)});
    QSignalSpy changed(&cards, &SessionCards::dataChanged);
    QSignalSpy removed(&cards, &SessionCards::rowsRemoved);
    QVERIFY(support::giveUsage(*model_, {support::usageRow("b", "Usage title", "claude-opus-4-1", "dev")}));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed[0][0].value<QModelIndex>().row(), 1);
    QCOMPARE(removed.count(), 0);
    QCOMPARE(role(cards, 1, "title").toString(), QStringLiteral("Usage title"));
    QCOMPARE(role(cards, 0, "title").toString(), QStringLiteral("proj-a"));
  }

  // The sample stands in for the sessions while set: one permission request
  // with its answers and key hints, whatever the engine reports meanwhile;
  // unset, the list follows the sessions again.
  void theSampleStandsInForTheSessions() {
    // sampleChanged fires once when the sample is set. The second round reports a new list while
    // the sample is set, and the cards still show the single sample card. Once unset, they show
    // the sessions reported meanwhile, b included.
    SessionCards cards;
    cards.setApp(model_.get());
    model_->sessionsReported({row("a", Status::Working)});
    QSignalSpy changed(&cards, &SessionCards::sampleChanged);
    cards.setSample(true);
    QCOMPARE(changed.count(), 1);
    for (int round = 0; round < 2; ++round) {
      if (round == 1) model_->sessionsReported({row("a", Status::Working), row("b", Status::Working)});
      QCOMPARE(cards.count(), 1);
      QCOMPARE(role(cards, 0, "kind").toInt(), int(SessionCards::Attention));
      QCOMPARE(role(cards, 0, "bannerTitle").toString(), QStringLiteral("PERMISSION PENDING · BASH"));
      QVERIFY(role(cards, 0, "hasAnswers").toBool());
      QVERIFY(role(cards, 0, "showsShortcuts").toBool());
      QCOMPARE(role(cards, 0, "allowKeys").toStringList(), kAllowKeys);
      QVERIFY(!role(cards, 0, "preview").toString().isEmpty());
    }
    cards.setSample(false);
    QCOMPARE(keys(cards), QStringList({"claude-code:a", "claude-code:b"}));
  }

  // The model going away leaves an empty list, not dangling rows.
  void theModelGoingAwayEmptiesTheList() {
    // Destroying the model must empty the list and clear app(), so the cards never read a deleted
    // model.
    SessionCards cards;
    cards.setApp(model_.get());
    model_->sessionsReported({row("a", Status::Working)});
    QCOMPARE(cards.count(), 1);
    model_.reset();
    QCOMPARE(cards.count(), 0);
    QVERIFY(!cards.app());
  }
};

}  // namespace

QTEST_MAIN(CardsTest)
#include "cards_test.moc"
