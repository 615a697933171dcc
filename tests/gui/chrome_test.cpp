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
#include "app/localisation.h"
#include "app/skin.h"
#include "app/skin_files.h"

using namespace vantrel;
using namespace vantrel::app::chrome;

namespace {

// Folder of the test program, with a slash at the end; the skin and language files are looked up
// there. It is a function and not a constant because the path can be asked for only once the
// application object exists.
QString AppDir() { return QCoreApplication::applicationDirPath() + QLatin1Char('/'); }

// Sends the enter or leave event straight to the widget, so the result does not depend on where
// the real mouse pointer is.
void Hover(QWidget* w, bool inside) {
  if (inside) {
    QEnterEvent e(QPointF(2, 2), QPointF(2, 2), QPointF(w->mapToGlobal(QPoint(2, 2))));
    QApplication::sendEvent(w, &e);
  } else {
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
  }
}

// A move names no button as its cause, while the buttons held down travel in the separate
// argument; press and release name the left one. The global position comes from the caller because
// a window that moves during the drag would shift any value worked out from the widget.
void Mouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons, QPoint global) {
  QMouseEvent e(type, QPointF(pos), QPointF(global), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// Receives the addresses the desktop would open.
class TUrlCatcher : public QObject {
  Q_OBJECT
 public:
  // Kept in the order of opening, so a test can look up the first and the second address by index.
  QList<QUrl> opened;
 public slots:
  // Qt calls this by its name, given as the text "Open" when the handler is set. A renamed or
  // non-slot method would still compile but no longer receive anything.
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
    // The button takes its size from the skin; no geometry was set on it here.
    QCOMPARE(button->size(), QSize(47, 20));
    QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    const QImage up = button->UpFace().toImage();
    const QImage hot = button->HotFace().toImage();
    // A point that is clear in the up face and painted in the hot face. The button sits at the
    // parent's origin, so the same coordinates serve for the face and for the grabbed parent.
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
    // The button starts at x = 60, so its point (60, 18) is found at (120, 18) in the picture of
    // the parent.
    QCOMPARE(parent.grab().toImage().pixel(QPoint(60, 0) + inside), save->DisabledFace().toImage().pixel(inside));
    // The leave event arrives while the button is disabled and still has to be noted, otherwise
    // enabling it would bring back the hot face.
    Hover(save, false);
    save->setEnabled(true);
    QCOMPARE(save->CurrentFace(), TBmpButton::TFace::Up);
    // Enabled again with the mouse still over it: hot at once.
    Hover(save, true);
    save->setEnabled(false);
    // No new enter event is sent in between, so the button must have remembered the mouse while it
    // was disabled.
    save->setEnabled(true);
    QCOMPARE(save->CurrentFace(), TBmpButton::TFace::Hot);
    // Guards the checks above: if both faces had the same colour at this point, they would prove
    // nothing about the hot face.
    QVERIFY(up.pixel(corner) != hot.pixel(corner));
  }

  void playButtonSwapsFacesWithTheStopPair() {
    TBmpButton play;
    QVERIFY(ApplyButtonSkin(&play, AppDir(), kPlaySkin));
    QPixmap altUp = LoadSkinFace(AppDir(), kStopSkin.Up);
    QPixmap altHot = LoadSkinFace(AppDir(), kStopSkin.Hot);
    // Copies of a pixmap share their cache key, so equal keys show that the very same picture was
    // handed over, without comparing pixels.
    const qint64 playKey = play.UpFace().cacheKey(), stopKey = altUp.cacheKey();
    // The exchange works both ways: the button takes the two pictures and the variables receive
    // its former ones. That is why a second call with the same variables restores the play faces.
    play.SwapFaces(altUp, altHot);
    QCOMPARE(play.UpFace().cacheKey(), stopKey);
    QCOMPARE(altUp.cacheKey(), playKey);
    play.SwapFaces(altUp, altHot);
    QCOMPARE(play.UpFace().cacheKey(), playKey);
  }

  // Qt Test pairs this with the function of the same name without "_data" and runs that once per
  // row.
  void spinEditReadingRules_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    // Range 10..1000000, as the delay edit.
    QTest::newRow("number") << "150" << 150;
    QTest::newRow("blank reads as 1, below the minimum") << "" << 1;
    QTest::newRow("blanks only") << "   " << 1;
    // Text that cannot be read falls back to the lower end of the range, here 10, unlike blank
    // text, which reads as 1.
    QTest::newRow("not a number reads as the minimum") << "abc" << 10;
    QTest::newRow("trailing letters") << "12px" << 10;
    QTest::newRow("above the maximum is not limited") << "5000000" << 5000000;
    // An exact half goes to the even neighbour: 12.5 lies between 12 and 13 and gives 12, while
    // 13.5 gives 14.
    QTest::newRow("half rounds to even, down") << "12.5" << 12;
    QTest::newRow("half rounds to even, up") << "13.5" << 14;
    QTest::newRow("negative") << "-3" << -3;
    QTest::newRow("exponent") << "1e3" << 1000;
    QTest::newRow("infinite") << "inf" << 10;
    // The number is finite but too large for an int, so it ends at the largest int instead of the
    // minimum used for "inf".
    QTest::newRow("beyond int") << "1e300" << INT_MAX;
  }
  void spinEditReadingRules() {
    QFETCH(QString, text);
    QFETCH(int, expected);
    TSpinEdit edit;
    // The lower limit matters for reading, as it is the value given for unreadable text. The upper
    // one plays no part, as the row with 5000000 shows.
    edit.SetRange(10, 1000000);
    edit.SetText(text);
    QCOMPARE(edit.Value(), expected);
  }

  void spinEditStoresWithinRangeAndReportsEveryChange() {
    TSpinEdit edit;
    edit.SetRange(1, 2000);
    edit.SetIncrement(10);
    QSignalSpy changed(&edit, &TSpinEdit::changed);
    // Unlike reading, storing limits the value: 5000 becomes 2000 here, and -4 becomes 1 below.
    edit.SetValue(5000);
    QCOMPARE(edit.Text(), QStringLiteral("2000"));
    edit.SetValue(-4);
    QCOMPARE(edit.Value(), 1);
    edit.Step(+1);
    QCOMPARE(edit.Value(), 11);
    edit.SetText(QString());
    edit.Step(-1);  // blank reads 1; one step down stays at the minimum
    QCOMPARE(edit.Value(), 1);
    // Two calls of SetValue, one of SetText and two of Step make five signals; blanking the text
    // counts as a change as well.
    QCOMPARE(changed.count(), 5);
    // Typing and the arrow keys.
    QTest::keyClicks(edit.Editor(), QStringLiteral("5"));
    QCOMPARE(edit.Value(), 15);
    QCOMPARE(changed.count(), 6);
    // The arrow key moves by the increment of 10, just as Step does.
    QTest::keyClick(edit.Editor(), Qt::Key_Up);
    QCOMPARE(edit.Value(), 25);
    // The up button at the right edge.
    edit.resize(67, 21);
    // In a widget of 67 x 21 this point lies near the right edge and in the upper half, where the
    // up button is. One click takes 25 to 35.
    QTest::mouseClick(&edit, Qt::LeftButton, Qt::NoModifier, QPoint(60, 4));
    QCOMPARE(edit.Value(), 35);
    edit.SetTag(-1);
    // The tag can also be read by name through Qt's property system.
    QCOMPARE(edit.property("Tag").toInt(), -1);
  }

  void radioGroupIndexAndItems() {
    TRadioGroup group;
    group.resize(236, 30);
    group.SetColumns(4);
    QSignalSpy clicked(&group, &TRadioGroup::clicked);
    group.SetItems({"Stretch", "Fit", "Cut"});
    // Giving the group its items chooses none of them.
    QCOMPARE(group.ItemIndex(), -1);
    group.SetItemIndex(2);
    // Choosing from code reports a click too, so connected code hears of it just as it does of a
    // user's click.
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
    // One signal came from SetItemIndex and one from this click, so replacing the texts in between
    // sent none.
    QCOMPARE(clicked.count(), 2);
    // A second click must not untick the button, or the group would be left without a choice.
    group.Button(0)->click();
    QCOMPARE(clicked.count(), 2);
    QVERIFY(group.Button(0)->isChecked());
    QVERIFY(!group.Button(2)->isChecked());
    // There are three items, so 7 is out of range and clears the choice instead of stopping at the
    // last item.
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
    // The rectangle starts at (1, 1) and is 781 x 515, so it reaches x = 781 and y = 515, the last
    // column and row of the window. Just the first row and the first column are lost as a whole.
    QCOMPARE(region.boundingRect(), QRect(1, 1, 781, 515));
    // Points on the middle of each side and a little way in from two corners. The second list
    // holds the points just outside and those the rounding takes away.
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
    // The window system may still place the window while it is being shown, so the starting
    // position is read after this.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QPoint start = window.pos();
    // Where the system cannot move it, the strip follows the mouse itself.
    const QPoint press = strip->mapToGlobal(QPoint(50, 10));
    Mouse(strip, QEvent::MouseButtonPress, QPoint(50, 10), Qt::LeftButton, press);
    Mouse(strip, QEvent::MouseMove, QPoint(80, 30), Qt::LeftButton, press + QPoint(30, 20));
    Mouse(strip, QEvent::MouseButtonRelease, QPoint(80, 30), Qt::NoButton, press + QPoint(30, 20));
    // The mouse went from (50, 10) to (80, 30), so the window should have moved by (30, 20). Where
    // the system takes over the move, these made-up events do not decide the position and it is
    // not compared.
    if (!StartWindowMove(&window)) QCOMPARE(window.pos(), start + QPoint(30, 20));
  }

  void webPageLinks() {
    TUrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "Open");
    // An address of blanks counts as none: the call reports failure and nothing is opened.
    QVERIFY(!OpenWebPage(QStringLiteral("   ")));
    QVERIFY(catcher.opened.isEmpty());
    // The blanks around the address are removed before it is opened, as the next check shows.
    QVERIFY(OpenWebPage(QStringLiteral("  https://example.org/")));
    // Reading with value() gives an empty address if nothing was caught, so the comparison fails
    // cleanly where a plain index would be out of range.
    QCOMPARE(catcher.opened.value(0), QUrl(QStringLiteral("https://example.org/")));

    TURLLabel link;
    link.SetCaption(QStringLiteral("example.org"));
    // The address differs from the caption on purpose, to show that a click opens the address and
    // not the visible text.
    link.SetAddress(QStringLiteral("https://example.org/page"));
    QTest::mouseClick(&link, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    QCOMPARE(catcher.opened.value(1), QUrl(QStringLiteral("https://example.org/page")));
    // The handler holds for the whole process while the catcher is local to this test, so it is
    // taken out here.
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
    // Brings the window back first, so that the last check is about closing and not about being
    // minimised.
    window.showNormal();
    close->click();
    QVERIFY(!window.isVisible());
  }

  // The pieces put together the way the main window places them. With VANTREL_SNAPSHOT_DIR set
  // the picture is saved there for a look.
  void assembledMainWindow() {
    const QString dir = AppDir();
    QWidget w(nullptr, Qt::FramelessWindowHint);
    w.setObjectName(QStringLiteral("FrmVantrel"));
    w.resize(782, 516);
    // Child widgets stack in the order they are created, so the background has to come before
    // everything that lies on it.
    auto* bk = new TImage(&w);
    bk->setGeometry(0, 0, 782, 516);
    bk->SetPicture(DrawMainBackground(dir, 782, 516));
    auto place = [](QWidget* c, const char* name, int x, int y, int width, int height) {
      c->setObjectName(QString::fromLatin1(name));
      c->setGeometry(x, y, width, height);
    };
    const QColor white(Qt::white);
    auto* move = new TMoveLabel(&w);
    place(move, "LabelMove", 0, 0, 782, 112);
    auto* version = new TLabel(&w);
    version->setObjectName(QStringLiteral("LabelVersion"));
    version->SetTextColor(white);
    version->SetCaption(QStringLiteral("1.0.4.0"));
    version->move(32, 90);
    auto* language = new TLabel(&w);
    language->setObjectName(QStringLiteral("LabelLanguage"));
    language->SetTextColor(white);
    QFont bold = w.font();
    bold.setBold(true);
    language->setFont(bold);
    language->move(686, 30);
    auto* link = new TURLLabel(&w);
    link->setObjectName(QStringLiteral("RzURLLabel1"));
    link->SetTextColor(white);
    link->SetCaption(ProductLinkCaption());
    link->move(13, 496);
    auto* minimize = new TBmpButton(&w);
    ApplyButtonSkin(minimize, dir, kMinimizeSkin);
    // The skin sets a size of its own, so the position and final size are given after it.
    place(minimize, "BtnSysMinSize", 694, 1, 33, 20);
    auto* close = new TBmpButton(&w);
    ApplyButtonSkin(close, dir, kMainCloseSkin);
    place(close, "BtnSysClose", 727, 1, 47, 20);
    auto* add = new TBmpButton(&w);
    ApplyButtonSkin(add, dir, kAddImagesSkin);
    place(add, "BtnAddImages", 440, 48, 120, 58);
    add->setFont(bold);
    auto* del = new TBmpButton(&w);
    ApplyButtonSkin(del, dir, kDelImagesSkin);
    place(del, "BtnDelImages", 566, 48, 120, 58);
    del->setFont(bold);
    auto* strip = new TPanel(&w);
    place(strip, "PanelFrames", 10, 119, 762, 153);
    strip->SetColor(white);
    strip->SetBorderColor(QColor(0x02, 0x7F, 0xBA));
    auto* preview = new TPanel(&w);
    place(preview, "RzPanel2", 10, 278, 517, 204);
    preview->SetColor(SkinColor(skin::kPanel));
    preview->SetBorderColor(QColor(0x02, 0x7F, 0xBA));
    // A child of the preview panel, so its position counts from there: (105, 1) is (115, 279) in
    // the window.
    auto* bkPanel = new TPanel(preview);
    place(bkPanel, "PanelBk", 105, 1, 411, 202);
    bkPanel->SetColor(white);
    auto* show = new TCheckBox(preview);
    place(show, "CheckBoxShowPrev", 6, 10, 96, 17);
    show->setChecked(true);
    auto* play = new TBmpButton(preview);
    ApplyButtonSkin(play, dir, kPlaySkin);
    place(play, "BtnPlay", 7, 119, 90, 82);
    play->setFont(bold);
    auto* options = new TLabel(&w);
    options->setObjectName(QStringLiteral("LabelOption"));
    options->setFont(bold);
    options->move(536, 282);
    auto* separator = new TSeparator(&w);
    place(separator, "RzSeparator1", 535, 297, 237, 1);
    int row = 0;
    for (const char* name : {"LabelWidth", "LabelHeight", "LabelDelayTime"}) {
      auto* l = new TLabel(&w);
      l->setObjectName(QString::fromLatin1(name));
      // The rows are 24 apart and the third sits 4 lower, which gives y = 309, 333 and 361. The
      // edits below run 3 higher, at 306, 330 and 358.
      l->move(546, 309 + 24 * row + (row == 2 ? 4 : 0));
      ++row;
    }
    row = 0;
    for (const char* name : {"SpinEditWidth", "SpinEditHeight", "SpinEditDelayTime"}) {
      auto* s = new TSpinEdit(&w);
      place(s, name, 614, row == 2 ? 358 : 306 + 24 * row, 67, 21);
      // The range comes before the value, because storing a value limits it to the range in force.
      s->SetRange(1, 1000000);
      s->SetValue(row == 0 ? 200 : row == 1 ? 100 : 200);
      ++row;
    }
    auto* lock = new TImage(&w);
    lock->SetAutoSize(true);
    lock->SetPicture(LoadSkinFace(dir, "Lock.dat"));
    place(lock, "ImageLock", 684, 312, 12, 36);
    auto* lockScale = new TCheckBox(&w);
    place(lockScale, "CheckBoxLockS", 698, 320, 74, 17);
    auto* sec = new TLabel(&w);
    sec->setObjectName(QStringLiteral("LabelSec"));
    sec->move(686, 361);
    auto* sizes = new TRadioGroup(&w);
    place(sizes, "RadioGroupSize", 536, 386, 236, 30);
    sizes->SetColumns(4);
    // Three empty items hold the places; their texts arrive with the language, and the last check
    // of this test reads the third.
    sizes->SetItems({"", "", ""});
    sizes->SetItemIndex(0);
    auto* alpha = new TCheckBox(&w);
    place(alpha, "CheckBoxRemveAC", 546, 424, 200, 17);
    auto* save = new TBmpButton(&w);
    ApplyButtonSkin(save, dir, kSaveSkin);
    place(save, "BtnSave", 612, 446, 120, 36);
    auto* saveLabel = new TLabel(&w);
    saveLabel->setObjectName(QStringLiteral("LabelBtnSave"));
    saveLabel->setFont(bold);
    // The label lies over the save button, so it has to let the mouse through or the button would
    // miss clicks and hovering on its own text.
    saveLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Covers parts of both the frame strip and the preview panel, so it is created after them to
    // lie on top.
    auto* state = new TPanel(&w);
    place(state, "PanelState", 256, 239, 271, 52);
    auto* process = new TImage(state);
    place(process, "ImageProcess", 0, 0, 271, 52);
    process->SetPicture(LoadSkinFace(dir, "Process.dat"));
    auto* wait = new TLabel(state);
    wait->setObjectName(QStringLiteral("LabelWait"));
    wait->SetTextColor(white);
    wait->move(30, 8);
    auto* bar = new TProgressBar(state);
    place(bar, "RzProgressBar1", 30, 28, 219, 11);
    bar->SetColors(QColor(0xF7, 0xF5, 0xF8), QColor(0x3C, 0xA8, 0xD2));
    bar->SetTotalParts(5);
    bar->SetPartsComplete(3);

    // Has to run before the save label is centred, since the text decides the label's width. A
    // label 60 wide would start at 612 + (120 - 60) / 2 = 642.
    app::lang::ApplyLanguage(&w, 1, dir);
    saveLabel->move(save->x() + (save->width() - saveLabel->width()) / 2, save->y() + (save->height() - saveLabel->height()) / 2);
    ApplyWindowRegion(&w);
    Hover(del, true);
    // Grabbing paints the window without its ever being shown.
    const QImage shot = w.grab().toImage();
    if (qEnvironmentVariableIsSet("VANTREL_SNAPSHOT_DIR"))
      shot.save(qEnvironmentVariable("VANTREL_SNAPSHOT_DIR") + QStringLiteral("/main_window.png"));
    // The header shows through the clear parts of the add button; the hot remove button is
    // filled; the texts came from the English file.
    QCOMPARE(shot.pixel(add->x() + 2, add->y() + 2), qRgb(0x4A, 0x79, 0xA1));
    QCOMPARE(shot.pixel(del->x() + 10, del->y() + 40), qRgb(0x6C, 0x97, 0xBC));
    QCOMPARE(add->Caption(), QStringLiteral("Add image files"));
    QCOMPARE(play->Caption(), QStringLiteral("Play animation"));
    QCOMPARE(sizes->Items().value(2), QStringLiteral("Cut"));
  }

  void progressBarFill() {
    TProgressBar bar;
    bar.resize(219, 11);
    bar.SetTotalParts(5);
    bar.SetPartsComplete(3);
    // The bar is 219 wide and 217 of that can be filled, one less at each side. Three parts of
    // five give 651 / 5 = 130, rounded down.
    QCOMPARE(bar.FilledWidth(), 217 * 3 / 5);
    // More parts done than there are in total still fill no more than the full width.
    bar.SetPartsComplete(9);
    QCOMPARE(bar.FilledWidth(), 217);
    // With a total of zero there is nothing to divide by, and the bar stays empty although 9 parts
    // are marked as done.
    bar.SetTotalParts(0);
    QCOMPARE(bar.FilledWidth(), 0);
  }
};

QTEST_MAIN(ChromeTest)
#include "chrome_test.moc"
