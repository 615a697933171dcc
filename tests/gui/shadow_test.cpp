// The drop shadow window: its picture (blur order, clear under the window, premultiplied
// colour, fading to nothing at the outer edge) and how it follows, hides and lets clicks through.
#include <QApplication>
#include <QTest>
#include <QWidget>

#include "app/chrome/window_chrome.h"
#include "app/form_shadow.h"

using vantrel::app::MulTable;
using vantrel::app::TFormShadow;

namespace {

// A borderless window with the rounded region the program's windows have.
struct TWindow {
  QWidget w{nullptr, Qt::Window | Qt::FramelessWindowHint};
  TWindow(int x, int y, int width, int height) {
    w.setGeometry(x, y, width, height);
    vantrel::app::chrome::ApplyWindowRegion(&w);
  }
};

constexpr uint32_t kColor = TFormShadow::kWindowShadowColor;  // 0xBBGGRR

}  // namespace

class TShadowTest : public QObject {
  Q_OBJECT

 private slots:
  void mulTable() {
    QCOMPARE(int(MulTable[255][77]), 77);
    QCOMPARE(int(MulTable[77][255]), 77);
    QCOMPARE(int(MulTable[0][200]), 0);
    QCOMPARE(int(MulTable[128][128]), 64);
    QCOMPARE(int(MulTable[200][100]), 78);  // 20000 / 255 truncated
  }

  // The average reads what the row holds at that moment: pixels to the left are already blurred.
  void blurWorksInPlace() {
    QImage img(3, 1, QImage::Format_ARGB32_Premultiplied);
    img.fill(0);
    img.setPixel(1, 0, 0x00FFFFFFu);
    TFormShadow::Blur(img, 1);
    QCOMPARE(img.pixel(0, 0) & 0xFF, 127u);
    QCOMPARE(img.pixel(1, 0) & 0xFF, 63u);
    QCOMPARE(img.pixel(2, 0) & 0xFF, 31u);
  }

  void bitmapIsClearUnderTheWindowAndFadesOutwards() {
    const QSize size(120, 70);
    const QRegion region = vantrel::app::chrome::RoundWindowRegion(size);
    const QImage img = TFormShadow::BuildBitmap(size, region, kColor);
    QCOMPARE(img.size(), QSize(152, 102));

    const QRegion under = region.translated(16, 16);
    int maxAlpha = 0, outerMax = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        const QRgb p = img.pixel(x, y);
        const int a = qAlpha(p);
        if (under.contains(QPoint(x, y))) QCOMPARE(a, 0);
        if (x == 0 || y == 0 || x == img.width() - 1 || y == img.height() - 1) outerMax = std::max(outerMax, a);
        maxAlpha = std::max(maxAlpha, a);
        // Premultiplied colour: each channel is the shadow colour times the pixel's alpha.
        if (qRed(p) != MulTable[0x4A][a] || qGreen(p) != MulTable[0x79][a] || qBlue(p) != MulTable[0xA1][a])
          QFAIL(qPrintable(QStringLiteral("colour at %1,%2").arg(x).arg(y)));
      }
    // The in-place blur carries a little further down and right; at the border it is faint.
    QVERIFY2(outerMax <= 6, qPrintable(QString::number(outerMax)));
    QVERIFY(maxAlpha > 100);
    // Darkest right beside the window, lighter further out.
    const int near = qAlpha(img.pixel(16 + 120, 16 + 35));
    const int far = qAlpha(img.pixel(16 + 120 + 6, 16 + 35));
    QVERIFY2(near > far && far >= 0, qPrintable(QStringLiteral("%1 %2").arg(near).arg(far)));
  }

  void colourChangeKeepsTheAlpha() {
    TWindow win(50, 40, 80, 50);
    auto* shadow = TFormShadow::AttachTo(&win.w);
    win.w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&win.w));
    const QImage before = shadow->Bitmap();
    shadow->SetColor(0x0000FF);  // red
    const QImage& after = shadow->Bitmap();
    for (int y = 0; y < after.height(); y += 3)
      for (int x = 0; x < after.width(); x += 3) {
        const QRgb p = after.pixel(x, y);
        QCOMPARE(qAlpha(p), qAlpha(before.pixel(x, y)));
        QCOMPARE(qRed(p), qAlpha(p));
        QCOMPARE(qGreen(p) + qBlue(p), 0);
      }
  }

  void followsTheWindow() {
    TWindow win(300, 200, 200, 100);
    auto* shadow = TFormShadow::AttachTo(&win.w);
    QVERIFY(!shadow->isVisible());
    win.w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&win.w));
    QVERIFY(shadow->isVisible());
    QCOMPARE(shadow->geometry(), QRect(284, 184, 232, 132));
    // The window's own area is no part of the shadow window: without a compositor it would
    // paint over the window.
    QVERIFY(!shadow->mask().contains(QPoint(16 + 100, 16 + 50)));
    QVERIFY(shadow->mask().contains(QPoint(16 + 205, 16 + 50)));

    win.w.move(410, 260);
    QCOMPARE(shadow->geometry(), QRect(394, 244, 232, 132));

    win.w.resize(150, 90);
    QCOMPARE(shadow->geometry().size(), QSize(182, 122));
    QCOMPARE(shadow->Bitmap().size(), QSize(182, 122));

    win.w.setWindowState(Qt::WindowMinimized);
    QVERIFY(!shadow->isVisible());
    win.w.setWindowState(Qt::WindowNoState);
    QVERIFY(shadow->isVisible());
    QCOMPARE(shadow->geometry().topLeft(), win.w.frameGeometry().topLeft() - QPoint(16, 16));

    win.w.setWindowState(Qt::WindowMaximized);
    QVERIFY(!shadow->isVisible());
    win.w.setWindowState(Qt::WindowNoState);
    QVERIFY(shadow->isVisible());

    win.w.hide();
    QVERIFY(!shadow->isVisible());
    win.w.show();
    QVERIFY(shadow->isVisible());
  }

  // Showing the shadow does not take the focus, and clicks on it reach the window below (the
  // latter needs a platform that knows input-transparent windows).
  void takesNoInputOrFocus() {
    QWidget below;
    below.setGeometry(100, 100, 300, 300);
    below.show();
    QVERIFY(QTest::qWaitForWindowExposed(&below));
    TWindow win(150, 150, 100, 100);
    auto* shadow = TFormShadow::AttachTo(&win.w);
    win.w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&win.w));
    win.w.activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), &win.w);
    QVERIFY(shadow->isVisible());
    QVERIFY(QApplication::activeWindow() != shadow);
    if (QGuiApplication::platformName() != QLatin1String("xcb")) QSKIP("click-through is checked on X11 only");
    QTest::qWait(200);
    QCOMPARE(QApplication::widgetAt(QPoint(145, 200)), &below);  // in the shadow's margin
    QCOMPARE(QApplication::widgetAt(QPoint(200, 200)), &win.w);
  }

  void deletedWithItsWindow() {
    QPointer<TFormShadow> shadow;
    {
      TWindow win(10, 10, 60, 40);
      shadow = TFormShadow::AttachTo(&win.w);
      win.w.show();
    }
    QVERIFY(shadow.isNull());
  }
};

QTEST_MAIN(TShadowTest)
#include "shadow_test.moc"
