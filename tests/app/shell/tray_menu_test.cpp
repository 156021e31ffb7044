// The tray menu: its lines for each account and plan (worked out alone, and in
// the real menu as it opens with the account fetched from the stand-in), what
// its items do to the model, the dashboard and the tray icon, and its
// shortcuts in the dashboard window.
#include "app/model/app_model.h"
#include "engine/engine.h"
#include "app/shell/shell.h"
#include "app/shell/tray_menu.h"
#include "tests/app/model/support.h"
#include "tests/app/shell/menu_lines.h"
#include "tests/app/x_search.h"
#include "tests/app/process_end.h"

#include <QApplication>
#include <QQuickItem>
#include <QElapsedTimer>
#include <QMenu>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>

Q_DECLARE_METATYPE(vesh::app::MenuState)

using namespace vesh::app;
using namespace vesh::shell;
using namespace menu_lines;

namespace {

Subscription plan(const QString& name, const QString& status, bool active) {
  Subscription s;
  s.planName = name;
  s.status = status;
  s.active = active;
  return s;
}

Account account(const QString& email, std::optional<Subscription> subscription) {
  Account a;
  a.email = email;
  a.name = "Dev";
  a.subscription = std::move(subscription);
  return a;
}

// The stand-in's answer for /v1/account; null plan: no subscription.
QByteArray accountAnswer(const QString& email, const QJsonValue& plan) {
  return QJsonDocument(QJsonObject{{"endpoint", "/v1/account"},
                                   {"answers", QJsonArray{QJsonObject{
                                                   {"json", QJsonObject{{"email", email},
                                                                        {"name", "Dev"},
                                                                        {"subscription", plan}}}}}}})
      .toJson(QJsonDocument::Compact);
}

QJsonObject planJson(const QString& name, const QString& status, bool active) {
  return {{"status", status},        {"active", active},      {"plan_id", "p"},
          {"plan_name", name},       {"credits_total", 100},  {"credits_used", 10},
          {"credits_remaining", 90}, {"period_end", QJsonValue::Null}, {"renews_at", QJsonValue::Null},
          {"cancel_at_period_end", false}};
}

class TrayMenuTest : public QObject {
  Q_OBJECT

  std::unique_ptr<Preferences> preferences_;
  std::unique_ptr<AppModel> model_;
  std::unique_ptr<Shell> shell_;

  QMenu& menu() { return *shell_->tray()->menu(); }

  // Opens the tray menu as a click does (so it is rebuilt), reads it, closes it.
  QStringList openMenu() {
    menu().popup(QPoint(200, 200));
    [&] { QTRY_VERIFY_WITH_TIMEOUT(menu().isVisible(), 60'000); }();
    const QStringList lines = describe(menu());
    menu().hide();
    return lines;
  }

  // The item of the freshly opened menu with this text.
  QAction* item(const QString& text) {
    openMenu();
    for (QAction* action : menu().actions())
      if (action->text() == text) return action;
    qWarning() << "no item" << text << "in" << describe(menu());
    return nullptr;
  }

  void choose(const QString& text) {
    QAction* action = item(text);
    QVERIFY(action);
    action->trigger();
  }

  QQuickWindow& dashboard() { return *shell_->dashboard(); }

  // Whether the sidebar shows its menu row.
  bool menuRowShown() {
    QList<QQuickItem*> pending{dashboard().contentItem()};
    while (!pending.isEmpty()) {
      QQuickItem* item = pending.takeLast();
      if (item->objectName() == u"appMenuRow" && item->isVisible()) return true;
      pending += item->childItems();
    }
    return false;
  }

 private slots:
  void initTestCase() {
    QApplication::setApplicationVersion("1.2.3");
    support::pointSettingsAtStandin();
    // The test desktop's tray host takes the icon.
    QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 60'000);
  }

  void init() {
    preferences_ = std::make_unique<Preferences>();
    model_ = std::make_unique<AppModel>(*preferences_, false);
    shell_ = std::make_unique<Shell>(*model_);
    shell_->start({});
    QVERIFY(shell_->dashboard());
    QVERIFY(shell_->tray()->isShown());
    // With the tray there, the dashboard does not offer the menu too.
    QVERIFY(shell_->tray()->hostPresent());
    QVERIFY(!model_->menu().inWindow());
  }

  void cleanup() {
    preferences_->setShowMenuBarIcon(true);
    shell_.reset();
    model_.reset();
    preferences_->setMuted(false);
    preferences_->setNotchEnabled(true);
    preferences_.reset();
  }

  // With a tray host but the icon turned off, the menu is in the sidebar, so
  // Quit and the update check stay reachable; turned on, it is on the icon
  // alone.
  void menuGoesWhereTheIconIsNot_data() {
    QTest::addColumn<bool>("offAtStart");
    QTest::newRow("turned off while running") << false;
    QTest::newRow("off from the start") << true;
  }

  void menuGoesWhereTheIconIsNot() {
    QFETCH(bool, offAtStart);
    QTRY_VERIFY_WITH_TIMEOUT(!dashboard().contentItem()->childItems().isEmpty(), 60'000);
    QVERIFY(!menuRowShown());
    preferences_->setShowMenuBarIcon(false);
    if (offAtStart) {
      shell_.reset();
      shell_ = std::make_unique<Shell>(*model_);
      shell_->start({});
      QVERIFY(shell_->dashboard());
      QTRY_VERIFY_WITH_TIMEOUT(!dashboard().contentItem()->childItems().isEmpty(), 60'000);
    }
    QVERIFY(shell_->tray()->hostPresent());
    QVERIFY(!shell_->tray()->isShown());
    QVERIFY(model_->menu().inWindow());
    QTRY_VERIFY_WITH_TIMEOUT(menuRowShown(), 60'000);

    preferences_->setShowMenuBarIcon(true);
    QVERIFY(shell_->tray()->isShown());
    QVERIFY(!model_->menu().inWindow());
    QTRY_VERIFY_WITH_TIMEOUT(!menuRowShown(), 60'000);
  }

  // The rules alone, for every kind of account and the two toggles.
  void items_data() {
    QTest::addColumn<MenuState>("state");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("signed out") << MenuState{std::nullopt, false, true, "1.2.3"} << menuWith(kSignedOut);
    QTest::newRow("no plan") << MenuState{account("dev@example.com", std::nullopt), false, true, "1.2.3"}
                             << menuWith({"Signed in · dev@example.com (off)", "Plan: none (off)", "Choose a plan…"});
    QTest::newRow("active plan") << MenuState{account("dev@example.com", plan("Monthly", "active", true)), false,
                                              true, "1.2.3"}
                                 << menuWith({"Signed in · dev@example.com (off)", "Plan: Monthly (off)"});
    QTest::newRow("inactive plan") << MenuState{account("dev@example.com", plan("Monthly", "past_due", false)),
                                                false, true, "1.2.3"}
                                   << menuWith({"Signed in · dev@example.com (off)", "Plan: Monthly (past_due) (off)",
                                                "Renew plan…"});
    QTest::newRow("an active plan shows no status, whatever it says")
        << MenuState{account("d@e.f", plan("Yearly", "trialing", true)), false, true, "1.2.3"}
        << menuWith({"Signed in · d@e.f (off)", "Plan: Yearly (off)"});
    // A menu takes "&" for a mnemonic: outside text keeps every one.
    QTest::newRow("ampersands in outside text")
        << MenuState{account("a&b@example.com", plan("Team & Co", "on & off", false)), false, true, "1&2"}
        << menuWith({"Signed in · a&&b@example.com (off)", "Plan: Team && Co (on && off) (off)", "Renew plan…"}, false,
                    false, "1&&2");
    // Hidden characters show as markers; in a menu a tab and a line feed act
    // too (shortcut column, line break), so they are marked as well.
    QTest::newRow("hidden characters in outside text")
        << MenuState{account("\u202Emoc.elpmaxe@ved", plan("Pro\tCtrl+Q", "x\ny", false)), false, true, "1\u200B2"}
        << menuWith({"Signed in · ⟨U+202E⟩moc.elpmaxe@ved (off)", "Plan: Pro⟨U+0009⟩Ctrl+Q (x⟨U+000A⟩y) (off)",
                     "Renew plan…"},
                    false, false, "1⟨U+200B⟩2");
    QTest::newRow("muted, notch hidden") << MenuState{std::nullopt, true, false, "1.2.3"}
                                         << menuWith(kSignedOut, true, true);
    QTest::newRow("no version") << MenuState{std::nullopt, false, true, ""} << menuWith(kSignedOut, false, false, "");
  }

  void items() {
    QFETCH(MenuState, state);
    QFETCH(QStringList, lines);
    // The items carry the text as shown; a QMenu gets each "&" doubled.
    QCOMPARE(describe(menuItems(state)), QStringList(lines).replaceInStrings("&&", "&"));
    // The menu built from them shows the same, and a doubled "&" draws one.
    QMenu built;
    fillMenu(built, menuItems(state), [](MenuCommand, bool) {});
    QCOMPARE(describe(built), lines);
    // Read without mnemonics, no "&" is lost.
    for (const QAction* action : built.actions())
      if (action->text().contains('&')) QCOMPARE(action->iconText(), QString(action->text()).replace("&&", "&"));
  }

  // The real menu as it opens, the account fetched from the stand-in; its
  // plan button opens the pricing page.
  void accountBlock_data() {
    QTest::addColumn<QJsonValue>("plan");  // undefined: signed out
    QTest::addColumn<QStringList>("block");
    QTest::addColumn<QString>("planButton");
    QTest::newRow("signed out") << QJsonValue(QJsonValue::Undefined) << kSignedOut << "";
    QTest::newRow("no plan") << QJsonValue(QJsonValue::Null)
                             << QStringList{"Signed in · a&&b@example.com (off)", "Plan: none (off)", "Choose a plan…"}
                             << "Choose a plan…";
    QTest::newRow("active") << QJsonValue(planJson("Monthly", "active", true))
                            << QStringList{"Signed in · a&&b@example.com (off)", "Plan: Monthly (off)"} << "";
    QTest::newRow("inactive") << QJsonValue(planJson("Pro & Team", "past_due", false))
                              << QStringList{"Signed in · a&&b@example.com (off)",
                                             "Plan: Pro && Team (past_due) (off)", "Renew plan…"}
                              << "Renew plan…";
  }

  void accountBlock() {
    QFETCH(QJsonValue, plan);
    QFETCH(QStringList, block);
    QFETCH(QString, planButton);
    QCOMPARE(openMenu(), menuWith(kSignedOut));
    if (!plan.isUndefined()) {
      support::request("POST", support::standinUrl() + "/_standin/script", accountAnswer("a&b@example.com", plan));
      model_->engine()->set_session(support::standinSession(4'000'000'000).toStdString());
      model_->refreshAccount();
      QTRY_VERIFY_WITH_TIMEOUT(model_->account().has_value(), 60'000);
      QVERIFY(model_->accountError().isEmpty());
    }
    QCOMPARE(openMenu(), menuWith(block));
    if (planButton.isEmpty()) return;
    const qsizetype before = support::opened().size();
    choose(planButton);
    QTRY_COMPARE_WITH_TIMEOUT(support::opened().size(), before + 1, 60'000);
    QCOMPARE(support::opened().last().trimmed(), AppModel::pricingURL().toString());
  }

  // The plan button when no browser opens the page (xdg-open found none): the
  // menu is gone, so the dashboard comes forward on the account pane, which
  // says so and offers the address.
  void planWithoutABrowser() {
    qputenv("VESH_TEST_OPEN_EXIT", "3");
    const auto restore = qScopeGuard([] { qunsetenv("VESH_TEST_OPEN_EXIT"); });
    support::request("POST", support::standinUrl() + "/_standin/script", accountAnswer("a@example.com", QJsonValue()));
    model_->engine()->set_session(support::standinSession(4'000'000'000).toStdString());
    model_->refreshAccount();
    QTRY_VERIFY_WITH_TIMEOUT(model_->account().has_value(), 60'000);
    dashboard().hide();
    model_->setPage(DashboardPage::Overview);
    model_->setSettingsPane(SettingsPane::General);
    choose("Choose a plan…");
    QTRY_VERIFY_WITH_TIMEOUT(dashboard().isVisible(), 60'000);
    QCOMPARE(model_->page(), DashboardPage::Settings);
    QCOMPARE(model_->settingsPane(), SettingsPane::Account);
    QCOMPARE(model_->planError(), QStringLiteral("No browser opened the plans page: copy the address."));
    QCOMPARE(model_->planAddress(), support::opened().last());
  }

  // Items and shortcuts that bring the dashboard forward, and the page and
  // pane they leave it on; it starts closed on the account pane of the
  // overview.
  void showingTheDashboard_data() {
    QTest::addColumn<QString>("how");  // an item's text, or a key in the dashboard
    QTest::addColumn<DashboardPage>("page");
    QTest::addColumn<SettingsPane>("pane");
    QTest::newRow("Settings…") << "Settings…" << DashboardPage::Settings << SettingsPane::General;
    QTest::newRow("Sign in…") << "Sign in…" << DashboardPage::Settings << SettingsPane::Account;
    QTest::newRow("Open Dashboard") << "Open Dashboard" << DashboardPage::Overview << SettingsPane::Account;
    QTest::newRow("Ctrl+, in the dashboard") << "Ctrl+," << DashboardPage::Settings << SettingsPane::General;
    QTest::newRow("Ctrl+D in the dashboard") << "Ctrl+D" << DashboardPage::Overview << SettingsPane::Account;
  }

  void showingTheDashboard() {
    QFETCH(QString, how);
    QFETCH(DashboardPage, page);
    QFETCH(SettingsPane, pane);
    model_->setSettingsPane(SettingsPane::Account);
    const bool key = how.startsWith("Ctrl+");
    if (key) {
      // Keys reach the window while it is shown and has the focus.
      QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::focusWindow(), &dashboard(), 60'000);
      QTest::keyClick(&dashboard(), how == "Ctrl+," ? Qt::Key_Comma : Qt::Key_D, Qt::ControlModifier);
    } else {
      dashboard().hide();
      choose(how);
    }
    QCOMPARE(model_->page(), page);
    QCOMPARE(model_->settingsPane(), pane);
    QVERIFY(dashboard().isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(dashboard().property("pageName").toString(), rawValue(page), 60'000);
  }

  // Muting from the menu stops the clip at once and changes the tray icon;
  // mute changes made elsewhere show the next time the menu opens.
  void muteUpdates() {
    QCOMPARE(shell_->tray()->symbol(), QStringLiteral("waveform"));
    const qint64 quietIcon = shell_->tray()->icon().cacheKey();
    model_->player().play(support::sampleClip());
    QVERIFY(model_->player().isPlaying());
    QSignalSpy iconChanged(shell_->tray(), &TrayIcon::symbolChanged);

    choose("Mute Updates");
    QVERIFY(!model_->player().isPlaying());
    QVERIFY(preferences_->muted());
    QCOMPARE(iconChanged.count(), 1);
    QCOMPARE(shell_->tray()->symbol(), QStringLiteral("speaker.slash"));
    QVERIFY(shell_->tray()->icon().cacheKey() != quietIcon);
    QVERIFY(openMenu().contains("Mute Updates [x]"));
    // Written through, as any setting is.
    preferences_->flush();
    QCOMPARE(QSettings(vesh::app::Preferences::settingsPath(), QSettings::IniFormat).value("muted").toBool(),
             true);

    choose("Mute Updates");
    QVERIFY(!preferences_->muted());
    QCOMPARE(shell_->tray()->symbol(), QStringLiteral("waveform"));
    model_->setMuted(true);
    QVERIFY(openMenu().contains("Mute Updates [x]"));
  }

  void hideNotch() {
    choose("Hide Notch");
    QVERIFY(!preferences_->notchEnabled());
    QVERIFY(openMenu().contains("Hide Notch [x]"));
    choose("Hide Notch");
    QVERIFY(preferences_->notchEnabled());
    QVERIFY(openMenu().contains("Hide Notch [ ]"));
    preferences_->setNotchEnabled(false);
    QVERIFY(openMenu().contains("Hide Notch [x]"));
  }

  // The update check gets the service's address as it is at the click.
  void checkForUpdates() {
    QSignalSpy asked(shell_.get(), &Shell::updateCheckRequested);
    choose("Check for Updates…");
    QCOMPARE(asked.count(), 1);
    QCOMPARE(asked.first().first().toString(), support::standinUrl());
    QSettings(vesh::app::Preferences::settingsPath(), QSettings::IniFormat)
        .setValue("apiBaseURL", "http://127.0.0.1:1");
    choose("Check for Updates…");
    QCOMPARE(asked.last().first().toString(), QStringLiteral("http://127.0.0.1:1"));
    support::pointSettingsAtStandin();
  }

  // Ctrl+Q in the dashboard ends the real application, with status 0.
  void quitFromTheDashboard() {
    QProcess app;
    // Keys count once the window has drawn its first frame, which it logs.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_LOGGING_RULES", "engine.debug=true");
    app.setProcessEnvironment(env);
    app.setReadChannel(QProcess::StandardError);
    app.start(QStringLiteral(VESH_BIN_DIR "/vesh-agent"), {});
    QByteArray err;
    QElapsedTimer waited;
    waited.start();
    while (!err.contains("dashboard first frame") && waited.elapsed() < 60'000 && app.state() != QProcess::NotRunning)
      if (app.waitForReadyRead(1000)) err += app.readAllStandardError();
    QVERIFY2(err.contains("dashboard first frame"), err.constData());
    // Its own window: this test's dashboard has the same title.
    const QString window = xsearch::waitForFirst(
        {"--all", "--onlyvisible", "--pid", QString::number(app.processId()), "--name", "^Vesh Agent$"});
    QVERIFY(!window.isEmpty());
    QProcess::execute("xdotool", {"windowactivate", "--sync", window, "key", "--clearmodifiers", "ctrl+q"});
    QVERIFY(processEnded(app, 60'000));
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), 0);
  }
};

}  // namespace

QTEST_MAIN(TrayMenuTest)
#include "tray_menu_test.moc"
