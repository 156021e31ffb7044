// Banners through the recording notification server of the private bus.
#include "app/platform/notifications.h"
#include "tests/app/process_end.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

using vesh::platform::Notifications;

namespace {

QList<QJsonObject> recorded() {
  QFile log(qEnvironmentVariable("VESH_TEST_NOTIFY_LOG"));
  QList<QJsonObject> lines;
  if (!log.open(QIODevice::ReadOnly)) return lines;
  for (const QByteArray& line : log.readAll().split('\n'))
    if (!line.isEmpty()) lines << QJsonDocument::fromJson(line).object();
  return lines;
}

void clearLog() { QFile(qEnvironmentVariable("VESH_TEST_NOTIFY_LOG")).resize(0); }

const QStringList kServerCapabilities{"body", "body-markup", "actions"};

// What the recording server answers to GetCapabilities from now on.
bool setCapabilities(const QStringList& capabilities) {
  auto call = QDBusMessage::createMethodCall("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                             "org.vesh.TestNotifications", "SetCapabilities");
  call << capabilities;
  return QDBusConnection::sessionBus().call(call).type() == QDBusMessage::ReplyMessage;
}

// Closes a banner as the server does when it expires or the user dismisses it.
void closeOnServer(uint id, uint reason) {
  auto call = QDBusMessage::createMethodCall("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                             "org.vesh.TestNotifications", "Close");
  call << id << reason;
  QDBusConnection::sessionBus().call(call);
}

// The recorded banner with this body.
QJsonObject recordedWithBody(const QString& body) {
  for (const QJsonObject& line : recorded())
    if (line["body"].toString() == body) return line;
  return {};
}

}  // namespace

class NotificationsTest : public QObject {
  Q_OBJECT
 private slots:
  void init() { clearLog(); }

  // Posts under identifiers, some back to back (the second leaves before the
  // first's id is known); each identifier keeps replacing its own banner.
  void replacesIdPerIdentifier() {
    Notifications notifications;
    notifications.post("veshagent-account", "Vesh Agent", "first");
    notifications.post("veshagent-account", "Vesh Agent", "second");  // while the first is on its way
    notifications.post("session-a", "Session", "a");
    QTRY_COMPARE_WITH_TIMEOUT(recorded().size(), 3, 60'000);
    notifications.post("veshagent-account", "Vesh Agent", "third");
    notifications.post("session-b", "Session", "b");
    QTRY_COMPARE_WITH_TIMEOUT(recorded().size(), 5, 60'000);

    // Banners of different identifiers may reach the server in either order
    // (one waits while its identifier's earlier banner is on its way); within
    // an identifier the order and the replaced id are fixed.
    QHash<QString, QJsonObject> byBody;
    QStringList order;
    for (const QJsonObject& line : recorded()) {
      byBody.insert(line["body"].toString(), line);
      order << line["body"].toString();
      QCOMPARE(line["app_name"].toString(), QString("Vesh Agent"));
    }
    QVERIFY(order.indexOf("first") < order.indexOf("second"));
    QVERIFY(order.indexOf("second") < order.indexOf("third"));
    const int account = byBody["first"]["id"].toInt();
    QCOMPARE(byBody["first"]["replaces_id"].toInt(), 0);
    for (const char* later : {"second", "third"}) {
      QCOMPARE(byBody[later]["replaces_id"].toInt(), account);
      QCOMPARE(byBody[later]["id"].toInt(), account);
    }
    for (const char* other : {"a", "b"}) {
      QCOMPARE(byBody[other]["replaces_id"].toInt(), 0);
      QVERIFY(byBody[other]["id"].toInt() != account);
    }
    QVERIFY(byBody["a"]["id"].toInt() != byBody["b"]["id"].toInt());
  }

  void bodyIsEscapedTitleIsNot() {
    Notifications notifications;
    notifications.post("x", "Tom & <Jerry>", "rm -rf <dir> && echo \"ok\" > 'f'");
    QTRY_COMPARE_WITH_TIMEOUT(recorded().size(), 1, 60'000);
    QCOMPARE(recorded()[0]["summary"].toString(), QString("Tom & <Jerry>"));
    QCOMPARE(recorded()[0]["body"].toString(), QString("rm -rf &lt;dir&gt; &amp;&amp; echo \"ok\" &gt; 'f'"));
  }

  // Only the body is markup, and only on a server that says so: there a
  // payload's text cannot become tags; elsewhere it shows as typed, not as
  // entities. The title is never markup.
  void bodyIsMarkupOnlyWhereTheServerSaysSo() {
    const QString title = "<b>R&D</b> needs permission";
    const QString body = "Bash: echo <a href=\"x\">y</a> && <img src=\"z\"/>";
    const QString escaped = "Bash: echo &lt;a href=\"x\"&gt;y&lt;/a&gt; &amp;&amp; &lt;img src=\"z\"/&gt;";
    struct Case {
      QStringList capabilities;
      QString body;
    } cases[] = {
        {kServerCapabilities, escaped},
        {{"body-markup"}, escaped},
        {{"body", "actions", "body-hyperlinks"}, body},
        {{}, body},
    };
    const auto restore = qScopeGuard([] { setCapabilities(kServerCapabilities); });
    for (const auto& c : cases) {
      clearLog();
      QVERIFY(setCapabilities(c.capabilities));
      Notifications notifications;
      notifications.post("x", title, body);
      QTRY_COMPARE_WITH_TIMEOUT(recorded().size(), 1, 60'000);
      QCOMPARE(recorded()[0]["summary"].toString(), title);
      QCOMPARE(recorded()[0]["body"].toString(), c.body);
    }
  }

  void clickReportsTheIdentifier() {
    Notifications notifications;
    QSignalSpy activated(&notifications, &Notifications::activated);
    notifications.post("first", "T", "1");
    notifications.post("second", "T", "2");
    QTRY_COMPARE_WITH_TIMEOUT(recorded().size(), 2, 60'000);
    // A click on the banner is its "default" action; it has no other, so no button.
    QCOMPARE(recorded()[1]["actions"].toArray().size(), 2);
    QCOMPARE(recorded()[1]["actions"].toArray()[0].toString(), QString("default"));
    const uint id = recorded()[1]["id"].toInt();
    auto invoke = [id](const QString& action) {
      auto call = QDBusMessage::createMethodCall("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                                 "org.vesh.TestNotifications", "InvokeAction");
      call << id << action;
      return call;
    };
    const QDBusMessage call = invoke("default");
    // The server may record the banner before its id reaches us; a click on
    // a banner we cannot name yet is dropped, so click until it lands.
    for (int tries = 0; tries < 600 && activated.isEmpty(); ++tries) {
      QDBusConnection::sessionBus().call(call);
      QTest::qWait(100);
    }
    QCOMPARE(activated.size(), 1);
    QCOMPARE(activated[0][0].toString(), QString("second"));
    // Another action key on the same banner is not a click.
    QDBusConnection::sessionBus().call(invoke("Open"));
    QTest::qWait(300);
    QCOMPARE(activated.size(), 1);
  }

  // A closed banner's id is forgotten: a later banner of its identifier is a
  // new one (not a replacement of a banner that is gone), and the ids of
  // banners long closed do not pile up. Banners still shown keep theirs.
  void closedBannersAreForgotten_data() {
    QTest::addColumn<QStringList>("posted");
    QTest::addColumn<QStringList>("closed");  // "other": a banner of another program
    QTest::addColumn<uint>("reason");
    QTest::newRow("none closed") << QStringList{"a", "b"} << QStringList{} << 1u;
    QTest::newRow("one of three expired") << QStringList{"a", "b", "c"} << QStringList{"b"} << 1u;
    QTest::newRow("all dismissed") << QStringList{"a", "b", "c"} << QStringList{"a", "b", "c"} << 2u;
    QTest::newRow("another program's banner closed") << QStringList{"a", "b"} << QStringList{"other"} << 3u;
  }

  void closedBannersAreForgotten() {
    QFETCH(QStringList, posted);
    QFETCH(QStringList, closed);
    QFETCH(uint, reason);
    Notifications notifications;
    // The sentinel's close is handled after the ones before it.
    for (const QString& identifier : posted + QStringList{"sentinel"}) notifications.post(identifier, "T", identifier);
    QTRY_COMPARE(recorded().size(), posted.size() + 1);
    QTRY_COMPARE(notifications.shown(), posted.size() + 1);
    for (const QString& identifier : closed)
      closeOnServer(identifier == "other" ? 100000u : uint(recordedWithBody(identifier)["id"].toInt()), reason);
    closeOnServer(recordedWithBody("sentinel")["id"].toInt(), reason);
    const qsizetype stillShown = posted.size() - (closed.contains("other") ? 0 : closed.size());
    QTRY_COMPARE(notifications.shown(), stillShown);

    for (const QString& identifier : posted) notifications.post(identifier, "T", identifier + " again");
    QTRY_COMPARE(recorded().size(), 2 * posted.size() + 1);
    for (const QString& identifier : posted) {
      const QJsonObject first = recordedWithBody(identifier);
      const QJsonObject again = recordedWithBody(identifier + " again");
      QCOMPARE(again["replaces_id"].toInt(), closed.contains(identifier) ? 0 : first["id"].toInt());
    }
    QTRY_COMPARE(notifications.shown(), posted.size());
  }

  // On a bus without a notification server posting is skipped quietly.
  void noServerIsSkipped() {
    if (qEnvironmentVariableIsSet("VESH_NOTIFY_CHILD")) {
      Notifications notifications;
      notifications.post("x", "T", "1");
      notifications.post("x", "T", "2");
      QTest::qWait(500);  // the failed calls come back; nothing may crash or loop
      return;
    }
    QProcess child;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("VESH_NOTIFY_CHILD", "1");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start("dbus-run-session", {"--", QCoreApplication::applicationFilePath(), "noServerIsSkipped"});
    QVERIFY(processEnded(child, 60'000));
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(recorded().size(), 0);
  }
};

QTEST_GUILESS_MAIN(NotificationsTest)
#include "notifications_test.moc"
