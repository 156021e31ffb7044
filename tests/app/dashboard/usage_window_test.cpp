// The usage page in the whole dashboard window, over the real usage store
// scanning transcripts in the test's HOME: a custom range chosen in the
// calendar pop-over at the window's sizes, a row menu that outlives a
// refresh, the kit's menus beside their buttons, and shadows that stay
// where they belong after a resize.
#include "app/dashboard/usage/sessions_table.h"
#include "app/kit/kit.h"
#include "app/kit/theme.h"
#include "app/model/app_model.h"
#include "app/model/qml_types.h"
#include "window_fixture.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <memory>

using namespace vesh;
using dashboard::SessionsTableModel;

namespace {

constexpr int kWait = 60'000;
// How long a menu that closed is watched for opening again by itself.
constexpr int kReopen = 500;
constexpr qint64 kDay = 86'400'000;

QString iso(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs); }
QByteArray line(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n'; }

QString transcriptOf(const QString& id) { return QDir::homePath() + "/.claude/projects/-code/" + id + ".jsonl"; }

// One answer of known size at `ms`.
QByteArray answer(const QString& id, int n, qint64 ms) {
  const QJsonObject usage{{"input_tokens", 1200 + n},
                          {"output_tokens", 300},
                          {"cache_read_input_tokens", 2000},
                          {"cache_creation_input_tokens", 100}};
  return line({{"type", "assistant"},
               {"timestamp", iso(ms)},
               {"requestId", QStringLiteral("req_%1_%2").arg(id).arg(n)},
               {"message", QJsonObject{{"id", QStringLiteral("msg_%1_%2").arg(id).arg(n)},
                                       {"role", "assistant"},
                                       {"model", "claude-sonnet-4-5"},
                                       {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", "Done."}}}},
                                       {"usage", usage}}}});
}

// A Claude Code session: a prompt at `startMs`, then `responses` answers a minute apart.
void writeSession(const QString& id, qint64 startMs, int responses) {
  QDir().mkpath(QFileInfo(transcriptOf(id)).path());
  QDir().mkpath(QDir::homePath() + "/code/" + id);
  QFile file(transcriptOf(id));
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(line({{"type", "user"},
                   {"timestamp", iso(startMs)},
                   {"sessionId", id},
                   {"cwd", QDir::homePath() + "/code/" + id},
                   {"message", QJsonObject{{"role", "user"}, {"content", "Work on " + id}}}}));
  for (int n = 0; n < responses; ++n) file.write(answer(id, n, startMs + (n + 1) * 60'000));
}

using app::window_fixture::find;

QRectF sceneRect(QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

}  // namespace

class UsageWindowTest : public QObject {
  Q_OBJECT

  std::unique_ptr<app::Preferences> preferences_;
  std::unique_ptr<app::AppModel> model_;
  std::unique_ptr<QQmlApplicationEngine> engine_;
  QQuickWindow* window_ = nullptr;

  QQuickItem* root() const { return window_->contentItem(); }
  QObject* figures() const {
    QQuickItem* page = find(root(), "UsagePage");
    return page ? page->property("figures").value<QObject*>() : nullptr;
  }
  SessionsTableModel* table() const {
    QQuickItem* page = find(root(), "UsagePage");
    QObject* view = page ? page->property("sessionsTable").value<QObject*>() : nullptr;
    return view ? view->property("model").value<SessionsTableModel*>() : nullptr;
  }

  void click(QQuickItem* item) {
    QVERIFY(item);
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QVERIFY2(window_->contentItem()->contains(centre),
             qPrintable(QStringLiteral("%1 at %2,%3 lies outside the window")
                            .arg(item->objectName())
                            .arg(centre.x())
                            .arg(centre.y())));
    QTest::mouseClick(window_, Qt::LeftButton, {}, centre.toPoint());
  }

  void resize(int width, int height) {
    window_->resize(width, height);
    QTRY_COMPARE_WITH_TIMEOUT(window_->size(), QSize(width, height), kWait);
    // The window manager's answer: the content follows only then.
    QTRY_COMPARE_WITH_TIMEOUT(window_->contentItem()->size(), QSizeF(width, height), kWait);
    QVERIFY(QQuickTest::qWaitForPolish(window_, kWait));  // laid out at the new size
  }

  // A scan with whatever is in HOME now, waited for.
  void refresh() {
    QTRY_VERIFY_WITH_TIMEOUT(!model_->usage().isLoading(), kWait);
    model_->usage().refresh();
    // The store hands a new report over before it stops loading.
    QTRY_VERIFY_WITH_TIMEOUT(!model_->usage().isLoading(), kWait);
  }

 private slots:
  void initTestCase() {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // A session every other day over four months, and a recent one.
    for (int day = 120; day >= 2; day -= 2)
      writeSession(QStringLiteral("past-%1").arg(day, 3, 10, QLatin1Char('0')), now - day * kDay, 1 + day % 4);
    writeSession("latest", now - 3'600'000, 2);

    QSettings(QSettings::IniFormat, QSettings::UserScope, "vesh-agent", "vesh-agent").setValue("muted", true);
    preferences_ = std::make_unique<app::Preferences>();
    model_ = std::make_unique<app::AppModel>(*preferences_, false);
    app::registerQmlTypes(*model_);
    app::window_fixture::showDashboard(engine_, window_);
    if (QTest::currentTestFailed()) return;
    model_->usage().start();
    QTRY_VERIFY_WITH_TIMEOUT(model_->usage().report().has_value(), kWait);
    model_->setPage(app::DashboardPage::Usage);
    QTRY_VERIFY_WITH_TIMEOUT(figures() && figures()->property("hasReport").toBool(), kWait);
  }

  void cleanupTestCase() {
    engine_.reset();
    model_.reset();
    preferences_.reset();
  }

  // The calendar opens inside the window at its default and minimum sizes;
  // two days picked and applied (by the button or Return) become the period
  // of every figure; Escape leaves the period as it was.
  void customRangeFromTheCalendar_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("how");
    QTest::newRow("default, Apply") << QSize(1380, 880) << "apply";
    QTest::newRow("minimum, Apply") << QSize(1180, 760) << "apply";
    QTest::newRow("minimum, Return") << QSize(1180, 760) << "return";
    QTest::newRow("default, Escape") << QSize(1380, 880) << "escape";
  }
  void customRangeFromTheCalendar() {
    QFETCH(QSize, size);
    QFETCH(QString, how);
    model_->clearUsageCustom();
    model_->setUsageRange("6M");
    resize(size.width(), size.height());
    QTRY_VERIFY_WITH_TIMEOUT(find(root(), "rangePicker"), kWait);
    const int pointsBefore = figures()->property("growthPoints").toList().size();
    QVERIFY(pointsBefore > 100);

    click(find(root(), "calendarSegment"));
    QQuickItem* calendar = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((calendar = find(root(), "rangeCalendar")) && calendar->height() > 0, kWait);
    QObject* popover = window_->findChild<QObject*>("calendarPopover");
    QVERIFY(popover);
    QTRY_VERIFY_WITH_TIMEOUT(popover->property("opened").toBool(), kWait);
    QVERIFY(QQuickTest::qWaitForPolish(window_, kWait));  // placed inside the window
    const QRectF inside = QRectF(QPointF(0, 0), QSizeF(window_->size()));
    QVERIFY2(inside.contains(sceneRect(calendar)),
             qPrintable(QStringLiteral("the calendar at %1,%2 %3x%4 in a %5x%6 window")
                            .arg(sceneRect(calendar).x())
                            .arg(sceneRect(calendar).y())
                            .arg(calendar->width())
                            .arg(calendar->height())
                            .arg(window_->width())
                            .arg(window_->height())));

    // From the first of the month to today: both are in the month shown.
    const QDate today = QDate::currentDate();
    const QVariantList cells = calendar->property("model").value<QObject*>()->property("cells").toList();
    auto cellOf = [&](int day) -> QQuickItem* {
      for (int i = 0; i < cells.size(); ++i) {
        // The cells are plain values with properties.
        const QMetaObject* meta = cells[i].metaType().metaObject();
        if (!meta) continue;
        auto read = [&](const char* name) {
          return meta->property(meta->indexOfProperty(name)).readOnGadget(cells[i].constData());
        };
        if (!read("blank").toBool() && read("day").toInt() == day)
          return find(calendar, "day" + QString::number(i));
      }
      return nullptr;
    };
    click(cellOf(1));
    click(cellOf(today.day()));
    if (how == "apply") {
      click(find(calendar, "nextMonth"));  // disabled in the current month: nothing happens
      click(find(calendar, "apply"));
    } else {
      QTest::keyClick(window_, how == "return" ? Qt::Key_Return : Qt::Key_Escape);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!find(root(), "rangeCalendar"), kWait);

    if (how == "escape") {
      QVERIFY(!model_->usageCustom());
      QCOMPARE(figures()->property("growthPoints").toList().size(), pointsBefore);
      return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(figures()->property("growthPoints").toList().size(), today.day(), kWait);
    QVERIFY(model_->usageCustom());
    QCOMPARE(model_->usageCustom()->first, QDate(today.year(), today.month(), 1));
    QCOMPARE(model_->usageCustom()->second, today);
    QVERIFY(find(root(), "customLabel"));
  }

  // A refresh with the same figures leaves the table alone: an open row
  // menu stays open. New figures for a row update it in place.
  void rowMenuOutlivesRefreshes() {
    model_->clearUsageCustom();
    model_->setUsageRange("3M");
    resize(1380, 880);
    SessionsTableModel* model = table();
    QVERIFY(model);
    QTRY_VERIFY_WITH_TIMEOUT(model->rowCount() > 0, kWait);
    QCOMPARE(model->data(model->index(0), SessionsTableModel::IdRole).toString(), QStringLiteral("latest"));

    QQuickItem* row = find(root(), "sessionRow");
    QVERIFY(row);
    QCOMPARE(row->property("recordId").toString(), QStringLiteral("latest"));
    // Scrolled into sight by the page first.
    QQuickItem* button = find(row, "menuButton");
    QVERIFY(button);
    QObject* flick = nullptr;
    for (QQuickItem* p = row; p; p = p->parentItem())
      if (p->property("contentY").isValid() && p->property("flickableDirection").isValid()) flick = p;
    QVERIFY(flick);
    const double inContent = button->mapToItem(flick->property("contentItem").value<QQuickItem*>(), QPointF(0, 0)).y();
    flick->setProperty("contentY", std::max(0.0, inContent - 200));
    QVERIFY(QQuickTest::qWaitForPolish(window_, kWait));
    click(button);
    QObject* menu = row->findChild<QObject*>("rowMenu");
    QVERIFY(menu);
    QTRY_VERIFY_WITH_TIMEOUT(menu->property("opened").toBool(), kWait);

    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserts(model, &QAbstractItemModel::rowsInserted);
    refresh();
    QVERIFY(menu->property("opened").toBool());
    QCOMPARE(resets.count(), 0);
    QCOMPARE(changes.count(), 0);
    QCOMPARE(inserts.count(), 0);

    const double costBefore = model->data(model->index(0), SessionsTableModel::RecordRole)
                                  .value<app::SessionUsage>()
                                  .costUsd;
    {
      QFile file(transcriptOf("latest"));
      QVERIFY(file.open(QIODevice::Append));
      file.write(answer("latest", 50, QDateTime::currentMSecsSinceEpoch() - 60'000));
    }
    refresh();
    QTRY_VERIFY_WITH_TIMEOUT(changes.count() > 0, kWait);
    QCOMPARE(resets.count(), 0);
    QCOMPARE(inserts.count(), 0);
    QCOMPARE(changes.first().at(0).toModelIndex().row(), 0);
    QVERIFY(model->data(model->index(0), SessionsTableModel::RecordRole).value<app::SessionUsage>().costUsd >
            costBefore);
    QVERIFY(menu->property("opened").toBool());
    QCOMPARE(row->property("recordId").toString(), QStringLiteral("latest"));
    QTest::keyClick(window_, Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!menu->property("opened").toBool(), kWait);
  }

  // The row menu and the user chip's menu are the kit's: its font, the
  // card's fill, each beside its button and clear of it.
  void menusAreTheKits() {
    const kit::ThemePalette palette = kit::Theme::instance()->current();
    const QString family = kit::Theme::instance()->font(13).family();
    QQuickItem* row = find(root(), "sessionRow");
    QVERIFY(row);
    QQuickItem* button = find(row, "menuButton");
    click(button);
    QObject* rowMenu = row->findChild<QObject*>("rowMenu");
    QTRY_VERIFY_WITH_TIMEOUT(rowMenu && rowMenu->property("opened").toBool(), kWait);

    click(find(root(), "chipName"));
    QObject* chipMenu = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((chipMenu = window_->findChild<QObject*>("chipMenu")) &&
                                 chipMenu->property("opened").toBool(),
                             kWait);
    QVERIFY(!rowMenu->property("opened").toBool());  // a click outside closes it
    // The chip: the item the menu is made in.
    QQuickItem* chip = chipMenu->property("parent").value<QQuickItem*>();
    QVERIFY(chip);

    struct Case {
      QObject* menu;
      QQuickItem* button;
      const char* item;
    };
    click(button);  // closes the chip's menu
    QTRY_VERIFY_WITH_TIMEOUT(rowMenu->property("opened").toBool(), kWait);
    for (int pass = 0; pass < 2; ++pass) {
      const Case c = pass == 0 ? Case{rowMenu, button, "copyIdItem"}
                               : Case{chipMenu, chip, "accountAndPlan"};
      if (pass == 1) {
        QTest::keyClick(window_, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!rowMenu->property("opened").toBool(), kWait);
        click(find(root(), "chipName"));
        QTRY_VERIFY_WITH_TIMEOUT(chipMenu->property("opened").toBool(), kWait);
      }
      QVERIFY2(c.button, c.item);
      QQuickItem* box = c.menu->property("contentItem").value<QQuickItem*>();
      QQuickItem* popup = box ? box->parentItem() : nullptr;
      QVERIFY(popup);
      QVERIFY(QQuickTest::qWaitForPolish(window_, kWait));  // placed beside its button
      QQuickItem* ground = find(popup, "menuGround");
      QVERIFY2(ground, c.item);
      QCOMPARE(ground->property("color").value<QColor>(), kit::Theme::instance()->property("card").value<QColor>());
      QCOMPARE(ground->property("border").value<QObject*>()->property("color").value<QColor>(), palette.line);
      QQuickItem* text = find(find(popup, c.item), "menuItemText");
      QVERIFY2(text, c.item);
      QCOMPARE(text->property("font").value<QFont>().family(), family);
      const QRectF menuRect = sceneRect(popup), buttonRect = sceneRect(c.button);
      QVERIFY2(!menuRect.intersects(buttonRect), c.item);
      // Beside it: touching the button's column or row within a few points.
      const bool beside = (menuRect.left() < buttonRect.right() && menuRect.right() > buttonRect.left() &&
                           (std::abs(menuRect.top() - buttonRect.bottom()) <= 12 ||
                            std::abs(buttonRect.top() - menuRect.bottom()) <= 12));
      QVERIFY2(beside, c.item);
      QVERIFY(QRectF(QPointF(0, 0), QSizeF(window_->size())).contains(menuRect));
    }
    QTest::keyClick(window_, Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!chipMenu->property("opened").toBool(), kWait);
  }

  // A menu's own button closes it again: the press that closes it does not
  // open it anew on release.
  void aSecondClickOnAMenusButtonClosesIt() {
    QQuickItem* row = find(root(), "sessionRow");
    QVERIFY(row);
    // Each menu is found in the item it is made in.
    const QList<std::tuple<QQuickItem*, QObject*, const char*>> buttons{
        {find(row, "menuButton"), row, "rowMenu"}, {find(root(), "chipName"), window_, "chipMenu"}};
    for (const auto& [button, owner, name] : buttons) {
      click(button);
      QObject* menu = nullptr;
      QTRY_VERIFY_WITH_TIMEOUT((menu = owner->findChild<QObject*>(name)) && menu->property("opened").toBool(),
                               kWait);
      QVERIFY(QQuickTest::qWaitForPolish(window_, kWait));
      click(button);
      QTRY_VERIFY2_WITH_TIMEOUT(!menu->property("visible").toBool(), name, kWait);
      QVERIFY2(!QTest::qWaitFor([&] { return menu->property("visible").toBool(); }, kReopen), name);
    }
  }

  // The sidebar's pixels are the same in a resized window and after a
  // preset click: no shadow drawn at the window's origin.
  void shadowsStayInPlace() {
    // Shown again from its top, the header in sight.
    model_->setPage(app::DashboardPage::Overview);
    model_->setPage(app::DashboardPage::Usage);
    resize(1380, 880);
    QTRY_VERIFY_WITH_TIMEOUT(find(root(), "UsagePage") && find(root(), "preset1"), kWait);
    const QImage before = window_->grabWindow();
    // The sidebar's left margin, clear of its rows and their selection: a
    // shadow at the window's origin would lie over all of it.
    const QRect probe(0, 0, 8, 700);

    auto differs = [&](const QImage& after) -> QString {
      for (int y = probe.top(); y <= probe.bottom(); y += 3)
        for (int x = probe.left(); x <= probe.right(); x += 3)
          if (std::abs(before.pixelColor(x, y).lightness() - after.pixelColor(x, y).lightness()) > 3)
            return QStringLiteral("%1,%2: %3 then %4")
                .arg(x)
                .arg(y)
                .arg(before.pixelColor(x, y).name(), after.pixelColor(x, y).name());
      return {};
    };
    resize(1280, 800);
    QString fault = differs(window_->grabWindow());
    QVERIFY2(fault.isEmpty(), qPrintable("after a resize " + fault));
    QQuickItem* preset = find(root(), "preset1");
    click(preset);
    QQuickItem* pill = find(root(), "pill");
    QVERIFY(pill);
    // The pill's slide has ended on the preset.
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(sceneRect(pill).left() - sceneRect(preset).left()) < 0.5 &&
                                 qAbs(pill->width() - preset->width()) < 0.5,
                             kWait);
    fault = differs(window_->grabWindow());
    QVERIFY2(fault.isEmpty(), qPrintable("after a preset " + fault));
    model_->setPage(app::DashboardPage::Board);
    QTRY_VERIFY_WITH_TIMEOUT(find(root(), "BoardPage") && !find(root(), "UsagePage"), kWait);
    QVERIFY(QQuickTest::qWaitForPolish(window_, kWait));
    fault = differs(window_->grabWindow());
    QVERIFY2(fault.isEmpty(), qPrintable("on another page " + fault));
  }
};

QTEST_MAIN(UsageWindowTest)
#include "usage_window_test.moc"
