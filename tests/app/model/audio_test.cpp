// The audio player with the real media player on the stand-in's clip (no
// sound card needed): every loaded clip ends with exactly one finish, a
// replaced clip reports nothing. "Exactly one" is checked by playing a
// further clip to its end: a stray late finish would have arrived by then.
#include "app/model/audio_player.h"
#include "support.h"

#include <QSignalSpy>
#include <QTest>

using namespace vesh::app;

namespace {

class AudioTest : public QObject {
  Q_OBJECT

  AudioPlayer* player_ = nullptr;
  int finished_ = 0;
  QByteArray clip_ = support::sampleClip();

  // Plays one clip to its end and checks that it added exactly one finish.
  void playOneMoreToTheEnd() {
    const int before = finished_;
    player_->play(clip_);
    QVERIFY(player_->isPlaying());
    QTRY_COMPARE_WITH_TIMEOUT(finished_, before + 1, 60'000);
    QVERIFY(!player_->isPlaying());
  }

 private slots:
  void init() {
    player_ = new AudioPlayer(this);
    finished_ = 0;
    player_->onFinished = [this] { ++finished_; };
  }

  void cleanup() {
    delete player_;
    player_ = nullptr;
  }

  void aClipEndsWithOneFinish() {
    playOneMoreToTheEnd();
    playOneMoreToTheEnd();
    QCOMPARE(finished_, 2);
  }

  void aSecondClipSilencesTheFirst() {
    player_->play(clip_);
    player_->play(clip_);
    QTRY_COMPARE_WITH_TIMEOUT(finished_, 1, 60'000);
    QVERIFY(!player_->isPlaying());
    playOneMoreToTheEnd();
    QCOMPARE(finished_, 2);
  }

  void garbageEndsWithOneFinish() {
    support::EngineLog log;
    player_->play(QByteArray(4096, 'x'));
    QTRY_COMPARE_WITH_TIMEOUT(finished_, 1, 60'000);
    QVERIFY(log.contains(QStringLiteral("could not play audio: ")));
    playOneMoreToTheEnd();
    QCOMPARE(finished_, 2);
  }

  // A failing clip replaced at once: its late failure must not end the new
  // clip (which would let the next spoken line start over it).
  void aReplacedFailingClipReportsNothing() {
    player_->play(QByteArray(4096, 'x'));
    playOneMoreToTheEnd();
    QCOMPARE(finished_, 1);
  }

  void emptyBytesFinishBeforePlayReturns() {
    support::EngineLog log;
    player_->play(QByteArray());
    QCOMPARE(finished_, 1);
    QVERIFY(!player_->isPlaying());
    QVERIFY(log.contains(QStringLiteral("could not play audio: ")));
  }

  void emptyBytesSilenceAPlayingClipWithOneFinish() {
    player_->play(clip_);
    player_->play(QByteArray());
    QCOMPARE(finished_, 1);
    playOneMoreToTheEnd();
    QCOMPARE(finished_, 2);
  }

  // How each clip ended, as the model reads it. Without an audio output a
  // clip fails before play returns instead of going to the silent sink.
  void endings() {
    playOneMoreToTheEnd();
    QCOMPARE(player_->lastEnding(), AudioPlayer::Ending::Played);
    player_->play(clip_);
    player_->stop();
    QCOMPARE(player_->lastEnding(), AudioPlayer::Ending::Stopped);
    player_->play(QByteArray(4096, 'x'));
    QTRY_COMPARE_WITH_TIMEOUT(finished_, 3, 60'000);
    QCOMPARE(player_->lastEnding(), AudioPlayer::Ending::Failed);

    qunsetenv("VESH_AUDIO_SILENT_OUTPUT");
    support::EngineLog log;
    player_->play(clip_);
    const bool hasOutput = AudioPlayer::hasOutput();
    qputenv("VESH_AUDIO_SILENT_OUTPUT", "1");
    QVERIFY(!hasOutput);
    QCOMPARE(finished_, 4);
    QVERIFY(!player_->isPlaying());
    QCOMPARE(player_->lastEnding(), AudioPlayer::Ending::NoOutput);
    QVERIFY(log.contains(QStringLiteral("could not play audio: no audio output is available")));
    playOneMoreToTheEnd();
    QCOMPARE(player_->lastEnding(), AudioPlayer::Ending::Played);
  }

  void stop() {
    player_->stop();
    QCOMPARE(finished_, 0);
    player_->play(clip_);
    player_->stop();
    QCOMPARE(finished_, 1);
    QVERIFY(!player_->isPlaying());
    player_->stop();
    playOneMoreToTheEnd();
    QCOMPARE(finished_, 2);
  }
};

}  // namespace

QTEST_GUILESS_MAIN(AudioTest)
#include "audio_test.moc"
