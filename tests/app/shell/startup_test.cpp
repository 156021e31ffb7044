// The shell's small rules: which arguments are callback URLs, and the tray
// icon's symbol.
#include "app/kit/symbols.h"
#include "app/shell/startup.h"
#include "app/shell/tray_icon.h"

#include <QApplication>
#include <QTest>

using namespace vesh::shell;

class StartupTest : public QObject {
  Q_OBJECT
 private slots:
  void callbackUrls_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("urls");
    QTest::newRow("none") << QStringList{} << QStringList{};
    QTest::newRow("auth") << QStringList{"veshagent://auth?code=a+b"} << QStringList{"veshagent://auth?code=a+b"};
    QTest::newRow("scheme in capitals, kept as written") << QStringList{"VESHAGENT://Billing"}
                                                         << QStringList{"VESHAGENT://Billing"};
    // A bare "veshagent" with no "://", options and other schemes all yield nothing.
    QTest::newRow("other schemes and options") << QStringList{"--x", "https://example.com", "file:///tmp", "veshagent"}
                                               << QStringList{};
    QTest::newRow("order kept") << QStringList{"veshagent://billing", "x", "veshagent://auth?error=e"}
                                << QStringList{"veshagent://billing", "veshagent://auth?error=e"};
    // The scheme matches here, but the space and the bad percent escape keep it from parsing, so
    // it is dropped.
    QTest::newRow("not a URL") << QStringList{"veshagent://a b%zz"} << QStringList{};
  }
  void callbackUrls() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, urls);
    QCOMPARE(vesh::shell::callbackUrls(arguments), urls);
  }

  void menuBarSymbols_data() {
    QTest::addColumn<bool>("muted");
    QTest::addColumn<bool>("attention");
    QTest::addColumn<QString>("symbol");
    QTest::newRow("quiet") << false << false << "waveform";
    QTest::newRow("attention") << false << true << "exclamationmark.bubble.fill";
    QTest::newRow("muted") << true << false << "speaker.slash";
    // Muted takes precedence: attention changes the symbol only while unmuted.
    QTest::newRow("muted wins over attention") << true << true << "speaker.slash";
  }
  void menuBarSymbols() {
    QFETCH(bool, muted);
    QFETCH(bool, attention);
    QFETCH(QString, symbol);
    QCOMPARE(menuBarSymbol(muted, attention), symbol);
    // Each has a picture, and the icon draws something.
    QVERIFY(vesh::kit::symbolIcon(symbol).has_value());
    // The icon is drawn at 32x32, and more than 20 pixels with alpha above 128 must come out, so a
    // blank or nearly transparent icon fails.
    const QImage image = trayIcon(symbol).pixmap(32, 32).toImage();
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) opaque += qAlpha(image.pixel(x, y)) > 128;
    QVERIFY(opaque > 20);
  }
};

QTEST_MAIN(StartupTest)
#include "startup_test.moc"
