// The update window offscreen: its layouts, keys, buttons, the address a
// button may open, what's new after an update, scrolling and dragging.
#include "app/platform/desktop.h"
#include "support.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace support;

namespace {

constexpr int kWait = 60'000;
const AppVersion kRunning{42, QStringLiteral("1.4.0")};

Release release(const QString& url, int highlights = 1) {
  Release r{"1.5.0", 43, url, {}};
  for (int i = 0; i < highlights; ++i)
    r.highlights.append({QStringLiteral("Change %1").arg(i), QStringLiteral("What changed, told in a sentence.")});
  return r;
}

Prompt promptOf(PromptKind kind, const QString& url = QStringLiteral("https://veshagent.com/download")) {
  switch (kind) {
    case PromptKind::Available: return {kind, {}, release(url)};
    case PromptKind::WhatsNew: return {kind, QStringLiteral("1.3.0"), vesh::updates::bundledRelease(kRunning)};
    default: return {kind, {}, {}};
  }
}

// Shows the prompt and waits until the window can take keys.
QQuickWindow* shown(Updates& updates, const Prompt& prompt) {
  updates.show(prompt);
  QQuickWindow* window = updates.window();
  if (window && !QTest::qWaitForWindowExposed(window, 60'000)) return nullptr;
  if (window) {
    window->requestActivate();
    if (!QTest::qWaitForWindowActive(window, 60'000)) return nullptr;
  }
  return window;
}

QString text(QQuickWindow* window, const QString& name) {
  QQuickItem* found = item(window, name);
  return found ? found->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
}

QStringList highlightTexts(QQuickWindow* window) {
  QStringList texts;
  for (QQuickItem* edit : items(window->contentItem(), QStringLiteral("highlightText")))
    texts.append(edit->property("text").toString());
  return texts;
}

}  // namespace

class WindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { QTRY_COMPARE_WITH_TIMEOUT(visibleUpdateWindows(), 0, kWait); }

  void layouts_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("width");
    QTest::addColumn<QStringList>("buttons");
    QTest::newRow("available") << int(PromptKind::Available) << 440 << QStringList{"laterButton", "downloadButton"};
    QTest::newRow("what's new") << int(PromptKind::WhatsNew) << 440 << QStringList{"okButton"};
    QTest::newRow("up to date") << int(PromptKind::UpToDate) << 360 << QStringList{"okButton"};
    QTest::newRow("failed") << int(PromptKind::Failed) << 360 << QStringList{"okButton"};
  }

  void layouts() {
    QFETCH(int, kind);
    QFETCH(int, width);
    QFETCH(QStringList, buttons);
    UpdatesFixture fixture(kRunning);
    QQuickWindow* window = shown(*fixture.updates, promptOf(PromptKind(kind)));
    QVERIFY(window);
    QCOMPARE(window->width(), width);
    QVERIFY(window->flags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(window->flags().testFlag(Qt::WindowStaysOnTopHint));
    QStringList present;
    for (const char* name : {"laterButton", "downloadButton", "okButton"})
      if (item(window, QLatin1String(name))) present.append(QLatin1String(name));
    QCOMPARE(present, buttons);
    // The card's content fits the window the card sized.
    for (const QString& name : buttons) {
      const QRectF r = item(window, name)->mapRectToScene(item(window, name)->boundingRect());
      QVERIFY2(QRectF(0, 0, window->width(), window->height()).contains(r), qPrintable(name));
    }
    // The glyph's cat holds still at the glyph's scale.
    QQuickItem* cat = item(window, "glyphCat");
    QVERIFY(cat);
    QCOMPARE(cat->property("paused").toBool(), true);
    QCOMPARE(cat->property("ticking").toBool(), false);
    QCOMPARE(cat->property("pixel").toDouble(), 76.0 / 50);
    // Centred on the primary screen.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY(qAbs(window->geometry().center().x() - area.center().x()) <= 1);
    QVERIFY2(qAbs(window->geometry().center().y() - area.center().y()) <= 1,
             qPrintable(QStringLiteral("%1,%2 %3x%4 in %5x%6").arg(window->x()).arg(window->y()).arg(window->width())
                                  .arg(window->height()).arg(area.width()).arg(area.height())));
  }

  // Return and Escape choose the state's buttons; what the choice does shows
  // as the window closing and the recorded browser.
  void keys_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("opens");
    QTest::newRow("available Return downloads") << int(PromptKind::Available) << int(Qt::Key_Return) << true << true;
    QTest::newRow("available Enter downloads") << int(PromptKind::Available) << int(Qt::Key_Enter) << true << true;
    QTest::newRow("available Escape is later") << int(PromptKind::Available) << int(Qt::Key_Escape) << true << false;
    QTest::newRow("available Space does nothing") << int(PromptKind::Available) << int(Qt::Key_Space) << false << false;
    QTest::newRow("what's new Escape") << int(PromptKind::WhatsNew) << int(Qt::Key_Escape) << true << false;
    QTest::newRow("what's new Return does nothing") << int(PromptKind::WhatsNew) << int(Qt::Key_Return) << false << false;
    QTest::newRow("up to date Return") << int(PromptKind::UpToDate) << int(Qt::Key_Return) << true << false;
    QTest::newRow("up to date Escape does nothing") << int(PromptKind::UpToDate) << int(Qt::Key_Escape) << false << false;
    QTest::newRow("failed Return") << int(PromptKind::Failed) << int(Qt::Key_Return) << true << false;
    QTest::newRow("failed Escape does nothing") << int(PromptKind::Failed) << int(Qt::Key_Escape) << false << false;
  }

  void keys() {
    QFETCH(int, kind);
    QFETCH(int, key);
    QFETCH(bool, closes);
    QFETCH(bool, opens);
    const QString url = standinUrl() + QStringLiteral("/download?key=") +
                        QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(QTest::currentDataTag())));
    UpdatesFixture fixture(kRunning);
    QQuickWindow* window = shown(*fixture.updates, promptOf(PromptKind(kind), url));
    QVERIFY(window);
    QSignalSpy changed(fixture.updates.get(), &Updates::windowChanged);
    QTest::keyClick(window, Qt::Key(key));
    if (closes) {
      QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, kWait);
      QVERIFY(!fixture.updates->window());
      QTRY_COMPARE_WITH_TIMEOUT(visibleUpdateWindows(), 0, kWait);
    } else {
      QCoreApplication::processEvents();
      QCOMPARE(changed.count(), 0);
      QVERIFY(window->isVisible());
    }
    if (opens) {
      QTRY_VERIFY_WITH_TIMEOUT(opened().contains(QUrl(url).toString(QUrl::FullyEncoded)), kWait);
    } else {
      // The browser is started detached; a wrong start would have logged by
      // the time a following, expected one does.
      const QString probe = url + QStringLiteral("&probe");
      vesh::platform::openUrl(QUrl(probe));
      QTRY_VERIFY_WITH_TIMEOUT(opened().contains(QUrl(probe).toString(QUrl::FullyEncoded)), kWait);
      QVERIFY(!opened().contains(QUrl(url).toString(QUrl::FullyEncoded)));
    }
  }

  // "Download update" reaches the browser only for a web address without
  // credentials; any other keeps the window open and says why there.
  void download_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("problem");  // empty: opened and closed
    const QString notWeb =
        QStringLiteral("The download page wasn't opened: only https addresses (or http on this computer) are.");
    const QString credentials =
        QStringLiteral("The download page wasn't opened: its address carries a user name or password.");
    QTest::newRow("stand-in download page") << standinUrl() + "/download" << "";
    QTest::newRow("https") << "https://veshagent.com/download?from=test" << "";
    QTest::newRow("file") << "file:///etc/passwd" << notWeb;
    QTest::newRow("javascript") << "javascript:alert(1)" << notWeb;
    QTest::newRow("own callback") << "veshagent://auth?code=x" << notWeb;
    QTest::newRow("plain http elsewhere") << "http://example.com/download" << notWeb;
    QTest::newRow("not a url") << "::" << notWeb;
    QTest::newRow("user and password") << "https://user:pw@veshagent.com/download" << credentials;
    QTest::newRow("user name only") << "https://user@veshagent.com/download" << credentials;
    QTest::newRow("none") << "" << QStringLiteral("This release names no download page.");
  }

  void download() {
    QFETCH(QString, url);
    QFETCH(QString, problem);
    UpdatesFixture fixture(kRunning);
    QQuickWindow* window = shown(*fixture.updates, promptOf(PromptKind::Available, url));
    QVERIFY(window);
    const int before = opened().size();
    const int height = window->height();
    QQuickItem* button = item(window, "downloadButton");
    QVERIFY(button);
    QVERIFY(!item(window, "downloadProblem")->isVisible());
    QTest::mouseClick(window, Qt::LeftButton, {}, button->mapToScene(button->boundingRect().center()).toPoint());
    if (problem.isEmpty()) {
      QTRY_VERIFY_WITH_TIMEOUT(!fixture.updates->window(), kWait);
      QTRY_COMPARE_WITH_TIMEOUT(opened().size(), before + 1, kWait);
      QCOMPARE(opened().last(), QUrl(url).toString(QUrl::FullyEncoded));
      return;
    }
    // The window stays with the reason in it, grown to hold it and still
    // centred, its buttons inside it.
    QCOMPARE(text(window, "downloadProblem"), problem);
    QTRY_VERIFY_WITH_TIMEOUT(item(window, "downloadProblem")->isVisible(), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(window->height() > height, kWait);
    QCOMPARE(fixture.updates->window(), window);
    QVERIFY(window->isVisible());
    for (const char* name : {"downloadProblem", "laterButton", "downloadButton"}) {
      QQuickItem* part = item(window, QLatin1String(name));
      QVERIFY2(QRectF(0, 0, window->width(), window->height()).contains(part->mapRectToScene(part->boundingRect())),
               name);
    }
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(window->geometry().center().y() - area.center().y()) <= 1, kWait);
    // Trying again changes nothing; "Later" still closes.
    QTest::keyClick(window, Qt::Key_Return);
    QCoreApplication::processEvents();
    QCOMPARE(fixture.updates->window(), window);
    QTest::keyClick(window, Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.updates->window(), kWait);
    // Nothing reached the browser: a probe opened now is the next one seen.
    const QString probe = standinUrl() + QStringLiteral("/probe?download=") +
                          QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(QTest::currentDataTag())));
    vesh::platform::openUrl(QUrl(probe));
    QTRY_COMPARE_WITH_TIMEOUT(opened().size(), before + 1, kWait);
    QCOMPARE(opened().last(), QUrl(probe).toString(QUrl::FullyEncoded));
  }

  // "Later" closes without opening anything.
  void later() {
    UpdatesFixture fixture(kRunning);
    QQuickWindow* window = shown(*fixture.updates, promptOf(PromptKind::Available));
    QVERIFY(window);
    const int before = opened().size();
    QQuickItem* button = item(window, "laterButton");
    QTest::mouseClick(window, Qt::LeftButton, {}, button->mapToScene(button->boundingRect().center()).toPoint());
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.updates->window(), kWait);
    QCOMPARE(opened().size(), before);
  }

  void texts_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("previous");
    QTest::addColumn<QStringList>("expected");  // objectName=text
    QTest::newRow("up to date names the running version")
        << int(PromptKind::UpToDate) << ""
        << QStringList{"messageTitle=You're up to date", "messageDetail=Vesh Agent 1.4.0 is the latest version."};
    QTest::newRow("failed")
        << int(PromptKind::Failed) << ""
        << QStringList{"messageTitle=Couldn't check for updates",
                       "messageDetail=Vesh Agent's server didn't answer. Check your connection and try again."};
    QTest::newRow("available: running to the release")
        << int(PromptKind::Available) << "" << QStringList{"pillFrom=1.4.0", "pillTo=1.5.0"};
    QTest::newRow("what's new: previous to running")
        << int(PromptKind::WhatsNew) << "1.3.0"
        << QStringList{"pillFrom=1.3.0", "pillTo=1.4.0", QString::fromUtf8("pillCelebration=🎉")};
    QTest::newRow("what's new without a previous version")
        << int(PromptKind::WhatsNew) << "" << QStringList{"pillFrom=Before", "pillTo=1.4.0"};
  }

  void texts() {
    QFETCH(int, kind);
    QFETCH(QString, previous);
    QFETCH(QStringList, expected);
    UpdatesFixture fixture(kRunning);
    Prompt prompt = promptOf(PromptKind(kind));
    prompt.previousVersion = previous;
    // The service's version string never shows in the up-to-date text.
    if (prompt.kind == PromptKind::UpToDate) prompt.release.version = QStringLiteral("7.0.0");
    QQuickWindow* window = shown(*fixture.updates, prompt);
    QVERIFY(window);
    for (const QString& pair : expected) {
      const QString name = pair.section('=', 0, 0);
      QCOMPARE(text(window, name), pair.section('=', 1));
      QVERIFY2(item(window, name)->isVisible(), qPrintable(name));
    }
  }

  // Release notes are text: markup in them shows as written.
  void highlightsAsText() {
    UpdatesFixture fixture(kRunning);
    Release r = release(QStringLiteral("https://veshagent.com/download"), 0);
    r.highlights = {{QStringLiteral("<b>Bold</b> & more"), QStringLiteral("<img src=x> <a href='file:///'>link</a>")}};
    QQuickWindow* window = shown(*fixture.updates, {PromptKind::Available, {}, r});
    QVERIFY(window);
    QCOMPARE(highlightTexts(window),
             QStringList{QStringLiteral("<b>Bold</b> & more: <img src=x> <a href='file:///'>link</a>")});
  }

  void bundledNotes() {
    UpdatesFixture fixture(kRunning);
    QQuickWindow* window = shown(*fixture.updates, promptOf(PromptKind::WhatsNew));
    QVERIFY(window);
    const QStringList texts = highlightTexts(window);
    QCOMPARE(texts.size(), 4);
    QVERIFY(texts[0].startsWith(QStringLiteral("Three themes: Settings \u2192 Appearance")));
  }

  // The list grows with its rows up to 300 points, then scrolls; the window
  // stops growing with it. Rows are made as they come into view, so a record
  // of many thousands opens as quickly as a short one.
  void scrolling_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("scrolls");
    QTest::newRow("none") << 0 << false;
    QTest::newRow("three") << 3 << false;
    QTest::newRow("forty") << 40 << true;
    QTest::newRow("28,000") << 28'000 << true;
  }

  void scrolling() {
    QFETCH(int, rows);
    QFETCH(bool, scrolls);
    UpdatesFixture fixture(kRunning);
    QQuickWindow* window = shown(*fixture.updates, {PromptKind::Available, {}, release("https://x.example/", rows)});
    QVERIFY(window);
    QQuickItem* list = item(window, "highlightsList");
    QVERIFY(list);
    const double content = list->property("contentHeight").toDouble();
    QCOMPARE(list->property("count").toInt(), rows);
    if (!scrolls) {
      QCOMPARE(highlightTexts(window).size(), rows);
      QCOMPARE(list->height(), content);
      // Padding alone when there is nothing to list.
      if (rows == 0) QCOMPARE(content, 32.0);
      return;
    }
    QVERIFY(content > 300);
    QCOMPARE(list->height(), 300.0);
    QVERIFY(window->height() < 300 + 400);
    // A 300-point view of rows at least 17 points high, with what is kept
    // ready beyond it.
    constexpr int kBuiltAtMost = 60;
    QVERIFY2(highlightTexts(window).size() <= kBuiltAtMost, qPrintable(QString::number(highlightTexts(window).size())));
    // Scrolled to the end, the last rows are there and written.
    QVERIFY(QMetaObject::invokeMethod(list, "positionViewAtEnd"));
    const QString last = QStringLiteral("Change %1: What changed, told in a sentence.").arg(rows - 1);
    QTRY_VERIFY_WITH_TIMEOUT(highlightTexts(window).contains(last), kWait);
    QVERIFY(highlightTexts(window).size() <= kBuiltAtMost);
  }

  // Versions of any length stay inside the pill and the pill inside the card:
  // a long one is shortened at its end, the short one shown whole.
  void longVersions_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("running");
    QTest::addColumn<QString>("previous");
    QTest::addColumn<QString>("release");
    QTest::addColumn<bool>("fromShortened");
    QTest::addColumn<bool>("toShortened");
    const QString longVersion = QStringLiteral("2.") + QString(298, u'9');
    const QString spaced = QStringLiteral("1.5.0 ") + QStringLiteral("beta ").repeated(60);
    QTest::newRow("available, short") << int(PromptKind::Available) << "1.4.0" << "" << "1.5.0" << false << false;
    QTest::newRow("available, a 300-character release")
        << int(PromptKind::Available) << "1.4.0" << "" << longVersion << false << true;
    QTest::newRow("available, words") << int(PromptKind::Available) << "1.4.0" << "" << spaced << false << true;
    QTest::newRow("available, both long")
        << int(PromptKind::Available) << longVersion << "" << longVersion << true << true;
    QTest::newRow("what's new, a long previous version")
        << int(PromptKind::WhatsNew) << "1.4.0" << longVersion << "" << true << false;
    QTest::newRow("what's new, a long running version")
        << int(PromptKind::WhatsNew) << longVersion << "1.3.0" << "" << false << true;
  }

  void longVersions() {
    QFETCH(int, kind);
    QFETCH(QString, running);
    QFETCH(QString, previous);
    QFETCH(QString, release);
    QFETCH(bool, fromShortened);
    QFETCH(bool, toShortened);
    const AppVersion app{42, running};
    UpdatesFixture fixture(app);
    Prompt prompt = kind == int(PromptKind::Available)
                        ? Prompt{PromptKind::Available, {}, {release, 43, "https://veshagent.com/download", {}}}
                        : Prompt{PromptKind::WhatsNew, previous, vesh::updates::bundledRelease(app)};
    QQuickWindow* window = shown(*fixture.updates, prompt);
    QVERIFY(window);
    QCOMPARE(window->width(), 440);
    QQuickItem* from = item(window, "pillFrom");
    QQuickItem* to = item(window, "pillTo");
    QVERIFY(from && to);
    QCOMPARE(from->property("truncated").toBool(), fromShortened);
    QCOMPARE(to->property("truncated").toBool(), toShortened);
    // Whole texts underneath: only the drawing is shortened.
    QCOMPARE(to->property("text").toString(), kind == int(PromptKind::Available) ? release : running);
    // Inside the card's padding of 24 on each side.
    const QRectF inner(24, 0, window->width() - 48, window->height());
    for (QQuickItem* part : {from, to, from->parentItem()->parentItem()}) {
      const QRectF r = part->mapRectToScene(part->boundingRect());
      QVERIFY2(inner.contains(r), qPrintable(QStringLiteral("%1: %2 wide at %3").arg(part->objectName())
                                                 .arg(r.width()).arg(r.x())));
    }
    // A long side keeps at least half the room when the other is long too.
    if (fromShortened && toShortened) QVERIFY(qAbs(from->width() - to->width()) <= 1);
  }

  // Dragging the card's ground moves the window.
  void drag() {
    UpdatesFixture fixture(kRunning);
    QQuickWindow* window = shown(*fixture.updates, promptOf(PromptKind::Failed));
    QVERIFY(window);
    const QPoint start = window->position();
    const QPoint grip(window->width() - 12, window->height() / 2);
    QTest::mousePress(window, Qt::LeftButton, {}, grip);
    // The pointer moves on the screen; the window follows it, so each
    // position is given relative to where the window is by then.
    auto at = [&](QPoint travelled) { return grip + travelled - (window->position() - start); };
    for (int step = 1; step <= 4; ++step) QTest::mouseMove(window, at(QPoint(10 * step, 5 * step)));
    QTest::mouseRelease(window, Qt::LeftButton, {}, at(QPoint(40, 20)));
    QTRY_COMPARE_WITH_TIMEOUT(window->position(), start + QPoint(40, 20), kWait);
    QVERIFY(fixture.updates->window());
  }

  // The launch's build and version are stored before deciding; what's new is
  // shown once per increase of the build.
  void whatsNewAfterUpdate_data() {
    QTest::addColumn<QVariant>("storedBuild");  // invalid: none stored
    QTest::addColumn<QVariant>("storedVersion");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("from");
    QTest::newRow("first launch") << QVariant() << QVariant() << false << "";
    QTest::newRow("after an update") << QVariant(41) << QVariant("1.3.0") << true << "1.3.0";
    QTest::newRow("no stored version") << QVariant(41) << QVariant() << true << "Before";
    QTest::newRow("same build") << QVariant(42) << QVariant("1.4.0") << false << "";
    QTest::newRow("downgrade") << QVariant(43) << QVariant("1.5.0") << false << "";
    QTest::newRow("unreadable build") << QVariant("forty-one") << QVariant("1.3.0") << false << "";
  }

  void whatsNewAfterUpdate() {
    QFETCH(QVariant, storedBuild);
    QFETCH(QVariant, storedVersion);
    QFETCH(bool, shown);
    QFETCH(QString, from);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("vesh-agent.ini"));
    {
      QSettings seed(path, QSettings::IniFormat);
      if (storedBuild.isValid()) seed.setValue("lastLaunchedBuild", storedBuild);
      if (storedVersion.isValid()) seed.setValue("lastLaunchedVersion", storedVersion);
    }
    for (int launch = 0; launch < 2; ++launch) {
      UpdatesFixture fixture(kRunning);
      vesh::app::Preferences preferences(std::make_unique<QSettings>(path, QSettings::IniFormat));
      fixture.updates->showWhatsNewIfUpdated(preferences);
      preferences.flush();
      // Read back from the file by a new reader.
      QSettings reread(path, QSettings::IniFormat);
      QCOMPARE(reread.value("lastLaunchedBuild").toString(), QStringLiteral("42"));
      QCOMPARE(reread.value("lastLaunchedVersion").toString(), QStringLiteral("1.4.0"));
      const bool expected = shown && launch == 0;
      QCOMPARE(bool(fixture.updates->window()), expected);
      if (expected) {
        UpdatePrompt* card = cardOf(fixture.updates->window());
        QCOMPARE(card->kind(), UpdatePrompt::WhatsNew);
        QCOMPARE(card->fromVersion(), from);
        QCOMPARE(card->toVersion(), kRunning.version);
      }
    }
  }
};

QTEST_MAIN(WindowTest)
#include "window_test.moc"
