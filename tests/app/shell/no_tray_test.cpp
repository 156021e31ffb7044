// On a desktop without a tray host: the tray menu is offered at the foot of
// the dashboard's sidebar with the same items, its items act as the tray's
// do ("Check for Updates…" opens the update window with the stand-in's
// answer), the absence is logged once, and the entry leaves while a real tray
// host (trayer) runs and comes back when it ends.
#include "app/model/app_model.h"
#include "app/shell/shell.h"
#include "tests/app/process_end.h"
#include "tests/app/shell/menu_lines.h"
#include "tests/app/updates/support.h"

#include <QApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QtQuickTest/quicktest.h>

using namespace vesh::app;
using namespace menu_lines;

namespace {

constexpr int kWait = 60'000;

QStringList engineLog;
QtMessageHandler previousHandler = nullptr;

void keepEngineLines(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (context.category && QByteArray(context.category) == "engine") engineLog << message;
  previousHandler(type, context, message);
}

qsizetype logged(const QString& part) {
  return std::count_if(engineLog.begin(), engineLog.end(), [&](const QString& line) { return line.contains(part); });
}

const QString kNoHost = QStringLiteral("no tray host");

}  // namespace

class NoTrayTest : public QObject {
  Q_OBJECT

  std::unique_ptr<Preferences> preferences_;
  std::unique_ptr<AppModel> model_;
  std::unique_ptr<vesh::shell::Shell> shell_;

  QQuickWindow* window() const { return shell_->dashboard(); }

  QQuickItem* visibleItem(const QString& name) const {
    for (QQuickItem* item : support::items(window()->contentItem(), name))
      if (item->isVisible()) return item;
    return nullptr;
  }

  void click(QQuickItem* item) {
    QVERIFY(item);
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window(), Qt::LeftButton, {}, centre.toPoint());
  }

  // Opens the menu from its row in the sidebar, as a click does.
  QObject* openMenu() {
    click(visibleItem("appMenuRow"));
    QObject* menu = nullptr;
    [&] {
      QTRY_VERIFY_WITH_TIMEOUT((menu = window()->findChild<QObject*>("appMenu")) && menu->property("opened").toBool(),
                               kWait);
      // Rows made while it was closed are laid out with its first frame.
      QVERIFY(QQuickTest::qWaitForPolish(window(), kWait));
    }();
    return menu;
  }

  static QList<QQuickItem*> entries(QObject* menu) {
    QList<QQuickItem*> found;
    for (int i = 0; menu && i < menu->property("count").toInt(); ++i) {
      QQuickItem* item = nullptr;
      QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, i));
      found << item;
    }
    return found;
  }

  static QStringList lines(QObject* menu) {
    QStringList lines;
    for (QQuickItem* item : entries(menu))
      lines << describe(item->property("text").toString(), item->property("kind").toString() == u"separator",
                        item->property("checkable").toBool(), item->property("checked").toBool(),
                        item->property("enabled").toBool(),
                        QKeySequence::fromString(item->property("shortcutText").toString(), QKeySequence::NativeText));
    return lines;
  }

  // Opens the menu and clicks the entry with this text.
  void choose(const QString& text) {
    QObject* menu = openMenu();
    QQuickItem* entry = nullptr;
    for (QQuickItem* item : entries(menu))
      if (item->property("text").toString() == text) entry = item;
    QVERIFY2(entry, qPrintable("no entry " + text + " in " + lines(menu).join(" | ")));
    click(entry);
    QTRY_VERIFY_WITH_TIMEOUT(!menu->property("opened").toBool(), kWait);
  }

  void closeMenu() {
    if (QObject* menu = window()->findChild<QObject*>("appMenu")) {
      QMetaObject::invokeMethod(menu, "close");
      QTRY_VERIFY_WITH_TIMEOUT(!menu->property("opened").toBool(), kWait);
    }
  }

 private slots:
  void initTestCase() {
    previousHandler = qInstallMessageHandler(keepEngineLines);
    QApplication::setApplicationVersion("1.2.3");
    support::pointSettingsAtStandin();
    QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
    preferences_ = std::make_unique<Preferences>();
    model_ = std::make_unique<AppModel>(*preferences_, false);
    shell_ = std::make_unique<vesh::shell::Shell>(*model_);
    QSignalSpy launched(shell_.get(), &vesh::shell::Shell::launched);
    shell_->start({});
    QVERIFY(window());
    QVERIFY(QTest::qWaitForWindowExposed(window(), 60'000));
    QTRY_COMPARE_WITH_TIMEOUT(launched.count(), 1, kWait);
  }

  void cleanupTestCase() {
    shell_.reset();
    model_.reset();
    preferences_.reset();
    qInstallMessageHandler(previousHandler);
  }

  void init() {
    model_->setPage(DashboardPage::Overview);
    model_->setSettingsPane(SettingsPane::Notch);
    model_->setMuted(false);
    preferences_->setNotchEnabled(true);
  }

  void cleanup() { closeMenu(); }

  // The tray's items, in its order, as the dashboard shows them; said once in
  // the log.
  void menuInTheDashboard() {
    QCOMPARE(logged(kNoHost), 1);
    QVERIFY(!shell_->tray()->hostPresent());
    QCOMPARE(lines(openMenu()), menuWith(kSignedOut));
    closeMenu();
    // A change made elsewhere shows the next time it opens.
    model_->setMuted(true);
    QCOMPARE(lines(openMenu()), menuWith(kSignedOut, true));
    QCOMPARE(logged(kNoHost), 1);
  }

  // What each entry does, from a dashboard on the overview with the notch pane
  // chosen in the settings.
  void entriesAct_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<DashboardPage>("page");
    QTest::addColumn<SettingsPane>("pane");
    QTest::addColumn<bool>("muted");
    QTest::addColumn<bool>("notchEnabled");
    QTest::addColumn<QString>("shownAfter");  // the entry's line when the menu opens again
    QTest::newRow("Settings…") << "Settings…" << DashboardPage::Settings << SettingsPane::General << false << true
                               << "Settings… <Ctrl+,>";
    QTest::newRow("Sign in…") << "Sign in…" << DashboardPage::Settings << SettingsPane::Account << false << true
                              << "Sign in…";
    QTest::newRow("Mute Updates") << "Mute Updates" << DashboardPage::Overview << SettingsPane::Notch << true << true
                                  << "Mute Updates [x]";
    QTest::newRow("Hide Notch") << "Hide Notch" << DashboardPage::Overview << SettingsPane::Notch << false << false
                                << "Hide Notch [x]";
  }

  void entriesAct() {
    QFETCH(QString, entry);
    QFETCH(DashboardPage, page);
    QFETCH(SettingsPane, pane);
    QFETCH(bool, muted);
    QFETCH(bool, notchEnabled);
    QFETCH(QString, shownAfter);
    choose(entry);
    QCOMPARE(model_->page(), page);
    QCOMPARE(model_->settingsPane(), pane);
    QCOMPARE(preferences_->muted(), muted);
    QCOMPARE(preferences_->notchEnabled(), notchEnabled);
    QVERIFY(window()->isVisible());
    QVERIFY(lines(openMenu()).contains(shownAfter));
  }

  // "Check for Updates…" asks the stand-in and shows its answer in the update
  // window.
  void checkForUpdatesOpensTheUpdateWindow() {
    QCOMPARE(support::visibleUpdateWindows(), 0);
    const qsizetype before = support::standinRequests("/releases/latest").size();
    support::scriptRelease({QJsonObject{{"json", support::releaseJson(2'000'000'000)}}});
    choose("Check for Updates…");
    QTRY_COMPARE_WITH_TIMEOUT(support::standinRequests("/releases/latest").size(), before + 1, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(support::visibleUpdateWindows(), 1, kWait);
  }

  // A tray host that starts takes the menu back to the tray icon; when it
  // ends, the dashboard offers the menu again, and says so once more.
  void followsTheTrayHost() {
    QVERIFY(visibleItem("appMenuRow"));
    QProcess trayer;
    trayer.start("trayer", {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24",
                            "--SetDockType", "true"});
    QVERIFY(trayer.waitForStarted(kWait));
    QTRY_VERIFY_WITH_TIMEOUT(shell_->tray()->hostPresent(), kWait);
    QVERIFY(!model_->menu().inWindow());
    QTRY_VERIFY_WITH_TIMEOUT(!visibleItem("appMenuRow"), kWait);
    QVERIFY(shell_->tray()->isShown());
    QCOMPARE(logged("a tray host is back"), 1);
    QCOMPARE(logged(kNoHost), 1);

    trayer.kill();
    QVERIFY(processEnded(trayer, kWait));
    QTRY_VERIFY_WITH_TIMEOUT(visibleItem("appMenuRow"), kWait);
    QVERIFY(!shell_->tray()->hostPresent());
    QCOMPARE(logged(kNoHost), 2);
    QCOMPARE(lines(openMenu()), menuWith(kSignedOut));
  }
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  NoTrayTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "no_tray_test.moc"
