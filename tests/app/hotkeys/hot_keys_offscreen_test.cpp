// Without X11 the approval keys are unavailable and registering grabs nothing.
#include "app/platform/hot_keys.h"

#include <QGuiApplication>
#include <QTest>

using vesh::platform::ApprovalHotKeys;

class HotKeysOffscreenTest : public QObject {
  Q_OBJECT
 private slots:
  void nothingIsRegistered() {
    // Runs only on the offscreen platform, where there is no X11 connection; any other platform
    // fails the test here.
    QCOMPARE(QGuiApplication::platformName(), QString("offscreen"));
    ApprovalHotKeys hotKeys;
    QVERIFY(!hotKeys.available());
    bool called = false;
    // The handler only sets a flag, so the final check shows that no key reached it through
    // registering or unregistering.
    hotKeys.registerKeys([&](ApprovalHotKeys::Key) { called = true; });
    QVERIFY(hotKeys.held().isEmpty());
    hotKeys.unregister();
    QVERIFY(hotKeys.held().isEmpty());
    QVERIFY(!called);
  }
};

QTEST_MAIN(HotKeysOffscreenTest)
#include "hot_keys_offscreen_test.moc"
