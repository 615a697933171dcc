// Window chrome: the skinned button's faces and transparency, the spin edit's reading and
// storing rules, the radio group, the window region, moving a window by its strip, and the web
// page link.
#include <QApplication>
#include <QDesktopServices>
#include <QEnterEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include "app/chrome/bmp_button.h"
#include "app/chrome/check_box.h"
#include "app/chrome/labels.h"
#include "app/chrome/panels.h"
#include "app/chrome/radio_group.h"
#include "app/chrome/spin_edit.h"
#include "app/chrome/window_chrome.h"
#include "app/skin.h"

using namespace vantrel;
using namespace vantrel::app::chrome;

namespace {

QString AppDir() { return QCoreApplication::applicationDirPath() + QLatin1Char('/'); }

void Hover(QWidget* w, bool inside) {
  if (inside) {
    QEnterEvent e(QPointF(2, 2), QPointF(2, 2), QPointF(w->mapToGlobal(QPoint(2, 2))));
    QApplication::sendEvent(w, &e);
  } else {
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
  }
}

void Mouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons, QPoint global) {
  QMouseEvent e(type, QPointF(pos), QPointF(global), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// Receives the addresses the desktop would open.
class TUrlCatcher : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> opened;
 public slots:
  void Open(const QUrl& url) { opened << url; }
};

}  // namespace

class ChromeTest : public QObject {
  Q_OBJECT

 private slots:
  void buttonShowsHotAndDisabledFaces() {
    // A red parent shows through the olive parts of the faces.
    QWidget parent;
    parent.resize(200, 100);
    parent.setAutoFillBackground(true);
    QPalette pal = parent.palette();
    pal.setColor(QPalette::Window, Qt::red);
    parent.setPalette(pal);
    auto* button = new TBmpButton(&parent);
    QVERIFY(ApplyButtonSkin(button, AppDir(), kMainCloseSkin));
    QCOMPARE(button->size(), QSize(47, 20));
    QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    const QImage up = button->UpFace().toImage();
    const QImage hot = button->HotFace().toImage();
    const QPoint corner(2, 2);

    QCOMPARE(button->CurrentFace(), TBmpButton::TFace::Up);
    QCOMPARE(parent.grab().toImage().pixel(corner), qRgb(255, 0, 0));
    Hover(button, true);
    QCOMPARE(button->CurrentFace(), TBmpButton::TFace::Hot);
    QCOMPARE(parent.grab().toImage().pixel(corner), hot.pixel(corner));
    Hover(button, false);
    QCOMPARE(button->CurrentFace(), TBmpButton::TFace::Up);

    // Disabled while the mouse is over it: the disabled face; enabled after the mouse left: up.
    auto* save = new TBmpButton(&parent);
    save->move(60, 0);
    QVERIFY(ApplyButtonSkin(save, AppDir(), kSaveSkin));
    Hover(save, true);
    save->setEnabled(false);
    QCOMPARE(save->CurrentFace(), TBmpButton::TFace::Disabled);
    const QPoint inside(60, 18);
    QCOMPARE(parent.grab().toImage().pixel(QPoint(60, 0) + inside), save->DisabledFace().toImage().pixel(inside));
    Hover(save, false);
    save->setEnabled(true);
    QCOMPARE(save->CurrentFace(), TBmpButton::TFace::Up);
    // Enabled again with the mouse still over it: hot at once.
    Hover(save, true);
    save->setEnabled(false);
    save->setEnabled(true);
    QCOMPARE(save->CurrentFace(), TBmpButton::TFace::Hot);
    QVERIFY(up.pixel(corner) != hot.pixel(corner));
  }

  void playButtonSwapsFacesWithTheStopPair() {
    TBmpButton play;
    QVERIFY(ApplyButtonSkin(&play, AppDir(), kPlaySkin));
    QPixmap altUp = LoadSkinFace(AppDir(), kStopSkin.Up);
    QPixmap altHot = LoadSkinFace(AppDir(), kStopSkin.Hot);
    const qint64 playKey = play.UpFace().cacheKey(), stopKey = altUp.cacheKey();
    play.SwapFaces(altUp, altHot);
    QCOMPARE(play.UpFace().cacheKey(), stopKey);
    QCOMPARE(altUp.cacheKey(), playKey);
    play.SwapFaces(altUp, altHot);
    QCOMPARE(play.UpFace().cacheKey(), playKey);
  }

  void spinEditReadingRules_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    // Range 10..1000000, as the delay edit.
    QTest::newRow("number") << "150" << 150;
    QTest::newRow("blank reads as 1, below the minimum") << "" << 1;
    QTest::newRow("blanks only") << "   " << 1;
    QTest::newRow("not a number reads as the minimum") << "abc" << 10;
    QTest::newRow("trailing letters") << "12px" << 10;
    QTest::newRow("above the maximum is not limited") << "5000000" << 5000000;
    QTest::newRow("half rounds to even, down") << "12.5" << 12;
    QTest::newRow("half rounds to even, up") << "13.5" << 14;
    QTest::newRow("negative") << "-3" << -3;
    QTest::newRow("exponent") << "1e3" << 1000;
    QTest::newRow("infinite") << "inf" << 10;
    QTest::newRow("beyond int") << "1e300" << INT_MAX;
  }
  void spinEditReadingRules() {
    QFETCH(QString, text);
    QFETCH(int, expected);
    TSpinEdit edit;
    edit.SetRange(10, 1000000);
    edit.SetText(text);
    QCOMPARE(edit.Value(), expected);
  }

  void spinEditStoresWithinRangeAndReportsEveryChange() {
    TSpinEdit edit;
    edit.SetRange(1, 2000);
    edit.SetIncrement(10);
    QSignalSpy changed(&edit, &TSpinEdit::changed);
    edit.SetValue(5000);
    QCOMPARE(edit.Text(), QStringLiteral("2000"));
    edit.SetValue(-4);
    QCOMPARE(edit.Value(), 1);
    edit.Step(+1);
    QCOMPARE(edit.Value(), 11);
    edit.SetText(QString());
    edit.Step(-1);  // blank reads 1; one step down stays at the minimum
    QCOMPARE(edit.Value(), 1);
    QCOMPARE(changed.count(), 5);
    // Typing and the arrow keys.
    QTest::keyClicks(edit.Editor(), QStringLiteral("5"));
    QCOMPARE(edit.Value(), 15);
    QCOMPARE(changed.count(), 6);
    QTest::keyClick(edit.Editor(), Qt::Key_Up);
    QCOMPARE(edit.Value(), 25);
    // The up button at the right edge.
    edit.resize(67, 21);
    QTest::mouseClick(&edit, Qt::LeftButton, Qt::NoModifier, QPoint(60, 4));
    QCOMPARE(edit.Value(), 35);
    edit.SetTag(-1);
    QCOMPARE(edit.property("Tag").toInt(), -1);
  }

  void radioGroupIndexAndItems() {
    TRadioGroup group;
    group.resize(236, 30);
    group.SetColumns(4);
    QSignalSpy clicked(&group, &TRadioGroup::clicked);
    group.SetItems({"Stretch", "Fit", "Cut"});
    QCOMPARE(group.ItemIndex(), -1);
    group.SetItemIndex(2);
    QCOMPARE(clicked.count(), 1);
    // New texts keep the choice; fewer items than the index drop it.
    group.SetItems({"A", "B", "C"});
    QCOMPARE(group.ItemIndex(), 2);
    QVERIFY(group.Button(2)->isChecked());
    group.SetItem(0, QStringLiteral("First"));
    QCOMPARE(group.Items(), QStringList({"First", "B", "C"}));
    // A click on another item changes the index; on the checked one nothing happens.
    group.Button(0)->click();
    QCOMPARE(group.ItemIndex(), 0);
    QCOMPARE(clicked.count(), 2);
    group.Button(0)->click();
    QCOMPARE(clicked.count(), 2);
    QVERIFY(group.Button(0)->isChecked());
    QVERIFY(!group.Button(2)->isChecked());
    group.SetItemIndex(7);
    QCOMPARE(group.ItemIndex(), -1);
    group.SetItems({"only"});
    QCOMPARE(group.Items().size(), 1);
  }

  void windowRegionCutsTopRowLeftColumnAndCorners() {
    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.resize(782, 516);
    ApplyWindowRegion(&window);
    const QRegion region = window.mask();
    QCOMPARE(region, RoundWindowRegion(QSize(782, 516)));
    QCOMPARE(region.boundingRect(), QRect(1, 1, 781, 515));
    for (QPoint in : {QPoint(1, 258), QPoint(400, 1), QPoint(781, 258), QPoint(400, 515), QPoint(5, 5), QPoint(777, 511)})
      QVERIFY2(region.contains(in), qPrintable(QStringLiteral("%1,%2").arg(in.x()).arg(in.y())));
    for (QPoint out : {QPoint(0, 258), QPoint(400, 0), QPoint(1, 1), QPoint(2, 1), QPoint(781, 1), QPoint(1, 515), QPoint(781, 515)})
      QVERIFY2(!region.contains(out), qPrintable(QStringLiteral("%1,%2").arg(out.x()).arg(out.y())));
  }

  void moveStripMovesTheWindow() {
    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.resize(300, 200);
    window.move(100, 100);
    auto* strip = new TMoveLabel(&window);
    strip->setGeometry(0, 0, 300, 32);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QPoint start = window.pos();
    // Where the system cannot move it, the strip follows the mouse itself.
    const QPoint press = strip->mapToGlobal(QPoint(50, 10));
    Mouse(strip, QEvent::MouseButtonPress, QPoint(50, 10), Qt::LeftButton, press);
    Mouse(strip, QEvent::MouseMove, QPoint(80, 30), Qt::LeftButton, press + QPoint(30, 20));
    Mouse(strip, QEvent::MouseButtonRelease, QPoint(80, 30), Qt::NoButton, press + QPoint(30, 20));
    if (!StartWindowMove(&window)) QCOMPARE(window.pos(), start + QPoint(30, 20));
  }

  void webPageLinks() {
    TUrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "Open");
    QVERIFY(!OpenWebPage(QStringLiteral("   ")));
    QVERIFY(catcher.opened.isEmpty());
    QVERIFY(!ProductWebAddress().isEmpty());
    QVERIFY(OpenWebPage(QStringLiteral("  ") + ProductWebAddress()));
    QCOMPARE(catcher.opened.value(0), QUrl(ProductWebAddress()));

    TURLLabel link;
    link.SetCaption(ProductLinkCaption());
    link.SetAddress(QStringLiteral("https://example.org/page"));
    QTest::mouseClick(&link, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    QCOMPARE(catcher.opened.value(1), QUrl(QStringLiteral("https://example.org/page")));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
  }

  void titleButtonsMinimiseAndClose() {
    QWidget window(nullptr, Qt::FramelessWindowHint);
    auto* min = new TBmpButton(&window);
    auto* close = new TBmpButton(&window);
    ConnectMinimize(min, &window);
    ConnectClose(close, &window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    min->click();
    QVERIFY(window.isMinimized());
    window.showNormal();
    close->click();
    QVERIFY(!window.isVisible());
  }

  void progressBarFill() {
    TProgressBar bar;
    bar.resize(219, 11);
    bar.SetTotalParts(5);
    bar.SetPartsComplete(3);
    QCOMPARE(bar.FilledWidth(), 217 * 3 / 5);
    bar.SetPartsComplete(9);
    QCOMPARE(bar.FilledWidth(), 217);
    bar.SetTotalParts(0);
    QCOMPARE(bar.FilledWidth(), 0);
  }
};

QTEST_MAIN(ChromeTest)
#include "chrome_test.moc"
