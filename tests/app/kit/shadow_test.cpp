// The soft shadow's picture: the shape's own alpha in the middle, fading out
// over the blur margin, and one shared picture per look.
#include "app/kit/soft_shadow.h"

#include <QGuiApplication>
#include <QTest>

using vesh::kit::shadowImage;
using vesh::kit::sharedShadowImage;

class ShadowTest : public QObject {
  Q_OBJECT
 private slots:
  void fadesOverTheMargin() {
    const QColor color(0, 0, 0, 100);
    const QImage image = shadowImage(QSizeF(100, 60), 8, 10, color, 1.0);
    QCOMPARE(image.size(), QSize(120, 80));
    QCOMPARE(qAlpha(image.pixel(60, 40)), 100);  // the middle: the colour's own alpha
    QVERIFY(qAlpha(image.pixel(0, 40)) < 6);     // the outer edge: two sigmas out
    const int atEdge = qAlpha(image.pixel(10, 40));  // the shape's edge: about half
    QVERIFY2(atEdge > 35 && atEdge < 65, qPrintable(QString::number(atEdge)));
    QVERIFY(qAlpha(image.pixel(5, 40)) < atEdge);
    QVERIFY(qAlpha(image.pixel(15, 40)) > atEdge);
    QCOMPARE(shadowImage(QSizeF(100, 60), 8, 10, color, 2.0).size(), QSize(240, 160));
  }

  void sharedPerLook() {
    const QColor color(0, 0, 0, 40);
    const QImage a = sharedShadowImage(QSizeF(300, 120), 12, 16, color, 1.0);
    const QImage b = sharedShadowImage(QSizeF(300, 120), 12, 16, color, 1.0);
    QCOMPARE(a.cacheKey(), b.cacheKey());
    QCOMPARE(a, shadowImage(QSizeF(300, 120), 12, 16, color, 1.0));
    for (const QImage& other : {sharedShadowImage(QSizeF(300, 121), 12, 16, color, 1.0),
                                sharedShadowImage(QSizeF(300, 120), 10, 16, color, 1.0),
                                sharedShadowImage(QSizeF(300, 120), 12, 16, QColor(0, 0, 0, 41), 1.0),
                                sharedShadowImage(QSizeF(300, 120), 12, 16, color, 2.0)})
      QVERIFY(other.cacheKey() != a.cacheKey() && other != a);
  }
};

QTEST_MAIN(ShadowTest)
#include "shadow_test.moc"
