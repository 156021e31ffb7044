// The soft shadow's picture: the shape's own alpha in the middle, fading out
// over the blur margin, and one shared picture per look.
#include "app/kit/soft_shadow.h"

#include <QGuiApplication>
#include <QPainter>
#include <QQuickWindow>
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

  // A large shadow is drawn from a picture of a smaller shape, its middle
  // lines stretched; on screen it matches the picture of the whole shape.
  void largeShadowsMatchTheirWholePicture() {
    QQuickWindow window;
    window.setColor(Qt::white);
    window.resize(700, 400);
    vesh::kit::SoftShadow shadow(window.contentItem());
    shadow.setProperty("cornerRadius", 14.0);
    shadow.setProperty("blur", 12.0);
    shadow.setProperty("color", QColor(0, 0, 0, 90));
    const double spread = shadow.spread();
    shadow.setPosition(QPointF(20, 20));
    shadow.setSize(QSizeF(600 + 2 * spread, 300 + 2 * spread));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, 60'000));
    const QImage drawn = window.grabWindow().convertToFormat(QImage::Format_ARGB32);
    QImage whole(drawn.size(), QImage::Format_ARGB32_Premultiplied);
    whole.fill(Qt::white);
    {
      QPainter p(&whole);
      p.drawImage(QPointF(20 + spread - 12, 20 + spread - 12), shadowImage(QSizeF(600, 300), 14, 12, QColor(0, 0, 0, 90), 1.0));
    }
    whole = whole.convertToFormat(QImage::Format_ARGB32);
    int worst = 0;
    for (int y = 0; y < drawn.height(); ++y)
      for (int x = 0; x < drawn.width(); ++x)
        worst = std::max(worst, std::abs(qGray(drawn.pixel(x, y)) - qGray(whole.pixel(x, y))));
    QVERIFY2(worst <= 2, qPrintable(QString::number(worst)));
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
