// The voice page: a voice chosen in its menu is stored and reaches the
// engine, so the next spoken update asks the stand-in for it; the preview at
// its rate and what stops it; the paused banner per account state and its
// button; the history of spoken updates, and what it says when nothing could
// be heard.
#include "app/dashboard/voice/time_stretch.h"
#include "app/dashboard/voice/voice_preview.h"
#include "app/platform/keychain.h"
#include "engine/engine.h"
#include "support.h"
#include "tests/app/process_end.h"

#include <QDateTime>
#include <QMap>

#include <cmath>
#include <limits>
#include <optional>

#include <QtEndian>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace vesh::app;
using vesh::dashboard::VoicePreview;

namespace {


// A clip of a few seconds: the app's own sample, ten times over.
QByteArray longClip() {
  QFile file(QStringLiteral(VESH_SOURCE_DIR "/app/dashboard/voice/lauren.mp3"));
  if (!file.open(QIODevice::ReadOnly)) qFatal("no voice sample");
  return file.readAll().repeated(10);
}

// A 16-bit PCM WAV file's rate, channels and length in frames.
struct WavShape {
  int rate = 0, channels = 0;
  qint64 frames = 0;
};
std::optional<WavShape> wavShape(const QByteArray& wav) {
  if (wav.size() < 44 || !wav.startsWith("RIFF") || wav.mid(8, 8) != "WAVEfmt " || wav.mid(36, 4) != "data")
    return std::nullopt;
  const auto* bytes = reinterpret_cast<const uchar*>(wav.constData());
  if (qFromLittleEndian<quint16>(bytes + 20) != 1 || qFromLittleEndian<quint16>(bytes + 34) != 16) return std::nullopt;
  WavShape shape;
  shape.channels = qFromLittleEndian<quint16>(bytes + 22);
  shape.rate = int(qFromLittleEndian<quint32>(bytes + 24));
  const qint64 data = qFromLittleEndian<quint32>(bytes + 40);
  if (shape.channels < 1 || data != wav.size() - 44) return std::nullopt;
  shape.frames = data / (2 * shape.channels);
  return shape;
}

// Waits, on a real event loop, for the preview to go idle: the sample is
// decoded as the loop turns.
bool playedToItsEnd(VoicePreview& preview) {
  QSignalSpy changed(&preview, &VoicePreview::isPlayingChanged);
  while (preview.isPlaying())
    if (!changed.wait(60'000)) return false;
  return true;
}

// Without the test desktop's stand-in speaker for as long as it lives.
struct NoAudioOutput {
  NoAudioOutput() { qunsetenv("VESH_AUDIO_SILENT_OUTPUT"); }
  ~NoAudioOutput() { qputenv("VESH_AUDIO_SILENT_OUTPUT", "1"); }
};

VoicePreview* previewOf(support::Page& page) {
  return qobject_cast<VoicePreview*>(page.root()->property("preview").value<QObject*>());
}

}  // namespace

class VoiceTest : public QObject {
  Q_OBJECT
  QTemporaryDir project_;

  void stopHook(const QString& id) {
    QProcess hook;
    hook.start(QStringLiteral(VESH_BIN_DIR "/veshagent-hook"), {QStringLiteral("claude-code")});
    QVERIFY(hook.waitForStarted());
    const QJsonObject payload{{"hook_event_name", "Stop"},
                              {"session_id", id},
                              {"cwd", project_.path()},
                              {"last_assistant_message", "All tests pass."}};
    hook.write(QJsonDocument(payload).toJson(QJsonDocument::Compact));
    hook.closeWriteChannel();
    QVERIFY(processEnded(hook, 60'000));
    QCOMPARE(hook.exitCode(), 0);
  }

  // The stand-in's session in the keychain: a model started next signs in.
  static void signIn() {
    vesh::platform::Keychain keychain(QStringLiteral("vesh-agent"));
    keychain.saveSession(support::standinSession());
    keychain.waitForIdle();
  }

  static void speakingSettings(Preferences& preferences) {
    support::quietSettings(preferences);
    preferences.setMuted(false);
  }

 private slots:
  void initTestCase() {
    qputenv("TZ", "UTC");
    tzset();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    support::pointSettingsAtStandin();
  }

  void theChosenVoiceSpeaksTheNextUpdate() {
    signIn();
    Preferences preferences;
    speakingSettings(preferences);
    preferences.setVoice(NarratorVoice::Lauren);
    AppModel model(preferences, true);
    QVERIFY2(model.engineError().isEmpty(), qPrintable(model.engineError()));
    QTRY_COMPARE_WITH_TIMEOUT(model.accountState().kind, AccountState::Kind::Active, 60'000);
    support::Page page(model, "VoicePage");
    QCOMPARE(page.texts("voiceName"), QStringList{"Lauren"});
    QCOMPARE(page.texts("voiceDescription"), QStringList{"· Friendly"});

    // A preview playing is stopped by the choice.
    VoicePreview* preview = previewOf(page);
    QVERIFY(preview);
    preview->setSamples([](NarratorVoice) { return std::optional(longClip()); });
    QVERIFY(page.click("previewButton"));
    QVERIFY(preview->isPlaying());

    QVERIFY(page.click("voiceMenuButton"));
    QTRY_VERIFY_WITH_TIMEOUT(page.find("voice-Hope"), 60'000);
    QStringList items;
    for (const char* name : {"voice-Lauren", "voice-Hope", "voice-Adam"})
      items << page.find(name)->property("text").toString();
    QCOMPARE(items, (QStringList{"Lauren · Friendly", "Hope · Bubbly", "Adam · Deep"}));
    QVERIFY(page.click("voice-Hope"));
    QCOMPARE(preferences.voice(), NarratorVoice::Hope);
    QVERIFY(!preview->isPlaying());
    preferences.flush();  // the file follows the store off the main thread
    QTRY_COMPARE_WITH_TIMEOUT(
        QSettings(vesh::app::Preferences::settingsPath(), QSettings::IniFormat).value("voice").toString(),
        QStringLiteral("hope"), 30'000);
    QCOMPARE(page.texts("voiceName"), QStringList{"Hope"});

    const qsizetype before = support::standinRequests("/v1/speak").size();
    stopHook("voice-1");
    QTRY_VERIFY_WITH_TIMEOUT(support::standinRequests("/v1/speak").size() > before, 60'000);
    const QJsonObject speak = support::standinRequests("/v1/speak").last().toObject();
    QCOMPARE(speak["json"]["voice"].toString(), vendorVoiceId(NarratorVoice::Hope));
    QTRY_VERIFY_WITH_TIMEOUT(!model.playingUpdateId(), 60'000);
  }

  void preview() {
    Preferences preferences;
    support::quietSettings(preferences);
    preferences.setMuted(false);
    preferences.setVoiceSpeed(1.2);
    preferences.setVolume(0.5);
    AppModel model(preferences, false);
    model.accountStateReported({vesh::VeshAccountState::Active{5, 100, std::nullopt}});
    auto page = std::make_unique<support::Page>(model, "VoicePage");
    VoicePreview* preview = previewOf(*page);
    QCOMPARE(page->texts("sliderValue"), (QStringList{"1.2×", "50%"}));

    // The bundled sample (short) plays to its end at the chosen rate.
    QCOMPARE(page->find("previewButton")->property("text").toString(), QStringLiteral("Preview"));
    QVERIFY(page->click("previewButton"));
    QVERIFY(preview->isPlaying());
    QVERIFY(qAbs(preview->rate() - 1.2) < 1e-6);
    QCOMPARE(page->find("previewButton")->property("text").toString(), QStringLiteral("Stop"));
    QVERIFY(page->find("voiceAvatar")->property("speaking").toBool());
    QTRY_VERIFY_WITH_TIMEOUT(!preview->isPlaying(), 60'000);
    QCOMPARE(page->find("previewButton")->property("text").toString(), QStringLiteral("Preview"));

    // A long one: muting does not stop it; the button, a speed change and
    // leaving the page do.
    preview->setSamples([](NarratorVoice) { return std::optional(longClip()); });
    QVERIFY(page->click("previewButton"));
    QVERIFY(preview->isPlaying());
    model.setMuted(true);
    QVERIFY(page->find("mutedTag"));
    QVERIFY(preview->isPlaying());
    QVERIFY(page->click("previewButton"));
    QVERIFY(!preview->isPlaying());

    QVERIFY(page->click("previewButton"));
    preferences.setVoiceSpeed(0.7);
    QVERIFY(!preview->isPlaying());
    QCOMPARE(page->texts("sliderValue").first(), QStringLiteral("0.7×"));

    preview->play(int(NarratorVoice::Adam), 1.0, 1.0);
    QVERIFY(preview->isPlaying());
    QSignalSpy stopped(preview, &VoicePreview::isPlayingChanged);
    page->close();
    QCOMPARE(stopped.count(), 1);

    // No sample for the voice: nothing plays.
    VoicePreview silent;
    silent.setSamples([](NarratorVoice) { return std::optional<QByteArray>(); });
    silent.play(int(NarratorVoice::Hope), 1.0, 1.0);
    QVERIFY(!silent.isPlaying());
    silent.setSamples([](NarratorVoice) { return std::optional(QByteArray("not an mp3 at all")); });
    silent.play(int(NarratorVoice::Hope), 1.0, 1.0);
    QTRY_VERIFY_WITH_TIMEOUT(!silent.isPlaying(), 60'000);
  }

  // The speed reaches the player: at 1× it is given the sample as stored;
  // away from 1× the voice decoded and stretched to the speed's length, as a
  // WAV file at the stretch's rate. Each plays to its end. (That a stretched
  // voice keeps its pitch is stretchKeepsLengthAndPitch's.)
  void previewPlaysTheSampleAtItsSpeed() {
    Preferences preferences;
    support::quietSettings(preferences);
    preferences.setVolume(0.5);
    AppModel model(preferences, false);
    model.accountStateReported({vesh::VeshAccountState::Active{5, 100, std::nullopt}});
    support::Page page(model, "VoicePage");
    VoicePreview* preview = previewOf(page);
    QFile file(QStringLiteral(VESH_SOURCE_DIR "/app/dashboard/voice/lauren.mp3"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray sample = file.readAll().repeated(4);  // about 8.7 s
    preview->setSamples([sample](NarratorVoice) { return std::optional(sample); });

    QMap<double, double> seconds;
    for (double speed : {1.0, 0.7, 1.2}) {
      const QString row = QString::number(speed);
      preferences.setVoiceSpeed(speed);
      QVERIFY2(page.click("previewButton"), qPrintable(row));
      QVERIFY2(preview->isPlaying(), qPrintable(row));
      QVERIFY(qAbs(preview->rate() - speed) < 1e-6);
      QTRY_VERIFY2_WITH_TIMEOUT(!preview->playerAudio().isEmpty(), qPrintable(row), 60'000);
      const QByteArray audio = preview->playerAudio();
      if (speed == 1.0) {
        QVERIFY(audio == sample);
      } else {
        const std::optional<WavShape> wav = wavShape(audio);
        QVERIFY2(wav, qPrintable(row));
        QCOMPARE(wav->rate, 24000);
        QCOMPARE(wav->channels, 1);
        seconds[speed] = double(wav->frames) / wav->rate;
      }
      QVERIFY2(playedToItsEnd(*preview), qPrintable(row));
    }
    // The same voice at both speeds: what it lasts at 1× is the same from
    // either, and lies near the sample's own 8.7 s.
    const double natural07 = seconds[0.7] * 0.7, natural12 = seconds[1.2] * 1.2;
    const QString lengths = QStringLiteral("0.7: %1 s, 1.2: %2 s").arg(seconds[0.7]).arg(seconds[1.2]);
    QVERIFY2(qAbs(natural07 - natural12) < 0.02 * natural07, qPrintable(lengths));
    QVERIFY2(natural07 > 8.0 && natural07 < 9.5, qPrintable(lengths));
  }

  void stretchKeepsLengthAndPitch_data() {
    QTest::addColumn<double>("speed");
    QTest::newRow("slower") << 0.7;
    QTest::newRow("natural") << 1.0;
    QTest::newRow("faster") << 1.2;
    QTest::newRow("a little faster") << 1.05;
  }
  void stretchKeepsLengthAndPitch() {
    QFETCH(double, speed);
    const int rate = 24000;
    QList<float> tone(rate * 2);
    for (qsizetype i = 0; i < tone.size(); ++i) tone[i] = float(0.5 * std::sin(2 * M_PI * 220.0 * double(i) / rate));
    const QList<float> out = vesh::dashboard::stretchTime(tone, rate, speed);
    QVERIFY(qAbs(double(out.size()) - double(tone.size()) / speed) < rate / 100);
    // A 220 Hz tone crosses zero 440 times a second, whatever the speed.
    int crossings = 0;
    for (qsizetype i = rate / 10; i + 1 < out.size() - rate / 10; ++i)
      if ((out[i] < 0) != (out[i + 1] < 0)) ++crossings;
    const double seconds = double(out.size() - 2 * (rate / 10)) / rate;
    QVERIFY2(qAbs(crossings / seconds - 440) < 440 * 0.03, qPrintable(QString::number(crossings / seconds)));
    // No holes or clicks where windows meet: the level stays that of the tone.
    double peak = 0;
    for (qsizetype i = rate / 10; i < out.size() - rate / 10; i += rate / 50) {
      double windowPeak = 0;
      for (qsizetype j = i; j < i + rate / 50 && j < out.size(); ++j) windowPeak = std::max(windowPeak, double(std::abs(out[j])));
      QVERIFY2(windowPeak > 0.4 && windowPeak < 0.6, qPrintable(QString::number(windowPeak)));
      peak = std::max(peak, windowPeak);
    }
    QVERIFY(peak > 0);
  }

  // Whatever speed it is given, the stretcher makes a bounded output: a speed
  // that is not a positive number leaves the samples as they are, any other
  // is held to the range it makes.
  void stretchIsBoundedWhateverTheSpeed_data() {
    QTest::addColumn<double>("speed");
    QTest::addColumn<double>("made");  // 0: the input back
    QTest::newRow("1e-12") << 1e-12 << vesh::dashboard::kSlowestStretch;
    QTest::newRow("0.01") << 0.01 << vesh::dashboard::kSlowestStretch;
    QTest::newRow("smallest double") << std::numeric_limits<double>::denorm_min() << vesh::dashboard::kSlowestStretch;
    QTest::newRow("50") << 50.0 << vesh::dashboard::kFastestStretch;
    QTest::newRow("1e300") << 1e300 << vesh::dashboard::kFastestStretch;
    QTest::newRow("zero") << 0.0 << 0.0;
    QTest::newRow("-1") << -1.0 << 0.0;
    QTest::newRow("nan") << std::nan("") << 0.0;
    QTest::newRow("inf") << std::numeric_limits<double>::infinity() << 0.0;
    QTest::newRow("-inf") << -std::numeric_limits<double>::infinity() << 0.0;
  }
  void stretchIsBoundedWhateverTheSpeed() {
    QFETCH(double, speed);
    QFETCH(double, made);
    const int rate = 24000;
    QList<float> tone(rate);
    for (qsizetype i = 0; i < tone.size(); ++i) tone[i] = float(0.5 * std::sin(2 * M_PI * 220.0 * double(i) / rate));
    const QList<float> out = vesh::dashboard::stretchTime(tone, rate, speed);
    if (made == 0) QCOMPARE(out, tone);
    else QVERIFY2(qAbs(double(out.size()) - double(tone.size()) / made) < rate / 100, qPrintable(QString::number(out.size())));
  }

  // With no audio output a spoken update (a real Stop through the hook and
  // the engine) and a test update are marked not played, the page says once
  // that nothing can be heard, and the engine still moves on. A clip that
  // plays again takes the notice away.
  void unheardUpdatesSaySo() {
    signIn();
    Preferences preferences;
    speakingSettings(preferences);
    AppModel model(preferences, true);
    QVERIFY2(model.engineError().isEmpty(), qPrintable(model.engineError()));
    QTRY_COMPARE_WITH_TIMEOUT(model.accountState().kind, AccountState::Kind::Active, 60'000);
    support::Page page(model, "VoicePage");
    QVERIFY(!page.find("noAudioNotice"));

    {
      NoAudioOutput silent;
      support::EngineLog log;
      stopHook("unheard-1");
      QTRY_COMPARE_WITH_TIMEOUT(page.all("spokenRow").size(), 1, 60'000);
      QTRY_VERIFY_WITH_TIMEOUT(page.find("noAudioNotice"), 60'000);
      QVERIFY(!model.playingUpdateId());
      QVERIFY(!model.history().first().played);
      QVERIFY(log.contains(QStringLiteral("could not play audio: no audio output is available")));
      QVERIFY(page.texts("meta").first().startsWith(QStringLiteral("Not played · ")));

      // The engine was told: the next line is handed over and fails alike.
      stopHook("unheard-2");
      QTRY_COMPARE_WITH_TIMEOUT(page.all("spokenRow").size(), 2, 60'000);
      model.sendTestUpdate();
      QTRY_COMPARE_WITH_TIMEOUT(page.all("spokenRow").size(), 3, 60'000);
      QTRY_VERIFY_WITH_TIMEOUT(!model.playingUpdateId(), 60'000);
      QCOMPARE(page.all("noAudioNotice").size(), 1);
      for (const QString& meta : page.texts("meta")) QVERIFY2(meta.startsWith(QStringLiteral("Not played · ")), qPrintable(meta));
      QCOMPARE(page.texts("noAudioText"),
               QStringList{"No audio output is available, so spoken updates can't be heard."});
    }

    // An output again: a replay plays, its row loses the mark, the notice goes.
    model.replay(model.history().first());
    QVERIFY(model.playingUpdateId());
    QTRY_VERIFY_WITH_TIMEOUT(!model.playingUpdateId(), 60'000);
    QVERIFY(model.history().first().played);
    QVERIFY(!page.find("noAudioNotice"));
    QVERIFY(!page.texts("meta").first().startsWith(QStringLiteral("Not played")));
    QVERIFY(page.texts("meta").last().startsWith(QStringLiteral("Not played · ")));
  }

  void pausedBannerAndHistory() {
    Preferences preferences;
    support::quietSettings(preferences);
    preferences.setMuted(false);
    AppModel model(preferences, false);
    model.accountStateReported({vesh::VeshAccountState::SignedOut{}});
    support::Page page(model, "VoicePage");

    QCOMPARE(page.texts("bannerTitle"), QStringList{"Sign in to use Tovi"});
    QVERIFY(!page.find("voiceCard")->isEnabled());
    QCOMPARE(page.find("voiceCard")->opacity(), 0.5);
    QVERIFY(page.click("voiceMenuButton"));  // disabled: no menu
    QVERIFY(!page.find("voice-Hope"));
    const qsizetype before = support::opened().size();
    QVERIFY(page.click("bannerButton"));
    QVERIFY(model.isSigningIn());
    QTRY_COMPARE_WITH_TIMEOUT(support::opened().size(), before + 1, 60'000);
    QVERIFY(support::opened().last().contains("/auth/v1/authorize"));

    model.accountStateReported({vesh::VeshAccountState::NoSubscription{}});
    QCOMPARE(page.texts("bannerTitle"), QStringList{"Tovi is paused"});
    QVERIFY(page.click("bannerButton"));
    QTRY_COMPARE_WITH_TIMEOUT(support::opened().size(), before + 2, 60'000);
    QCOMPARE(support::opened().last(), AppModel::pricingURL().toString());

    model.accountStateReported({vesh::VeshAccountState::CreditsExhausted{"2026-01-31T09:30:00Z"}});
    QCOMPARE(page.texts("bannerDetail"),
             QStringList{"Add credits on our website, or wait for your refill, renewing Jan 31, 2026."});

    model.accountStateReported({vesh::VeshAccountState::Offline{"no network"}});
    QVERIFY(!page.find("pausedBanner"));
    QVERIFY(page.find("voiceCard")->isEnabled());
    QCOMPARE(page.find("voiceCard")->opacity(), 1.0);

    // The history: empty, one row without a divider, then two with one.
    QVERIFY(page.find("historyEmpty"));
    model.sendTestUpdate();
    QTRY_COMPARE_WITH_TIMEOUT(page.all("spokenRow").size(), 1, 60'000);
    QVERIFY(!page.find("historyEmpty"));
    QVERIFY(!page.find("historyDivider"));
    QTRY_VERIFY_WITH_TIMEOUT(!model.playingUpdateId(), 60'000);
    model.sendTestUpdate();
    QTRY_COMPARE_WITH_TIMEOUT(page.all("spokenRow").size(), 2, 60'000);
    QCOMPARE(page.all("historyDivider").size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!model.playingUpdateId(), 60'000);
  }
};

QTEST_MAIN(VoiceTest)
#include "voice_test.moc"
