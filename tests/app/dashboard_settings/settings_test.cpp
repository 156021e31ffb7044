// The settings page over a quiet model: its navigation, every switch written
// to the settings file at once, the login item through the real autostart
// entry (also when it cannot be written), the About values and the
// appearance tiles.
#include "app/config.h"
#include "app/dashboard/settings/settings_panes.h"
#include "app/kit/format.h"
#include "app/kit/theme.h"
#include "support.h"

#include <QDir>
#include <QSignalSpy>
#include <QStandardPaths>

using namespace vesh::app;

namespace {

// The launch-at-login switch creates this file and removes it again.
QString autostartEntry() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/autostart/vesh-agent.desktop";
}

// A separate QSettings over the same path Preferences uses, to read back what was flushed.
QSettings storedSettings() {
  return QSettings(vesh::app::Preferences::settingsPath(), QSettings::IniFormat);
}

}  // namespace

// The page depends on the model, and the model on the preferences. That is why cleanup resets them
// in the reverse of the order init creates them.
class SettingsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<Preferences> preferences_;
  std::unique_ptr<AppModel> model_;
  std::unique_ptr<support::Page> page_;

  // Finds the row named "row-" plus its title, then that row's switch. The title must match the
  // row's text exactly.
  QQuickItem* switchOf(const QString& rowTitle) {
    return support::inside(page_->find("row-" + rowTitle), "settingsSwitch");
  }
  bool checked(const QString& rowTitle) { return switchOf(rowTitle)->property("checked").toBool(); }

 private slots:
  // Routes every appearance change in Preferences into the kit theme. appearanceTiles relies on
  // this when it compares Theme::instance()->current().
  void initTestCase() {
    Preferences::setPaletteSelector(
        [](Appearance appearance) { vesh::kit::selectAppearance(rawValue(appearance)); });
  }

  // Runs before each test function. The root check confirms that the QML page loaded.
  void init() {
    preferences_ = std::make_unique<Preferences>();
    model_ = std::make_unique<AppModel>(*preferences_, false);
    page_ = std::make_unique<support::Page>(*model_, "SettingsPage");
    QVERIFY(page_->root());
  }

  void cleanup() {
    page_.reset();
    model_.reset();
    preferences_.reset();
  }

  // Seven panes are listed in a fixed order. The nav must fit within the page, and the page must
  // be at least 540 tall.
  void navigation() {
    const QStringList panes{"General", "Appearance", "Notch", "Notifications", "Permissions", "Account", "About"};
    QCOMPARE(page_->texts("navTitle"), panes);
    QCOMPARE(page_->texts("paneHeading"), QStringList{"General"});
    QVERIFY(page_->find("settingsNav")->height() <= page_->root()->height());
    QVERIFY(page_->root()->height() >= 540);

    QSignalSpy changed(model_.get(), &AppModel::settingsPaneChanged);
    // Clicking the pane that is already selected must emit no settingsPaneChanged.
    QVERIFY(page_->click("nav-general"));  // already selected: nothing
    QCOMPARE(changed.count(), 0);
    QVERIFY(page_->click("nav-notch"));
    QCOMPARE(model_->settingsPane(), SettingsPane::Notch);
    QCOMPARE(page_->texts("paneHeading"), QStringList{"Notch"});
    QCOMPARE(page_->texts("rowTitle"), (QStringList{"Show Vesh Agent in the notch", "Expand on hover",
                                                    "Open when an agent needs permission"}));
    QCOMPARE(page_->texts("navTitle"), panes);  // whatever is selected

    // From outside (the tray menu, the user chip): the page follows.
    model_->setSettingsPane(SettingsPane::About);
    QCOMPARE(page_->texts("paneHeading"), QStringList{"About"});
    QCOMPARE(page_->texts("rowTitle"), (QStringList{"Version", "This computer"}));
    // The About values come from the build's version string and the computer name.
    QCOMPARE(page_->texts("settingsValue"),
             (QStringList{QString::fromUtf8(vesh::config::kVersion), vesh::kit::format::macName()}));
    QCOMPARE(page_->texts("groupCaption").size(), 1);
    QVERIFY(page_->texts("groupCaption").first().contains("files on this computer"));
  }

  // Each switch hands its setting to the file the moment it is turned: once
  // written, a new QSettings and new Preferences read it back.
  void switchesAreStoredAtOnce_data() {
    // One row per switch across every pane, taken from the same paneRows table the page is built
    // from and named by its member. launchAtLogin is left out because it writes an autostart
    // entry, which the tests below cover.
    QTest::addColumn<SettingsPane>("pane");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("member");
    for (SettingsPane pane : vesh::dashboard::allPanes())
      for (const auto& row : vesh::dashboard::paneRows(pane))
        if (row.kind == vesh::dashboard::PaneRow::Kind::Switch && QByteArray(row.member) != "launchAtLogin")
          QTest::newRow(row.member) << pane << QString::fromUtf8(row.title) << QString::fromLatin1(row.member);
  }

  void switchesAreStoredAtOnce() {
    QFETCH(SettingsPane, pane);
    QFETCH(QString, title);
    QFETCH(QString, member);
    model_->setSettingsPane(pane);
    // member is a Qt property name on Preferences. Reading the starting value first lets the test
    // work whatever the default is.
    const bool before = preferences_->property(member.toLatin1()).toBool();
    QCOMPARE(checked(title), before);
    QVERIFY(page_->click(switchOf(title)));
    QCOMPARE(preferences_->property(member.toLatin1()).toBool(), !before);
    QCOMPARE(checked(title), !before);
    // flush comes before the value is read back through a new QSettings and a new Preferences.
    preferences_->flush();
    QCOMPARE(storedSettings().value(member).toBool(), !before);
    QCOMPARE(Preferences().property(member.toLatin1()).toBool(), !before);

    // Changed elsewhere (the tray menu): the switch follows.
    preferences_->setProperty(member.toLatin1(), before);
    // A direct setProperty, with no click, must move the switch as well.
    QCOMPARE(checked(title), before);
    preferences_->flush();
    QCOMPARE(storedSettings().value(member).toBool(), before);
  }

  // A switch turned in the window rewrites its own line alone: JSON written
  // by hand beside it stays byte for byte and reads back as the same JSON.
  void handWrittenJsonSurvivesASwitch() {
    // Tears down the init state first, so the file is rewritten before any Preferences reads it.
    // The later init then rebuilds over the hand-written file.
    cleanup();
    // The name holds non-ASCII characters, so the byte comparison also checks that UTF-8 survives
    // unchanged.
    const QByteArray actions =
        "[{\"id\": \"6f1c2b8e-3d4a-4b5c-9e7f-0a1b2c3d4e5f\", \"name\": \"Zoë’s build, fast\", "
        "\"command\": \"make -j4\", \"directory\": \"/tmp\"}]";
    // handWritten leaves out notifyOnFinish. The write below appends notifyOnFinish=false, so
    // after one click the file must be exactly handWritten followed by notifyOnFinish=true.
    const QByteArray handWritten = "[General]\nactions=" + actions +
                                   "\nallowRules=[ {\"tool\": \"Bash\", \"pattern\": \"npm test\"} ]\n";
    auto stored = [] {
      QFile file(Preferences::settingsPath());
      return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    {
      QFile file(Preferences::settingsPath());
      QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
      file.write(handWritten + "notifyOnFinish=false\n");
    }
    init();
    QString title;
    // The row title is looked up in paneRows, not written out here.
    for (const auto& row : vesh::dashboard::paneRows(SettingsPane::Notifications))
      if (QByteArray(row.member) == "notifyOnFinish") title = QString::fromUtf8(row.title);
    model_->setSettingsPane(SettingsPane::Notifications);
    QVERIFY(page_->click(switchOf(title)));
    preferences_->flush();
    // A byte-for-byte comparison: the hand-written lines keep their order and their JSON spacing.
    QCOMPARE(stored(), handWritten + "notifyOnFinish=true\n");
    Preferences again;
    // load returns an optional JSON value. It is compared with the parsed array, not the raw text.
    QCOMPARE(again.load("actions"), std::optional<QJsonValue>(QJsonDocument::fromJson(actions).array()));
    QCOMPARE(again.allowRules(), (QList<AllowRuleItem>{{"Bash", "npm test"}}));
    // Removes the file so later tests start from defaults.
    QFile::remove(Preferences::settingsPath());
  }

  void launchAtLoginWritesTheAutostartEntry() {
    const QString title = QStringLiteral("Open Vesh Agent when you log in");
    // Removing the entry first makes the switch start off.
    QFile::remove(autostartEntry());
    QVERIFY(!checked(title));
    QVERIFY(page_->click(switchOf(title)));
    QVERIFY(QFileInfo::exists(autostartEntry()));
    QVERIFY(model_->launchAtLoginEnabled());
    QVERIFY(checked(title));
    QVERIFY(model_->hookError().isEmpty());
    // What a new start of the application would read.
    QVERIFY(AppModel(*preferences_, false).launchAtLoginEnabled());

    // A second click removes the entry, and both the model and the switch report off.
    QVERIFY(page_->click(switchOf(title)));
    QVERIFY(!QFileInfo::exists(autostartEntry()));
    QVERIFY(!model_->launchAtLoginEnabled());
    QVERIFY(!checked(title));
  }

  // A file where the autostart folder should be: the entry cannot be made,
  // the switch shows the real state (off) and the model keeps the reason.
  void anUnwritableAutostartTurnsTheSwitchBack() {
    const QString title = QStringLiteral("Open Vesh Agent when you log in");
    // The autostart folder is removed and a plain file is created at its path, so the entry cannot
    // be written under it.
    const QString folder = QFileInfo(autostartEntry()).path();
    QDir(folder).removeRecursively();
    {
      QFile blocker(folder);
      QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    // The click fails: launchAtLoginEnabled stays false and the switch is turned back off.
    QVERIFY(page_->click(switchOf(title)));
    QVERIFY(!model_->launchAtLoginEnabled());
    QVERIFY(!checked(title));
    QVERIFY2(model_->hookError().startsWith("Launch at login: "), qPrintable(model_->hookError()));
    // The error must carry a reason after the "Launch at login: " prefix.
    QVERIFY(model_->hookError().size() > QStringLiteral("Launch at login: ").size());
    // Removing the blocking file lets the next click create the folder and the entry.
    QVERIFY(QFile::remove(folder));

    // Once it can be written, it is, and the error goes.
    QVERIFY(page_->click(switchOf(title)));
    QVERIFY(checked(title));
    QVERIFY(model_->hookError().isEmpty());
    // Turns the entry off again, so no autostart file is left behind.
    QVERIFY(page_->click(switchOf(title)));
    QVERIFY(!checked(title));
  }

  void appearanceTiles() {
    // Starting from Classic, the selected tile's frame is 2 wide and the others are 1.
    preferences_->setAppearance(Appearance::Classic);
    model_->setSettingsPane(SettingsPane::Appearance);
    QCOMPARE(page_->texts("tileName"), (QStringList{"Classic", "Blue", "Plum"}));
    auto frame = [&](const char* raw) { return support::inside(page_->find(QStringLiteral("tile-") + raw), "tileFrame"); };
    auto border = [&](const char* raw) {
      return frame(raw)->property("border").value<QObject*>()->property("color").value<QColor>();
    };
    auto borderWidth = [&](const char* raw) {
      return frame(raw)->property("border").value<QObject*>()->property("width").toReal();
    };
    QCOMPARE(borderWidth("classic"), 2.0);
    QCOMPARE(borderWidth("plum"), 1.0);

    // Choosing Plum stores "plum" and makes it the current kit palette through the selector set in
    // initTestCase.
    QVERIFY(page_->click(page_->find("tile-plum")));
    QCOMPARE(preferences_->appearance(), Appearance::Plum);
    preferences_->flush();
    QCOMPARE(storedSettings().value("appearance").toString(), QStringLiteral("plum"));
    const auto& plum = vesh::kit::ThemePalette::of(vesh::kit::Appearance::plum);
    QCOMPARE(vesh::kit::Theme::instance()->current(), plum);
    // The frame values are polled rather than read once. The selected frame takes the accent color
    // and width 2; an unselected frame takes the palette's line color and width 1.
    QTRY_COMPARE_WITH_TIMEOUT(borderWidth("plum"), 2.0, 60'000);
    QTRY_COMPARE_WITH_TIMEOUT(border("plum"), plum.accent, 60'000);
    QTRY_COMPARE_WITH_TIMEOUT(border("classic"), plum.line, 60'000);  // unselected frames follow the active palette
    QCOMPARE(borderWidth("classic"), 1.0);

    // Clicking the tile that is already selected must emit no appearanceChanged.
    QSignalSpy changed(preferences_.get(), &Preferences::appearanceChanged);
    QVERIFY(page_->click(page_->find("tile-plum")));
    QCOMPARE(changed.count(), 0);
    // Puts the appearance back to Classic, the value this test started from.
    preferences_->setAppearance(Appearance::Classic);
  }
};

QTEST_MAIN(SettingsTest)
#include "settings_test.moc"
