#include "app/kit/theme.h"

#include <QSignalSpy>
#include <QTest>

using namespace vesh::kit;

class ThemeTest : public QObject {
    Q_OBJECT
private slots:
    void startsClassic() { QCOMPARE(Theme::instance()->current(), ThemePalette::of(Appearance::classic)); }
};

QTEST_MAIN(ThemeTest)
#include "theme_test.moc"
