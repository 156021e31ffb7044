// The voice page: a voice chosen in its menu is stored and reaches the
// engine, so the next spoken update asks the stand-in for it; the preview at
// its rate and what stops it; the paused banner per account state and its
// button; the history of spoken updates.
#include "app/dashboard/voice_preview.h"
#include "app/platform/keychain.h"
#include "engine/engine.h"
#include "support.h"
#include "tests/app/process_end.h"

#include <QDateTime>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace vesh::app;
using vesh::dashboard::VoicePreview;

namespace {


// A clip of a few seconds: the app's own sample, ten times over.
QByteArray longClip() {
  QFile file(QStringLiteral(VESH_SOURCE_DIR "/app/voices/lauren.mp3"));
  if (!file.open(QIODevice::ReadOnly)) qFatal("no voice sample");
  return file.readAll().repeated(10);
}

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

 private slots:
  void initTestCase() {
    qputenv("TZ", "UTC");
    tzset();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    support::pointSettingsAtStandin();
  }

  void theChosenVoiceSpeaksTheNextUpdate() {
    {
      vesh::platform::Keychain keychain(QStringLiteral("vesh-agent"));
      keychain.saveSession(support::standinSession());
      keychain.waitForIdle();
    }
    Preferences preferences;
    support::quietSettings(preferences);
    preferences.setMuted(false);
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
    QTRY_VERIFY(page.find("voice-Hope"));
    QStringList items;
    for (const char* name : {"voice-Lauren", "voice-Hope", "voice-Adam"})
      items << page.find(name)->property("text").toString();
    QCOMPARE(items, (QStringList{"Lauren · Friendly", "Hope · Bubbly", "Adam · Deep"}));
    QVERIFY(page.click("voice-Hope"));
    QCOMPARE(preferences.voice(), NarratorVoice::Hope);
    QVERIFY(!preview->isPlaying());
    QCOMPARE(QSettings(vesh::app::Preferences::settingsPath(), QSettings::IniFormat).value("voice").toString(),
             QStringLiteral("hope"));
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
    QTRY_COMPARE(page.all("spokenRow").size(), 1);
    QVERIFY(!page.find("historyEmpty"));
    QVERIFY(!page.find("historyDivider"));
    QTRY_VERIFY_WITH_TIMEOUT(!model.playingUpdateId(), 60'000);
    model.sendTestUpdate();
    QTRY_COMPARE(page.all("spokenRow").size(), 2);
    QCOMPARE(page.all("historyDivider").size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!model.playingUpdateId(), 60'000);
  }
};

QTEST_MAIN(VoiceTest)
#include "voice_test.moc"
