// The servers page in the dashboard window over real `python3 -m http.server`
// processes of this test's own (own folders, own ports, ended at the end):
// while the pointer rests on a card, a listing that brings a server with a
// lower port leaves the card where it is, and its Stop ends the process that
// card showed, not the newcomer; when the pointer leaves, the newest listing
// is laid out. The sidebar's count is always that of the cards shown. Other
// tests' servers may be listed beside ours: everything here is found by our
// folders' names, never by place.
#include "app/dashboard/workspace/servers_page.h"
#include "app/model/app_model.h"
#include "app/model/qml_types.h"
#include "tests/app/dashboard/window_fixture.h"
#include "tests/app/process_end.h"
#include "tests/support/ports.h"

#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace vesh::app;

namespace {

constexpr int kWait = 60'000;

using window_fixture::all;

QQuickItem* inside(QQuickItem* item, const QString& name) { return window_fixture::find(item, name); }

QPointF centre(QQuickItem* item) { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)); }

// One http.server in $HOME/<name>, its folder's name being its card's title.
struct Server {
  QString name;
  int port = 0;
  std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
  quint32 pid() const { return quint32(process->processId()); }

  ~Server() {
    if (process->state() == QProcess::NotRunning) return;
    process->kill();
    process->waitForFinished(kWait);
  }
};

// Started on a free port in [low, high) and listening there; another test
// may take a probed port first, so a server that cannot bind is tried again.
bool start(Server& server, const QString& name, int low, int high) {
  server.name = name;
  const QString folder = QDir::homePath() + "/" + name;
  if (!QDir().mkpath(folder)) return false;
  for (int attempt = 0; attempt < 5; ++attempt) {
    server.port = vesh::testing::unused_port_in(low, high);
    if (server.port == 0) {
      qWarning("no free port in [%d, %d)", low, high);
      return false;
    }
    server.process = std::make_unique<QProcess>();
    server.process->setWorkingDirectory(folder);
    server.process->start(QStringLiteral("python3"),
                          {"-u", "-m", "http.server", QString::number(server.port), "--bind", "127.0.0.1"});
    if (!server.process->waitForStarted(kWait)) {
      qWarning().noquote() << "python3 did not start:" << server.process->errorString();
      return false;
    }
    QTcpServer probe;
    bool listening = false;
    for (int wait = 0; wait < 600 && server.process->state() == QProcess::Running && !listening; ++wait) {
      listening = !probe.listen(QHostAddress::LocalHost, quint16(server.port));
      probe.close();
      if (!listening) QTest::qWait(50);
    }
    if (listening && server.process->state() == QProcess::Running) return true;
    qWarning().noquote() << "no server on port" << server.port << server.process->readAllStandardError();
    server.process->kill();
    server.process->waitForFinished(kWait);
  }
  return false;
}

}  // namespace

class ServersWindowTest : public QObject {
  Q_OBJECT

  std::unique_ptr<Preferences> preferences_;
  std::unique_ptr<AppModel> model_;
  std::unique_ptr<QQmlApplicationEngine> engine_;
  QQuickWindow* window_ = nullptr;
  int listings_ = 0;

  QQuickItem* root() const { return window_->contentItem(); }

  QQuickItem* card(const Server& server) const {
    for (QQuickItem* card : all(root(), "serverCard")) {
      const auto shown = card->property("server").value<DevServer>();
      if (shown.pid == server.pid() && shown.port == server.port) return card;
    }
    return nullptr;
  }
  // The card's place among the shown cards, -1 when it is not shown.
  int place(const Server& server) const { return all(root(), "serverCard").indexOf(card(server)); }

  // The sidebar's count of servers and the cards the grid shows.
  QString badge() const {
    QQuickItem* text = window_fixture::find(window_fixture::find(root(), "sidebarRow_servers"), "badgeText");
    return text ? text->property("text").toString() : QString();
  }
  QString cardCount() const { return QString::number(all(root(), "serverCard").size()); }

  bool listed(const Server& server) const {
    return std::ranges::any_of(model_->servers().servers(),
                               [&](const DevServer& s) { return s.pid == server.pid() && s.port == server.port; });
  }

  // Lays out and draws what changed, so that positions are current.
  void settle() {
    QCoreApplication::processEvents();
    (void)window_->grabWindow();
  }

  // Scrolls the page so that the item is inside the window (servers of other
  // programs may fill the page before ours).
  void reveal(QQuickItem* item) {
    QQuickItem* view = all(root(), "pageView").value(0);
    if (!view || !item) return;
    const qreal top = item->mapToItem(view, QPointF(0, 0)).y();
    if (top >= 0 && top + item->height() <= view->height()) return;
    const qreal contentY = view->property("contentY").toReal() + top - 40;
    view->setProperty("contentY", std::max<qreal>(0, contentY));
    settle();
  }

  // The pointer over the sidebar, away from the cards (the X server's own
  // pointer too: it starts in the middle of the screen).
  void pointerAway() {
    QQuickItem* grid = all(root(), "serverGrid").value(0);
    const QPointF corner = grid ? grid->mapToScene(QPointF(0, 0)) : QPointF(300, 300);
    pointTo(QPoint(int(corner.x()) / 2, int(corner.y()) / 2));
  }
  void pointTo(QPoint at) {
    QCursor::setPos(window_->mapToGlobal(at));
    QTest::mouseMove(window_, at);
    settle();
  }

 private slots:
  void initTestCase() {
    vesh::dashboard::ServersRefresher::setDefaultInterval(300);
    preferences_ = std::make_unique<Preferences>();
    model_ = std::make_unique<AppModel>(*preferences_, false);
    model_->servers().setStopSettle(std::chrono::milliseconds(50));
    connect(&model_->servers(), &ServerStore::lastRefreshChanged, this, [this] { ++listings_; });
    model_->servers().setClock([this] { return QDateTime::fromMSecsSinceEpoch(listings_ + 1); });
    model_->setPage(DashboardPage::Servers);
    registerQmlTypes(*model_);
    // The X server's pointer starts mid-screen, where the cards may come.
    QCursor::setPos(0, 0);
    window_fixture::showDashboard(engine_, window_, QSize(1200, 900));
  }

  void cleanupTestCase() {
    engine_.reset();
    model_.reset();
    preferences_.reset();
  }

  void aCardHeldUnderThePointerStopsItsOwnProcess() {
    const QString tag = QString::number(QCoreApplication::applicationPid());
    // The aimed-at server's port is high enough that one below it is easy to find.
    Server aimed, newcomer;
    pointerAway();
    QVERIFY(start(aimed, "aimed-" + tag, 50000, 61000));
    QTRY_VERIFY_WITH_TIMEOUT(listed(aimed), kWait);
    QObject* rows = window_->findChild<QObject*>("serverRows");
    QVERIFY(rows);
    QTRY_VERIFY2_WITH_TIMEOUT(card(aimed),
                              qPrintable(QStringLiteral("held %1, rows %2, cards %3")
                                             .arg(rows->property("held").toBool())
                                             .arg(rows->property("count").toInt())
                                             .arg(all(root(), "serverCard").size())),
                              kWait);

    // The pointer rests on the card's Stop.
    settle();
    reveal(card(aimed));
    QQuickItem* stop = inside(card(aimed), "stopButton");
    QVERIFY(stop);
    const QPoint at = centre(stop).toPoint();
    pointTo(at);
    QTRY_VERIFY_WITH_TIMEOUT(rows->property("held").toBool(), kWait);
    const QPointer<QQuickItem> held = card(aimed);
    const QPointF shownAt = held->mapToScene({0, 0});
    const int shownPlace = place(aimed);

    // A server on a lower port: the store lists it before ours.
    QVERIFY(start(newcomer, "newcomer-" + tag, 1024, aimed.port));
    QTRY_VERIFY_WITH_TIMEOUT(listed(newcomer), kWait);
    const int seen = listings_;
    QTRY_VERIFY_WITH_TIMEOUT(listings_ >= seen + 2, kWait);
    settle();
    QCOMPARE(card(aimed), held.data());
    QCOMPARE(held->mapToScene({0, 0}), shownAt);
    QCOMPARE(place(aimed), shownPlace);
    QVERIFY(!card(newcomer));
    // The sidebar counts the cards, not the listing the grid holds back.
    QTRY_COMPARE_WITH_TIMEOUT(badge(), cardCount(), kWait);

    // Pressed, a listing, released: the card under the pointer is still ours.
    QTest::mousePress(window_, Qt::LeftButton, {}, at);
    const int pressed = listings_;
    QTRY_VERIFY_WITH_TIMEOUT(listings_ > pressed, kWait);
    QTest::mouseRelease(window_, Qt::LeftButton, {}, at);
    QTRY_VERIFY_WITH_TIMEOUT(!card(aimed), kWait);  // gone at once, though held
    QTRY_COMPARE_WITH_TIMEOUT(badge(), cardCount(), kWait);
    QVERIFY(processEnded(*aimed.process, kWait));
    // The newcomer lives on and is still listed.
    const int stopped = listings_;
    QTRY_VERIFY_WITH_TIMEOUT(listings_ >= stopped + 2, kWait);
    QCOMPARE(newcomer.process->state(), QProcess::Running);
    QVERIFY(listed(newcomer));

    // The pointer leaves: the newest listing is laid out.
    pointerAway();
    QTRY_VERIFY_WITH_TIMEOUT(!rows->property("held").toBool(), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(card(newcomer), kWait);
    QVERIFY(!card(aimed));
    QTRY_COMPARE_WITH_TIMEOUT(badge(), cardCount(), kWait);
  }

  // Without the pointer on the grid a listing lays the cards out at once, in
  // port order: a server on a lower port comes before one already shown.
  void unheldCardsFollowTheListing() {
    const QString tag = QString::number(QCoreApplication::applicationPid());
    pointerAway();
    Server first, lower;
    QVERIFY(start(first, "first-" + tag, 50000, 61000));
    QTRY_VERIFY_WITH_TIMEOUT(card(first), kWait);
    QVERIFY(start(lower, "lower-" + tag, 1024, first.port));
    QTRY_VERIFY_WITH_TIMEOUT(card(lower), kWait);
    QVERIFY(place(lower) < place(first));
  }
};

QTEST_MAIN(ServersWindowTest)
#include "servers_window_test.moc"
