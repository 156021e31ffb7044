// Spoken updates in the model: the history and its limit, test updates and
// their ids, and the playback states of live lines, replays and test updates,
// with the real audio player.
#include "app/model/app_model.h"
#include "app/model/engine_events.h"
#include "support.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <limits>
#include <thread>

using namespace vesh::app;

namespace {

// Test updates take ids counting down from this value, so kMax minus a test update's id is its
// place in that count: the first is kMax - 1, giving 1.
constexpr quint64 kMax = std::numeric_limits<quint64>::max();

// Each test gets a fresh preferences object on its own settings file and a fresh model built on
// it, made in init and dropped in cleanup.
class SpokenTest : public QObject {
  Q_OBJECT

  QByteArray clip_ = support::sampleClip();
  // Dropped after model_ in cleanup, the reverse of the order init makes them in.
  std::unique_ptr<Preferences> preferences_;
  std::unique_ptr<AppModel> model_;
  // Counts settings files, so test N writes sN.conf and never reads what an earlier test left.
  int settingsFiles_ = 0;
  QTemporaryDir dir_;

  vesh::VeshUtterance line(quint64 id, const QByteArray& audio) {
    vesh::VeshUtterance u;
    u.id = id;
    u.session_key = "claude-code:s" + std::to_string(id);
    u.kind = vesh::VeshSpeechKind::Summary;
    u.text = "Line " + std::to_string(id) + ".";
    u.audio.assign(audio.begin(), audio.end());
    return u;
  }

  // Linear search of the history by id; null when no entry has that id, for example one pushed out
  // past the limit.
  const SpokenUpdate* entry(quint64 id) const {
    for (const auto& update : model_->history())
      if (update.id == id) return &update;
    return nullptr;
  }

  // Renders what plays in the step table's notation. An id within 100 of kMax counts as a test
  // update: kMax - 1 gives "~1", kMax - 3 gives "~3". Any other id is printed as it is, and
  // nothing playing gives an empty string.
  QString playing() const {
    const auto id = model_->playingUpdateId();
    if (!id) return QString();
    if (*id > kMax - 100) return QStringLiteral("~%1").arg(kMax - *id);  // the n-th test update
    return QString::number(*id);
  }

 private slots:
  void init() {
    preferences_ = std::make_unique<Preferences>(std::make_unique<QSettings>(
        dir_.filePath(QStringLiteral("s%1.conf").arg(++settingsFiles_)), QSettings::IniFormat));
    model_ = std::make_unique<AppModel>(*preferences_, false);
  }

  void cleanup() {
    model_.reset();
    preferences_.reset();
  }

  // A model built with false as its second argument starts with no keychain, no engine error, no
  // session and no history.
  void aQuietModelTouchesNothingOutside() {
    QVERIFY(!model_->usesKeychain());
    QVERIFY(model_->engineError().isEmpty());
    QVERIFY(!model_->hasSession());
    QVERIFY(model_->history().isEmpty());
  }

  void theHistoryKeepsTheNewest40() {
    QSignalSpy changed(model_.get(), &AppModel::historyChanged);
    for (quint64 id = 1; id <= 41; ++id) model_->received(line(id, QByteArray()));
    // Each line comes in, then is marked unheard: it has no sound to play.
    QCOMPARE(changed.count(), 82);
    QVERIFY(!model_->history().first().played);
    QCOMPARE(model_->history().size(), 40);
    QCOMPARE(model_->history().first().id, 41u);
    QCOMPARE(model_->history().last().id, 2u);
    QCOMPARE(model_->history().first().text, QStringLiteral("Line 41."));
    QCOMPARE(model_->history().first().sessionKey, QStringLiteral("claude-code:s41"));
    QCOMPARE(model_->lastSpoken(), QStringLiteral("Line 41."));
    QCOMPARE(model_->property("history").toList().size(), 40);
  }

  void testUpdatesCountAgainstTheLimit() {
    for (quint64 id = 1; id <= 40; ++id) model_->received(line(id, QByteArray()));
    model_->sendTestUpdate();
    QCOMPARE(model_->history().size(), 40);
    QCOMPARE(model_->history().first().id, kMax - 1);
    QCOMPARE(model_->history().last().id, 2u);
  }

  // Three test updates in turn take kMax - 1, kMax - 2 and kMax - 3. Each waits for silence,
  // because a test update asked for while something plays is refused. A live line with sound then
  // plays as a normal line.
  void testUpdatesCountDownFromTheTop() {
    preferences_->setVoice(NarratorVoice::Hope);
    const quint64 expected[] = {18446744073709551614u, 18446744073709551613u, 18446744073709551612u};
    for (quint64 id : expected) {
      model_->sendTestUpdate();
      QCOMPARE(model_->playingUpdateId(), std::optional(id));
      QVERIFY(model_->isPlayingTest());
      QCOMPARE(model_->history().first().text, QStringLiteral("Test update in Hope's voice."));
      QCOMPARE(model_->history().first().sessionKey, QString());
      QCOMPARE(model_->history().first().kind, SpeechKind::Summary);
      QTRY_VERIFY_WITH_TIMEOUT(!model_->playingUpdateId(), 60'000);
      QVERIFY(!model_->isPlayingTest());
    }
    model_->received(line(7, clip_));
    QCOMPARE(model_->playingUpdateId(), std::optional<quint64>(7));
    QVERIFY(!model_->isPlayingTest());
  }

  void testUpdatesWaitForSilence() {
    preferences_->setMuted(true);
    model_->sendTestUpdate();
    QVERIFY(model_->history().isEmpty());
    preferences_->setMuted(false);
    model_->received(line(1, clip_));
    model_->sendTestUpdate();
    QCOMPARE(model_->history().size(), 1);
    QCOMPARE(playing(), QStringLiteral("1"));
    QTRY_VERIFY_WITH_TIMEOUT(!model_->playingUpdateId(), 60'000);
    model_->sendTestUpdate();
    QCOMPARE(playing(), QStringLiteral("~1"));  // the count did not move while refused
  }

  // Steps: "live N" (a line from the engine), "bad N" (one whose audio does
  // not decode), "replay N" (press the row of entry N), "test", "mute" and
  // "wait" (until nothing plays). After each step: what plays ("" nothing,
  // "N" entry N, "~n" the n-th test update).
  void playbackStates_data() {
    // Row by row, playing[i] is what must play after steps[i], so both lists have the same length.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("playing");
    QTest::newRow("a row toggles its replay") << QStringList{"live 1", "wait", "replay 1", "replay 1"}
                                              << QStringList{"1", "", "1", ""};
    QTest::newRow("the playing line's row stops it") << QStringList{"live 1", "replay 1", "live 2"}
                                                     << QStringList{"1", "", "2"};
    QTest::newRow("another row while a line plays") << QStringList{"live 1", "wait", "live 2", "replay 1", "wait"}
                                                    << QStringList{"1", "", "2", "2", ""};
    QTest::newRow("another row while a replay plays")
        << QStringList{"live 1", "live 2", "wait", "replay 1", "replay 2"} << QStringList{"1", "2", "", "1", "1"};
    QTest::newRow("a line cuts a replay off") << QStringList{"live 1", "wait", "replay 1", "live 2", "wait"}
                                              << QStringList{"1", "", "1", "2", ""};
    QTest::newRow("a line cuts a test update off") << QStringList{"test", "live 5", "wait"}
                                                   << QStringList{"~1", "5", ""};
    QTest::newRow("an undecodable line") << QStringList{"bad 3", "wait", "replay 3", "wait"}
                                         << QStringList{"3", "", "3", ""};
    QTest::newRow("muting stops a replay") << QStringList{"live 1", "wait", "replay 1", "mute"}
                                           << QStringList{"1", "", "1", ""};
  }

  // The id is the step's second word, or 0 for steps without one. After every step, both the
  // playing id and the test flag are checked, and a failure names the step and what it saw.
  void playbackStates() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, playing);
    for (qsizetype i = 0; i < steps.size(); ++i) {
      const QStringList step = steps[i].split(' ');
      const quint64 id = step.size() > 1 ? step[1].toULongLong() : 0;
      if (step[0] == "live") {
        model_->received(line(id, clip_));
      } else if (step[0] == "bad") {
        // 4096 bytes of 'x' do not decode. The row still reports it as playing at first, and
        // playback then ends by itself.
        model_->received(line(id, QByteArray(4096, 'x')));
      } else if (step[0] == "replay") {
        // QVERIFY returns from the test when the entry is missing, so the next line never
        // dereferences null.
        QVERIFY(entry(id));
        model_->replay(*entry(id));
      } else if (step[0] == "test") {
        model_->sendTestUpdate();
      } else if (step[0] == "mute") {
        model_->setMuted(true);
      } else if (step[0] == "wait") {
        QTRY_VERIFY_WITH_TIMEOUT(!model_->playingUpdateId(), 60'000);
      }
      QVERIFY2(this->playing() == playing[i], qPrintable(steps[i] + " -> " + this->playing()));
      QCOMPARE(model_->isPlayingTest(), playing[i].startsWith('~'));
    }
  }

  // Audio that does not decode still lands in the history and in lastSpoken, and playback ends by
  // itself.
  void anUndecodableLineIsStillRecorded() {
    model_->received(line(9, QByteArray(4096, 'x')));
    QCOMPARE(model_->lastSpoken(), QStringLiteral("Line 9."));
    QCOMPARE(model_->history().size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!model_->playingUpdateId(), 60'000);
  }

  // Callbacks from engine threads reach the model on the main thread, in the
  // order they were made; none before the model is attached, none after it
  // is gone, none once the application is about to quit. Last: it quits.
  void theListenerPostsToTheMainThread() {
    auto events = std::make_shared<vesh::app::EngineEvents>();
    events->speak(line(1, QByteArray()));  // not attached yet
    events->attach(model_.get());
    const QThread* main = QThread::currentThread();
    const QThread* seen = nullptr;
    // Records the thread that handles each history change, which must be the test's main thread.
    connect(model_.get(), &AppModel::historyChanged, this, [&] { seen = QThread::currentThread(); });
    std::thread engine([&] {
      for (quint64 id = 2; id <= 4; ++id) events->speak(line(id, QByteArray()));
      vesh::VeshSession session;
      session.key = "codex:a";
      session.agent = "Codex";
      session.name = "app";
      events->sessions_changed(vesh::share({session}));
    });
    engine.join();
    // The engine's calls only post work. Nothing arrives until the main loop runs, which the QTRY
    // macros below do.
    QVERIFY(model_->history().isEmpty());  // nothing ran inside the engine's call
    QTRY_COMPARE_WITH_TIMEOUT(model_->history().size(), 3, 60'000);
    QCOMPARE(seen, main);
    QCOMPARE(model_->history()[0].id, 4u);
    QCOMPARE(model_->history()[2].id, 2u);
    QTRY_COMPARE_WITH_TIMEOUT(model_->sessionName(QStringLiteral("codex:a")), QStringLiteral("app"), 60'000);
    // A key with no known session gets the name "Session".
    QCOMPARE(model_->sessionName(QStringLiteral("codex:b")), QStringLiteral("Session"));

    events->speak(line(5, QByteArray()));
    QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection);
    events->speak(line(6, QByteArray()));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(model_->history().size(), 3);

    // Attached, then its model destroyed. A later call must be dropped without touching freed
    // memory.
    auto late = std::make_shared<vesh::app::EngineEvents>();
    late->attach(model_.get());
    model_.reset();
    late->speak(line(7, QByteArray()));  // the model is gone: dropped, no crash
    QCoreApplication::processEvents();
  }
};

}  // namespace

// Runs each private slot as a test, with init before and cleanup after, under a QCoreApplication
// and without a GUI.
QTEST_GUILESS_MAIN(SpokenTest)
#include "spoken_test.moc"
