// The header and the tab bar over a real application model: mute reaches
// the engine and the settings file and stops the clip playing; pin, settings
// and refresh (with the real stores); the limit wings and the month chip from
// the usage store's report; the tab bar's selection, pill and alert dot.
#include "app/kit/kit.h"
#include "app/kit/theme.h"
#include "app/model/app_model.h"
#include "app/model/preferences.h"
#include "app/model/qml_types.h"
#include "app/notch/notch_header.h"
#include "app/notch/notch_state.h"
#include "engine/engine.h"
#include "tests/app/model/support.h"

#include <QDir>
#include <QRegularExpression>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <atomic>
#include <memory>

// The kit and notch QML modules are linked statically, and these imports register them so that
// "import Vesh.Notch" in the document resolves.
Q_IMPORT_QML_PLUGIN(Vesh_KitPlugin)
Q_IMPORT_QML_PLUGIN(Vesh_NotchPlugin)

using namespace vesh::app;
using vesh::notch::NotchState;
using vesh::notch::NotchTab;

namespace {

// 1'765'000'020'000 is a multiple of 60 000. Pinning the ticker here makes every reset offset read
// exactly; for example, 125 minutes ahead gives "2h5m".
constexpr qint64 kNow = 1'765'000'020'000;  // on a minute

// Stands in for the notch controller: records the pages it is asked to open.
class Controller : public QObject {
  Q_OBJECT
 public:
  // Every page number passed to openDashboard, in call order; cleared after each test.
  QList<int> opened;
  Q_INVOKABLE void openDashboard(int page) { opened << page; }
};

// Both views bind to the same NotchState, handed in as a required property. controller starts
// null, so the settings button has nothing to call until a test sets it. alert feeds only the tab
// bar.
const char* kDocument = R"(import QtQuick
import Vesh.Notch
Rectangle {
    id: root
    required property NotchState notch
    property var controller: null
    property bool alert: false
    width: 640; height: 456
    color: "black"
    NotchHeader { objectName: "header"; x: 34; y: 8; width: 572; state: root.notch; controller: root.controller }
    NotchTabBar {
        objectName: "bar"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom; anchors.bottomMargin: 14
        state: root.notch
        alert: root.alert
    }
}
)";

// init() gives each test fresh preferences, a model, an engine, a window and a state, and
// cleanup() tears them down.
class ViewsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<Preferences> preferences_;
  std::unique_ptr<AppModel> model_;
  std::unique_ptr<QQmlEngine> engine_;
  std::unique_ptr<QQuickWindow> window_;
  std::unique_ptr<NotchState> state_;
  // Created by the component and deleted by hand in cleanup; null between tests.
  QQuickItem* root_ = nullptr;
  Controller controller_;

  // Through the visual tree: a repeater's items are not its QObject children.
  static QQuickItem* under(QQuickItem* from, const QString& name) {
    // Walks childItems depth-first, not counting `from` itself, and returns the first match in
    // tree order.
    for (QQuickItem* child : from->childItems()) {
      if (child->objectName() == name) return child;
      if (QQuickItem* found = under(child, name)) return found;
    }
    return nullptr;
  }

  QQuickItem* find(const QString& name) const {
    QQuickItem* item = under(root_, name);
    // The warning names the missing item. It does not match the .qml pattern that init() makes
    // fatal.
    if (!item) qWarning() << "no item" << name;
    return item;
  }

  void click(QQuickItem* item) {
    QVERIFY(item);
    // The centre is mapped to scene coordinates, which here are window coordinates because the
    // root sits in the window's content item.
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window_.get(), Qt::LeftButton, {}, centre.toPoint());
  }

  QString text(const QString& parent, const QString& name) const {
    QQuickItem* p = find(parent);
    QQuickItem* item = p ? under(p, name) : nullptr;
    return item ? item->property("text").toString() : QStringLiteral("<none>");
  }

  vesh::VeshUtterance line(quint64 id) {
    // The id comes from the caller so that playingUpdateId can be checked against it. The audio is
    // the shared sample clip, so the player has something to play.
    vesh::VeshUtterance u;
    u.id = id;
    u.session_key = "claude-code:s1";
    u.kind = vesh::VeshSpeechKind::Summary;
    u.text = "Line.";
    const QByteArray clip = support::sampleClip();
    u.audio.assign(clip.begin(), clip.end());
    return u;
  }

  QString settingsFile() const {
    QFile file(QSettings(vesh::app::Preferences::settingsPath(), QSettings::IniFormat).fileName());
    // Reads the raw INI file the preferences write. An unreadable file gives an empty string, so
    // the polling checks simply keep waiting.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }

 private slots:
  void initTestCase() {
    // The ticker's clock is static, so setting it once pins every test to kNow.
    vesh::notch::MinuteTicker::setClock([] { return QDateTime::fromMSecsSinceEpoch(kNow, Qt::UTC); });
  }

  void init() {
    // Any warning that cites a line of a .qml file fails the test, so a binding error in the views
    // cannot pass silently.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("\\.qml:\\d+")));  // any error in the views
    preferences_ = std::make_unique<Preferences>();  // the real settings file in the test's HOME
    // The settings file outlives each test, so mute is reset here so that every test starts
    // unmuted.
    preferences_->setMuted(false);
    model_ = std::make_unique<AppModel>(*preferences_, false);
    // The types are registered before the engine exists so the component can use the model's
    // types.
    registerQmlTypes(*model_);
    engine_ = std::make_unique<QQmlEngine>();
    engine_->addImportPath(QStringLiteral("qrc:/"));
    vesh::kit::registerProviders(*engine_);
    state_ = std::make_unique<NotchState>();
    QQmlComponent component(engine_.get());
    // The file URL under temp gives the document a name for its messages, the "views.qml:N" form
    // that the warning check matches.
    component.setData(kDocument, QUrl::fromLocalFile(QDir::temp().filePath(QStringLiteral("views.qml"))));
    QTRY_VERIFY_WITH_TIMEOUT(!component.isLoading(), 60'000);
    // notch is a required property, so it must be given at creation time.
    QObject* made = component.createWithInitialProperties({{"notch", QVariant::fromValue(state_.get())}});
    QVERIFY2(made, qPrintable(component.errorString()));
    window_ = std::make_unique<QQuickWindow>();
    window_->resize(640, 456);
    root_ = qobject_cast<QQuickItem*>(made);
    // Parenting into contentItem places the root at the window's origin and makes it render.
    root_->setParentItem(window_->contentItem());
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get(), 60'000));
  }

  void cleanup() {
    // The QML tree goes first, while the engine, state and model its bindings read still exist.
    // The controller's record is cleared because controller_ lives across tests.
    delete root_;
    root_ = nullptr;
    window_.reset();
    engine_.reset();
    state_.reset();
    model_.reset();
    preferences_.reset();
    controller_.opened.clear();
  }

  void muteReachesEngineSettingsAndTheClip() {
    QQuickItem* mute = find("mute");
    QVERIFY(mute);
    QCOMPARE(mute->property("symbol").toString(), QStringLiteral("speaker.wave.2.fill"));
    QCOMPARE(mute->property("tip").toString(), QStringLiteral("Mute spoken updates"));
    // Update 1 starts playing at once, and that playback is what the mute must stop.
    model_->received(line(1));
    QVERIFY(model_->player().isPlaying());
    QCOMPARE(model_->playingUpdateId(), std::optional<quint64>(1));

    // One click sets the preference and the engine's mute and stops the clip in the same call,
    // which is checked without waiting. Only the settings file is written later, so it is polled.
    click(mute);
    QVERIFY(preferences_->muted());
    QVERIFY(model_->engine()->is_muted());
    QVERIFY(!model_->player().isPlaying());  // at once, in the same action
    QVERIFY(!model_->playingUpdateId());
    QTRY_VERIFY_WITH_TIMEOUT(settingsFile().contains(QStringLiteral("muted=true")), 60'000);
    QCOMPARE(mute->property("symbol").toString(), QStringLiteral("speaker.slash.fill"));
    QCOMPARE(mute->property("tip").toString(), QStringLiteral("Unmute spoken updates"));

    click(mute);  // unmuting plays nothing back
    QVERIFY(!preferences_->muted());
    QVERIFY(!model_->engine()->is_muted());
    QVERIFY(!model_->player().isPlaying());
    QVERIFY(!model_->playingUpdateId());
    QTRY_VERIFY_WITH_TIMEOUT(settingsFile().contains(QStringLiteral("muted=false")), 60'000);
    QCOMPARE(mute->property("symbol").toString(), QStringLiteral("speaker.wave.2.fill"));
  }

  void pinAndSettings() {
    QQuickItem* pin = find("pin");
    QVERIFY(pin);
    QCOMPARE(pin->property("tip").toString(), QStringLiteral("Keep open"));
    click(pin);
    QVERIFY(state_->pinned());
    QCOMPARE(pin->property("symbol").toString(), QStringLiteral("pin.fill"));
    QCOMPARE(pin->property("active").toBool(), true);
    QCOMPARE(pin->property("tip").toString(), QStringLiteral("Unpin"));
    click(pin);
    QVERIFY(!state_->pinned());

    click(find("settings"));  // no controller: nothing happens
    QVERIFY(controller_.opened.isEmpty());
    // The controller is set from C++ through the root's property, and the header picks it up
    // through its binding.
    root_->setProperty("controller", QVariant::fromValue(static_cast<QObject*>(&controller_)));
    click(find("settings"));
    QCOMPARE(controller_.opened, QList<int>{int(DashboardPage::Settings)});
  }

  // The real usage store, its scan held until released: a tap that starts
  // the scan turns the arrow twice, a tap during it once, the store's own
  // refresh once; the tap also lists the dev servers.
  void refreshTurnsTheArrow() {
    // The flag is atomic because the scan runs off this thread. The click returns while the scan
    // still waits on the flag, which it polls every 5 ms.
    std::atomic<bool> release = false;
    model_->usage().setScan([&release](std::int32_t, std::uint64_t, std::uint64_t) {
      while (!release) QThread::msleep(5);
      return vesh::VeshUsageReport{};
    });
    QQuickItem* refresh = find("refresh");
    QVERIFY(refresh);
    QSignalSpy listed(&model_->servers(), &ServerStore::lastRefreshChanged);
    QCOMPARE(refresh->property("turns").toInt(), 0);
    // The click taps (one turn) and starts the scan (a second turn). The tap during the scan adds
    // a third, the scan's end adds nothing, and the store's own refresh() adds a fourth. The
    // ServerStore spy shows that the tap also refreshes the server list.
    click(find("refreshArea"));
    QVERIFY(model_->usage().isLoading());
    QCOMPARE(refresh->property("turns").toInt(), 2);
    click(find("refreshArea"));
    QCOMPARE(refresh->property("turns").toInt(), 3);
    release = true;
    QTRY_VERIFY_WITH_TIMEOUT(!model_->usage().isLoading(), 60'000);
    QCOMPARE(refresh->property("turns").toInt(), 3);
    model_->usage().refresh();
    QCOMPARE(refresh->property("turns").toInt(), 4);
    QTRY_VERIFY_WITH_TIMEOUT(!model_->usage().isLoading(), 60'000);
    QTRY_VERIFY_WITH_TIMEOUT(listed.count() >= 1, 60'000);
  }

  // Before any report there is no Claude figure, the Codex wing and its divider are hidden, and
  // the month chip reads zero.
  void wingsAndChip() {
    QCOMPARE(text("claudeWing", "wingPercent"), QStringLiteral("0%"));
    QCOMPARE(text("claudeWing", "wingLeft"), QStringLiteral("idle"));
    QVERIFY(!find("codexWing")->isVisible());
    QVERIFY(!find("wingDivider")->isVisible());
    QCOMPARE(find("monthText")->property("text").toString(), QStringLiteral("MO $0"));

    vesh::VeshUsageReport report;
    report.claude_five_hour.used_percent = 42;
    report.claude_five_hour.resets_at_ms = kNow + 125 * 60'000;
    report.month.cost_usd = 1234.6;
    // report is captured by reference, so adding Codex limits below changes what the next refresh
    // returns without setting the scan again.
    model_->usage().setScan([&report](std::int32_t, std::uint64_t, std::uint64_t) { return report; });
    model_->usage().refresh();
    QTRY_VERIFY_WITH_TIMEOUT(model_->usage().report().has_value(), 60'000);
    QCOMPARE(text("claudeWing", "wingPercent"), QStringLiteral("42%"));
    QCOMPARE(text("claudeWing", "wingLeft"), QStringLiteral("2h5m"));
    QVERIFY(!find("codexWing")->isVisible());  // a report without Codex limits
    QCOMPARE(find("monthText")->property("text").toString(), QStringLiteral("MO $1,235"));

    vesh::VeshCodexLimits codex;
    codex.five_hour.used_percent = 91;
    codex.five_hour.resets_at_ms = kNow + 3000 * 60'000LL;
    report.codex = codex;
    model_->usage().refresh();
    // The wing appears only once a report carries Codex limits. 91% is red, and 3000 minutes ahead
    // reads "2d2h".
    QTRY_VERIFY_WITH_TIMEOUT(find("codexWing")->isVisible(), 60'000);
    QVERIFY(find("wingDivider")->isVisible());
    QCOMPARE(text("codexWing", "wingPercent"), QStringLiteral("91%"));
    QCOMPARE(text("codexWing", "wingLeft"), QStringLiteral("2d2h"));
    const auto* theme = vesh::kit::Theme::instance();
    QCOMPARE(under(find("codexWing"), "wingPercent")->property("color").value<QColor>(), theme->red);
  }

  void tabsAndTitle() {
    QQuickItem* title = find("headerTitle");
    QCOMPARE(title->property("text").toString(), QStringLiteral("Sessions"));
    const QStringList titles{"Sessions", "Usage", "Servers", "Routes", "Updates"};
    QQuickItem* pill = find("pill");
    QQuickItem* bar = find("bar");
    // The order 1, 3, 4, 3, 0 moves the selection both ways and returns to a tab already visited.
    for (int tab : {1, 3, 4, 3, 0}) {
      click(under(find(QStringLiteral("tab%1").arg(tab)), "tabArea"));
      QCOMPARE(int(state_->tab()), tab);
      QCOMPARE(title->property("text").toString(), titles[tab]);
      // The pill comes to rest on the selected tab.
      QQuickItem* button = find(QStringLiteral("tab%1").arg(tab));
      // The pill animates, so its position is polled. Its x is taken in the bar's coordinates, and
      // both x and width must match the tab within half a pixel.
      QTRY_VERIFY_WITH_TIMEOUT(qAbs(button->mapToItem(bar, QPointF()).x() - pill->x()) < 0.5 &&
                                   qAbs(button->width() - pill->width()) < 0.5,
                               60'000);
    }
    // The view follows the state too (the controller may set it).
    state_->setTab(NotchTab::Servers);
    QCOMPARE(title->property("text").toString(), QStringLiteral("Servers"));
  }

  void alertDot() {
    // Looks up the dot inside a tab's button by name.
    auto dotShown = [&](int tab) {
      return under(find(QStringLiteral("tab%1").arg(tab)), "alertDot")->isVisible();
    };
    // Whichever tab is selected, the dot shows only on tab 0 and only while alert is true.
    for (NotchTab selected : {NotchTab::Sessions, NotchTab::Usage, NotchTab::Voice}) {
      state_->setTab(selected);
      for (bool alert : {false, true}) {
        root_->setProperty("alert", alert);
        for (int tab = 0; tab < 5; ++tab) QCOMPARE(dotShown(tab), alert && tab == 0);
      }
    }
  }
};

}  // namespace

QTEST_MAIN(ViewsTest)
#include "views_test.moc"
