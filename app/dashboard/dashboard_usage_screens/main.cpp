// Draws the usage page and the board in their notable states to PNG files:
//   dashboard_usage_screens OUT
// Runs in a temporary HOME (the test desktop): it writes a generated history
// of transcripts there, lets the real usage store scan it, and gives the
// model live sessions of every status. Then the whole dashboard window on
// the usage page: its periods, the calendar pop-over at the window's default
// and minimum sizes, a row of every status, the menus, the page and the board
// on a 1024x768 screen, and a resize.
#include "app/kit/kit.h"
#include "app/model/app_model.h"
#include "app/model/qml_types.h"

#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(Vesh_KitPlugin)
Q_IMPORT_QML_PLUGIN(Vesh_DashboardPlugin)

namespace {

constexpr qint64 kDay = 86'400'000;

QByteArray line(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n'; }
QString iso(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs); }

void writeSession(const QString& id, const QString& title, const QString& project, qint64 startMs, int responses) {
  const QString folder = QDir::homePath() + "/.claude/projects/-" + project;
  QDir().mkpath(folder);
  QFile file(folder + '/' + id + ".jsonl");
  if (!file.open(QIODevice::WriteOnly)) return;
  file.write(line({{"type", "user"}, {"timestamp", iso(startMs)}, {"sessionId", id},
                   {"cwd", QDir::homePath() + "/code/" + project},
                   {"message", QJsonObject{{"role", "user"}, {"content", title}}}}));
  for (int n = 0; n < responses; ++n) {
    const QJsonObject usage{{"input_tokens", 2000 + 37 * n}, {"output_tokens", 900},
                            {"cache_read_input_tokens", 12000 + 500 * (n % 9)}, {"cache_creation_input_tokens", 1500}};
    file.write(line({{"type", "assistant"}, {"timestamp", iso(startMs + (n + 1) * 90'000)},
                     {"requestId", QStringLiteral("r_%1_%2").arg(id).arg(n)},
                     {"message", QJsonObject{{"id", QStringLiteral("m_%1_%2").arg(id).arg(n)}, {"role", "assistant"},
                                             {"model", n % 3 ? "claude-sonnet-4-5" : "claude-opus-4-1"},
                                             {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", "Done."}}}},
                                             {"usage", usage}}}}));
  }
}

void writeHistory() {
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  const char* titles[] = {"Fix the flaky login test", "Add dark mode to settings", "Speed up the search index",
                          "Write the release notes", "Refactor the payment client", "Tidy the cart code"};
  const char* projects[] = {"web", "api", "docs", "shop"};
  for (int day = 178; day >= 2; --day) {
    if (day % 4 == 1) continue;
    const int i = day % 6;
    writeSession(QStringLiteral("s%1").arg(day, 3, 10, QLatin1Char('0')), titles[i], projects[day % 4],
                 now - day * kDay, 2 + (day * 7) % 23);
  }
}

vesh::VeshSession live(const std::string& id, vesh::VeshSessionStatus status, const std::string& name,
                       const std::string& update, std::uint64_t ageMs) {
  vesh::VeshSession s;
  s.key = "claude-code:" + id;
  s.agent = "Claude";
  s.name = name;
  s.cwd = (QDir::homePath() + "/code/" + QString::fromStdString(name)).toStdString();
  s.status = status;
  s.last_update = update;
  s.last_event_ms = std::uint64_t(QDateTime::currentMSecsSinceEpoch()) - ageMs;
  s.session_id = id;
  return s;
}

// A session waiting on its permission request to run pnpm test.
vesh::VeshSession asking(const std::string& id, const std::string& name, std::uint64_t ageMs) {
  auto s = live(id, vesh::VeshSessionStatus::NeedsYou, name, "Needs permission", ageMs);
  s.pending = vesh::VeshPendingApproval{1, "Bash", "pnpm test", "Run pnpm test", 1, {}};
  return s;
}

std::vector<vesh::VeshSession> everyStatus() {
  using S = vesh::VeshSessionStatus;
  auto editing = live("e1", S::Working, "web \u00B7 feature/login", "Editing", 20'000);
  editing.activity = vesh::VeshActivity{"Edit", "Editing src/login.ts", 1};
  auto reading = live("e2", S::Working, "api", "Reading", 70'000);
  reading.activity = vesh::VeshActivity{"Grep", "Searching for \"retry\"", 1};
  auto idle = live("e3", S::Working, "docs", "Working", 200'000);
  auto request = asking("n1", "shop \u00B7 fix/cart", 40'000);
  auto waiting = live("n2", S::NeedsYou, "api", "Asked a question", 400'000);
  auto failed = live("f1", S::Failed, "web", "Stopped: rate limit reached", 900'000);
  auto done = live("d1", S::Done, "docs \u00B7 main", "Finished", 3'600'000);
  // A live session of a recorded transcript: the card takes its figures.
  auto recorded = live("s002", S::Done, "web", "Finished", 7'200'000);
  return {editing, reading, idle, request, waiting, failed, done, recorded};
}

// Live sessions on the newest recorded transcripts, one of each row status:
// Working, Needs you, Waiting, Stopped, Done.
std::vector<vesh::VeshSession> rowStatuses() {
  using S = vesh::VeshSessionStatus;
  auto working = live("s002", S::Working, "web", "Editing", 20'000);
  auto request = asking("s003", "api", 40'000);
  auto waiting = live("s004", S::NeedsYou, "docs", "Asked a question", 400'000);
  auto stopped = live("s006", S::Failed, "shop", "Stopped: rate limit reached", 900'000);
  auto done = live("s007", S::Done, "web", "Finished", 3'600'000);
  return {working, request, waiting, stopped, done};
}

bool save(QQuickWindow* window, const QString& path) {
  QCoreApplication::processEvents();
  const QImage image = window->grabWindow();
  const bool ok = !image.isNull() && image.save(path);
  std::fprintf(stderr, "%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
  return ok;
}

void settle(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

const char* const kScene = R"(
  import QtQuick
  import Vesh.Kit
  import Vesh.Usage
  Window {
    id: window
    property string page: "usage"
    property real pageWidth: 1240
    width: pageWidth + 48
    height: (page === "usage" ? usage.height : board.height) + 48
    visible: true
    color: Theme.current.window
    UsagePage { id: usage; objectName: "usage"; x: 24; y: 24; width: window.pageWidth; visible: window.page === "usage" }
    BoardPage { id: board; objectName: "board"; x: 24; y: 24; width: window.pageWidth; visible: window.page === "board" }
  })";

QQuickItem* named(QQuickItem* root, const QString& name) {
  if (!root) return nullptr;
  if (root->objectName() == name && root->isVisible()) return root;
  for (QQuickItem* child : root->childItems())
    if (QQuickItem* found = named(child, name)) return found;
  return nullptr;
}

// A left click in the middle of an item, through the window system's queue
// as the pointer gives it.
void click(QQuickWindow* window, QQuickItem* item) {
  if (!item) {
    std::fprintf(stderr, "nothing to click\n");
    return;
  }
  const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
  QTest::mouseClick(window, Qt::LeftButton, {}, at.toPoint());
}

// The calendar open with the 3rd to the 12th of the month before picked.
QQuickItem* pickInCalendar(QQuickWindow* window) {
  QQuickItem* picker = named(window->contentItem(), "rangePicker");
  if (!picker) return nullptr;
  QMetaObject::invokeMethod(picker->property("choice").value<QObject*>(), "openCalendar");
  settle(600);
  QQuickItem* calendar = named(window->contentItem(), "rangeCalendar");
  if (!calendar) return nullptr;
  QObject* model = calendar->property("model").value<QObject*>();
  QMetaObject::invokeMethod(model, "shift", Q_ARG(int, -1));
  settle(200);
  const QVariantList cells = model->property("cells").toList();
  for (int day : {3, 12})
    for (int i = 0; i < cells.size(); ++i) {
      const QMetaObject* meta = cells[i].metaType().metaObject();
      if (!meta) continue;
      auto read = [&](const char* name) {
        return meta->property(meta->indexOfProperty(name)).readOnGadget(cells[i].constData());
      };
      if (!read("blank").toBool() && read("day").toInt() == day) QMetaObject::invokeMethod(model, "pick", Q_ARG(int, i));
    }
  settle(300);
  return calendar;
}

// The page scrolled so that the sessions table's rows are in sight.
void scrollToRows(QQuickWindow* window) {
  QQuickItem* row = named(window->contentItem(), "sessionRow");
  QQuickItem* card = named(window->contentItem(), "recentSessionsCard");
  QQuickItem* flick = nullptr;
  for (QQuickItem* p = card; p; p = p->parentItem())
    if (p->property("flickableDirection").isValid()) flick = p;
  if (!card || !flick) return;
  auto* content = flick->property("contentItem").value<QQuickItem*>();
  const double top = card->mapToItem(content, QPointF(0, 0)).y();
  // No further than the content's end, where the view itself would stop.
  const double end = flick->property("contentHeight").toDouble() - flick->height();
  flick->setProperty("contentY", std::clamp(top - 40, 0.0, std::max(0.0, end)));
  (void)row;
  settle(600);
}

bool wholeWindow(vesh::app::AppModel& model, const QString& out) {
  QQmlApplicationEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  vesh::kit::registerProviders(engine);
  engine.load(QUrl(QStringLiteral("qrc:/Vesh/Dashboard/Main.qml")));
  if (engine.rootObjects().isEmpty()) return false;
  auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
  window->show();
  model.setPage(vesh::app::DashboardPage::Usage);
  model.clearUsageCustom();
  model.setUsageRange("6M");
  settle(1500);
  bool ok = save(window, out + "/dashboard-usage-window-6m.png");
  model.setUsageRange("3M");
  settle(1200);
  ok &= save(window, out + "/dashboard-usage-window-3m.png");

  pickInCalendar(window);
  ok &= save(window, out + "/dashboard-usage-window-calendar.png");
  if (QQuickItem* calendar = named(window->contentItem(), "rangeCalendar"))
    QMetaObject::invokeMethod(calendar->property("model").value<QObject*>(), "apply");
  settle(1500);
  ok &= save(window, out + "/dashboard-usage-window-custom.png");

  window->resize(1180, 760);
  settle(800);
  pickInCalendar(window);
  ok &= save(window, out + "/dashboard-usage-window-calendar-minimum.png");
  if (QQuickItem* calendar = named(window->contentItem(), "rangeCalendar"))
    QMetaObject::invokeMethod(calendar->property("model").value<QObject*>(), "cancel");
  window->resize(1380, 880);
  settle(800);

  model.clearUsageCustom();
  model.setUsageRange("6M");
  model.sessionsReported(rowStatuses());
  settle(1200);
  scrollToRows(window);
  ok &= save(window, out + "/dashboard-usage-window-table-statuses.png");
  // On a 1024x768 screen, as the shell sizes the window there: the page
  // with its data, the table's rows, and the board with every status.
  {
    const QSize full = window->size(), minimum = window->minimumSize();
    window->setMinimumSize(minimum.boundedTo(QSize(1024, 738)));
    window->resize(1024, 738);
    settle(1200);
    ok &= save(window, out + "/dashboard-usage-window-6m-1024x768.png");
    scrollToRows(window);
    ok &= save(window, out + "/dashboard-usage-window-table-statuses-1024x768.png");
    model.setPage(vesh::app::DashboardPage::Board);
    settle(1200);
    ok &= save(window, out + "/dashboard-board-window-statuses-1024x768.png");
    model.setPage(vesh::app::DashboardPage::Usage);
    window->setMinimumSize(minimum);
    window->resize(full);
    settle(1200);
    scrollToRows(window);
  }
  // Opened and closed by the pointer, as a user would.
  if (QQuickItem* row = named(window->contentItem(), "sessionRow")) click(window, named(row, "menuButton"));
  settle(600);
  ok &= save(window, out + "/dashboard-usage-window-row-menu.png");
  // A click on the chip closes the row menu and opens the chip's.
  click(window, named(window->contentItem(), "chipName"));
  settle(600);
  ok &= save(window, out + "/dashboard-usage-window-chip-menu.png");
  click(window, named(window->contentItem(), "chipName"));
  settle(300);

  window->resize(1560, 980);
  settle(800);
  click(window, named(window->contentItem(), "preset1"));
  settle(1200);
  ok &= save(window, out + "/dashboard-usage-window-resized.png");
  model.setPage(vesh::app::DashboardPage::Board);
  settle(1200);
  ok &= save(window, out + "/dashboard-board-window-resized.png");
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: dashboard_usage_screens OUT\n");
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(out);
  writeHistory();
  // The X server's pointer starts mid-screen, where the charts come: a hover
  // marker would show, caught at some point of its fade. Parked in the
  // screen's corner, away from every window here; hovered screens set their
  // hover themselves.
  if (QScreen* screen = QGuiApplication::primaryScreen()) QCursor::setPos(screen, screen->geometry().bottomRight());

  QSettings(vesh::app::Preferences::settingsPath(), QSettings::IniFormat).setValue("muted", true);
  vesh::app::Preferences preferences;
  vesh::app::AppModel model(preferences, false);
  QQmlApplicationEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  vesh::kit::registerProviders(engine);
  vesh::app::registerQmlTypes(model);
  engine.loadData(kScene);
  if (engine.rootObjects().isEmpty()) return 1;
  auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
  const auto page = [&](const char* name) { window->setProperty("page", name); };
  bool ok = true;

  page("usage");
  settle(800);
  ok &= save(window, out + "/dashboard-usage-no-report.png");

  model.usage().refresh();
  QElapsedTimer waited;
  waited.start();
  while (!model.usage().report() && waited.elapsed() < 120'000) settle(50);
  if (!model.usage().report()) return 1;
  settle(1500);
  ok &= save(window, out + "/dashboard-usage-6m.png");
  model.setUsageRange("3M");
  settle(1500);
  ok &= save(window, out + "/dashboard-usage-3m.png");
  model.setUsageCustom(QDate(2020, 1, 6), QDate(2020, 1, 12));
  settle(1500);
  ok &= save(window, out + "/dashboard-usage-custom-empty.png");
  model.setUsageRange("6M");
  settle(800);
  auto* card = window->findChild<QObject*>("totalSpendCard");
  if (card) card->setProperty("hovered", 14);
  if (auto* chart = card ? card->findChild<QObject*>("sparkChart") : nullptr) chart->setProperty("hovered", 14);
  settle(1200);
  ok &= save(window, out + "/dashboard-usage-hovered-card.png");
  if (card) card->setProperty("hovered", -1);
  if (auto* chart = card ? card->findChild<QObject*>("sparkChart") : nullptr) chart->setProperty("hovered", -1);
  // The table 899 wide: the page is the card's padding wider.
  window->setProperty("pageWidth", 899 + 36);
  model.sessionsReported(everyStatus());
  settle(1500);
  ok &= save(window, out + "/dashboard-usage-table-899.png");

  window->setProperty("pageWidth", 1240);
  page("board");
  settle(1500);
  ok &= save(window, out + "/dashboard-board-statuses.png");
  model.sessionsReported({});
  settle(1000);
  ok &= save(window, out + "/dashboard-board-empty.png");
  window->hide();
  ok &= wholeWindow(model, out);
  return ok ? 0 : 1;
}
