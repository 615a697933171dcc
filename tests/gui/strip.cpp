// The frame strip: tick box hit test, the enabling rules, removing with confirmation,
// reordering by dragging, auto-scroll, hints and thumbnails that fail to load.
#include <QTest>

#include "fixtures.h"

using namespace vantrel;
using namespace vantrel::guitest;

// Drives the real window through synthetic mouse events and menu triggers, then checks list order,
// tick states and enabled controls. The tests start from a fixture window filled with small
// bitmaps, which all begin ticked, so a test has to untick frames to get a mixed list. Events go
// to the strip's viewport, at points computed from its cell geometry. Prompts are answered from
// lists in the fixture, which also counts the questions and collects error texts.
class StripTest : public QObject {
  Q_OBJECT

  // A window with n single-image frames named f0.bmp ... in list order.
  static TFrmVantrel& WithFrames(TWindowFixture& fx, int n) {
    auto& w = fx.Open();
    w.show();
    QStringList files;
    for (int i = 0; i < n; ++i) {
      const QString f = fx.File(QStringLiteral("f%1.bmp").arg(i));
      // Width and red component grow with the index, so the images differ: f0 is 40 wide with red
      // 0, f3 is 43 wide with red 60. Red stays within a byte up to i = 12 (240).
      WriteBmp(f, 40 + i, 30, qRgb(20 * i, 100, 200));
      files << f;
    }
    fx.AddInOrder(files);
    return w;
  }
  static QWidget* View(TFrmVantrel& w) { return w.FrameStrip->viewport(); }

 private slots:
  // QTest runs the test of the same name once per row. Together the rows pin the box's limits: x 0
  // to 16 from the cell's left edge, and 1 to 18 rows up from the thumbnail's bottom.
  void tickBoxIsHitOnlyInTheLowerLeftCorner_data() {
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("fromBottom");  // thumbnail height - y
    QTest::addColumn<bool>("toggles");
    QTest::newRow("left edge, top of the box") << 0 << 18 << true;
    QTest::newRow("x 16, last row") << 16 << 1 << true;
    QTest::newRow("x 17 at caption height") << 17 << 10 << false;
    QTest::newRow("one row above the box") << 8 << 19 << false;
  }
  void tickBoxIsHitOnlyInTheLowerLeftCorner() {
    QFETCH(int, dx);
    QFETCH(int, fromBottom);
    QFETCH(bool, toggles);
    TWindowFixture fx;
    auto& w = WithFrames(fx, 3);
    auto* s = w.FrameStrip;
    // CellLeft counts from the start of the scrolled content, so the scroll position is subtracted
    // to get a viewport coordinate.
    const QPoint at(s->CellLeft(1) - s->ScrollPos() + dx, s->CellTop() + s->ThumbHeight() - fromBottom);
    Click(View(w), at);
    // The frame starts ticked, so a hit unticks it and leaves 2 of 3 ticked, while a miss leaves
    // all 3.
    QCOMPARE(w.IsChecked(1), !toggles);
    QCOMPARE(w.CountChecked(), toggles ? 2 : 3);
    // A click beside the box selects the thumbnail instead.
    QCOMPARE(s->SelectedIndex(), toggles ? -1 : 1);
  }

  void untickingTheOnlyTickedFrameDisablesTheOutput() {
    TWindowFixture fx;
    auto& w = WithFrames(fx, 2);
    // Checked first, so that the disabled state below is known to come from the unticking.
    QVERIFY(w.BtnSave->isEnabled());
    auto* s = w.FrameStrip;
    for (int i = 0; i < 2; ++i)
      Click(View(w), QPoint(s->CellLeft(i) + 4, s->CellTop() + s->ThumbHeight() - 8));
    QCOMPARE(w.CountChecked(), 0);
    QVERIFY(!w.BtnSave->isEnabled());
    QVERIFY(!w.BtnPlay->isEnabled());
    QVERIFY(!w.RadioGroupSize->isEnabled());
  }

  void removeCheckedWithAllTickedEmptiesTheListAndDisablesTheOutput() {
    TWindowFixture fx;
    auto& w = WithFrames(fx, 3);
    QVERIFY(w.BtnPlay->isEnabled());
    // The one scripted answer is used up by the first question. The second trigger has none left
    // and is expected to go through as a yes.
    fx.prompts.YesNoAnswers = {false};
    w.PM_RemoveChecked->trigger();
    QCOMPARE(w.FrameStrip->Count(), 3);  // No keeps everything
    w.PM_RemoveChecked->trigger();
    QCOMPARE(fx.prompts.YesNoCalls, 2);
    QCOMPARE(w.FrameStrip->Count(), 0);
    // The element type is spelled out because the controls have different pointer types, from
    // which a plain braced list could not deduce one.
    for (QWidget* c : std::initializer_list<QWidget*>{w.BtnPlay, w.BtnSave, w.LabelBtnSave, w.SpinEditWidth,
                                                      w.SpinEditHeight, w.SpinEditDelayTime, w.CheckBoxLockS,
                                                      w.RadioGroupSize, w.CheckBoxRemveAC, w.LabelOption})
      QVERIFY2(!c->isEnabled(), qPrintable(c->objectName()));
    QVERIFY(w.PreviewView->Shown().isNull());
  }

  void removeUncheckedKeepsTheTickedInOrder() {
    TWindowFixture fx;
    auto& w = WithFrames(fx, 4);
    // Setting Checked directly bypasses the mouse handling, so PopupMenu2Popup is called by hand
    // to bring the menu items' enabled state up to date.
    w.Frames()[0].Checked = false;
    w.Frames()[2].Checked = false;
    w.PopupMenu2Popup();
    QVERIFY(w.PM_RemoveUnchecked2->isEnabled());
    w.PM_RemoveUnchecked2->trigger();
    QCOMPARE(Captions(w), QStringList({"f1.bmp", "f3.bmp"}));
    // Only f1 and f3 remain, both ticked, so there is nothing unticked left to remove.
    w.PopupMenu2Popup();
    QVERIFY(!w.PM_RemoveUnchecked2->isEnabled());
    QVERIFY(w.PM_RemoveChecked2->isEnabled());
  }

  void droppingFourthAndSecondOnFirstPutsThemFirstInSelectionOrder() {
    TWindowFixture fx;
    auto& w = WithFrames(fx, 5);
    auto* s = w.FrameStrip;
    // One unticked frame makes it visible whether tick states travel with their thumbnails.
    w.Frames()[3].Checked = false;
    Click(View(w), ThumbCentre(*s, 3), Qt::ControlModifier);
    Click(View(w), ThumbCentre(*s, 1), Qt::ControlModifier);
    // The selection keeps click order rather than list order, and the drop below depends on that.
    QCOMPARE(s->SelectedIndexes(), std::vector<int>({3, 1}));
    // Press on a selected thumbnail, move past the threshold, release over the first.
    const QPoint from = ThumbCentre(*s, 1), to = ThumbCentre(*s, 0);
    SendMouse(View(w), QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    // As in Qt's own move events, no button is named as the cause while the left one is reported
    // as held. Five pixels are enough to start the drag.
    SendMouse(View(w), QEvent::MouseMove, from + QPoint(5, 0), Qt::NoButton, Qt::LeftButton);
    QVERIFY(s->Dragging());
    SendMouse(View(w), QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    SendMouse(View(w), QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    QVERIFY(!s->Dragging());
    // The selected {3, 1} go in front of f0 in that order, and f0, f2 and f4 keep their relative
    // order.
    QCOMPARE(Captions(w), QStringList({"f3.bmp", "f1.bmp", "f0.bmp", "f2.bmp", "f4.bmp"}));
    QVERIFY(!w.IsChecked(0));  // the tick state moved with its thumbnail
    QVERIFY(w.IsChecked(1));
    // The preview follows: the first ticked frame is now f1.
    QVERIFY(w.PreviewCache().FileName.endsWith("f1.bmp"));
  }

  void dropOnASelectedThumbnailIsRefused() {
    TWindowFixture fx;
    auto& w = WithFrames(fx, 3);
    auto* s = w.FrameStrip;
    Click(View(w), ThumbCentre(*s, 0));
    const QPoint from = ThumbCentre(*s, 0);
    SendMouse(View(w), QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    // Ten pixels start a drag but stay over f0, so the drop target is the dragged thumbnail
    // itself.
    SendMouse(View(w), QEvent::MouseMove, from + QPoint(10, 0), Qt::NoButton, Qt::LeftButton);
    SendMouse(View(w), QEvent::MouseButtonRelease, from + QPoint(10, 0), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(Captions(w), QStringList({"f0.bmp", "f1.bmp", "f2.bmp"}));
    // Dropped past the last thumbnail it goes to the end.
    const QPoint end(s->CellLeft(3) + 10, 40);
    SendMouse(View(w), QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    SendMouse(View(w), QEvent::MouseMove, end, Qt::NoButton, Qt::LeftButton);
    SendMouse(View(w), QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton);
    QCOMPARE(Captions(w), QStringList({"f1.bmp", "f2.bmp", "f0.bmp"}));
  }

  void pressOnTheTickBoxStartsNoDrag() {
    TWindowFixture fx;
    auto& w = WithFrames(fx, 3);
    auto* s = w.FrameStrip;
    // Three pixels in and six up from the bottom is inside the tick box. The 30 pixel move that
    // follows would start a drag from elsewhere on the thumbnail.
    const QPoint box(s->CellLeft(0) + 3, s->CellTop() + s->ThumbHeight() - 6);
    SendMouse(View(w), QEvent::MouseButtonPress, box, Qt::LeftButton, Qt::LeftButton);
    SendMouse(View(w), QEvent::MouseMove, box + QPoint(30, 0), Qt::NoButton, Qt::LeftButton);
    QVERIFY(!s->Dragging());
    SendMouse(View(w), QEvent::MouseButtonRelease, box + QPoint(30, 0), Qt::LeftButton, Qt::NoButton);
    QVERIFY(!w.IsChecked(0));
  }

  void dragNearTheLeftEdgeScrollsOneThumbnailPerTick() {
    TWindowFixture fx;
    auto& w = WithFrames(fx, 12);
    auto* s = w.FrameStrip;
    s->SetScrollPos(300);
    QCOMPARE(s->ScrollPos(), 300);
    Click(View(w), ThumbCentre(*s, 5));
    const QPoint from = ThumbCentre(*s, 5);
    SendMouse(View(w), QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    SendMouse(View(w), QEvent::MouseMove, QPoint(10, 60), Qt::NoButton, Qt::LeftButton);
    QVERIFY(w.TimerScr->isActive());
    QCOMPARE(w.TimerScr->interval(), 200);
    QCOMPARE(w.ScrollDir(), 1);
    // The handler is called directly, so the test need not wait out the 200 ms interval. Each call
    // moves by 120: 300 to 180, then 60, then 0, where a full step would have given -60.
    w.TimerScrTimer();
    QCOMPARE(s->ScrollPos(), 180);
    w.TimerScrTimer();
    w.TimerScrTimer();
    QCOMPARE(s->ScrollPos(), 0);  // stops at the start
    // Near the right edge the direction turns; in the middle the timer stops.
    SendMouse(View(w), QEvent::MouseMove, QPoint(s->viewport()->width() - 5, 60), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(w.ScrollDir(), -1);
    w.TimerScrTimer();
    QCOMPARE(s->ScrollPos(), 120);
    SendMouse(View(w), QEvent::MouseMove, QPoint(300, 60), Qt::NoButton, Qt::LeftButton);
    QVERIFY(!w.TimerScr->isActive());
    SendMouse(View(w), QEvent::MouseButtonRelease, QPoint(300, 60), Qt::LeftButton, Qt::NoButton);
    QVERIFY(!w.TimerScr->isActive());
  }

  void rightPressSetsTheMenuStates() {
    TWindowFixture fx;
    auto& w = WithFrames(fx, 3);
    auto* s = w.FrameStrip;
    // Empty space right of the last thumbnail.
    Click(View(w), QPoint(s->CellLeft(3) + 40, 50), Qt::NoModifier, Qt::RightButton);
    QVERIFY(!w.PM_Properties->isEnabled());
    QVERIFY(!w.PM_GetSize->isEnabled());
    // The tag carries the index of the thumbnail under the press, with -1 for none. Further down
    // it is 2.
    QCOMPARE(w.PM_GetSize->Tag(), -1);
    QVERIFY(!w.PM_CheckAll->isEnabled());  // everything is ticked
    QVERIFY(w.PM_UncheckAll->isEnabled());
    QVERIFY(!w.PM_CheckSel->isEnabled());  // nothing selected
    QVERIFY(!w.PM_UncheckSel->isEnabled());
    QVERIFY(!w.PM_RemoveUnchecked->isEnabled());
    QVERIFY(w.PM_RemoveAll->isEnabled());
    QCOMPARE(s->SelectedIndex(), -1);  // the press is withheld from the strip

    // A left click has to make the selection, since the right press does not reach the strip.
    Click(View(w), ThumbCentre(*s, 2));
    Click(View(w), ThumbCentre(*s, 2), Qt::NoModifier, Qt::RightButton);
    QVERIFY(w.PM_Properties->isEnabled());
    QVERIFY(w.PM_GetSize->isEnabled());
    QCOMPARE(w.PM_Properties->Tag(), 2);
    QVERIFY(w.PM_UncheckSel->isEnabled());
    QString shownFile;
    int shownIndex = -1;
    // The lambda replaces the properties dialog and captures locals by reference, so it must not
    // be called after this test returns.
    w.ShowProperties = [&](const QString& file, int index) {
      shownFile = file;
      shownIndex = index;
    };
    w.PM_Properties->trigger();
    QCOMPARE(shownFile, fx.File("f2.bmp"));
    // This is not the strip position, which is 2, but fits the first image of a single-image file.
    QCOMPARE(shownIndex, 0);
    w.PM_UncheckSel->trigger();
    QVERIFY(!w.IsChecked(2));
    QVERIFY(w.IsChecked(0));
  }

  void hintShowsTheFullPathOfTheThumbnailUnderTheMouse() {
    TWindowFixture fx;
    auto& w = WithFrames(fx, 2);
    SendMouse(View(w), QEvent::MouseMove, ThumbCentre(*w.FrameStrip, 1), Qt::NoButton, Qt::NoButton);
    QCOMPARE(w.FrameStrip->Hint(), fx.File("f1.bmp"));
    SendMouse(View(w), QEvent::MouseMove, QPoint(w.FrameStrip->CellLeft(2) + 50, 50), Qt::NoButton, Qt::NoButton);
    QCOMPARE(w.FrameStrip->Hint(), QString());
  }

  void thumbnailsLoadWhileAddingAndUnreadableOnesAreDroppedAndNamed() {
    TWindowFixture fx;
    auto& w = fx.Open();
    w.show();
    const QString good = fx.File("good.bmp"), bad = fx.File("bad.bmp");
    WriteBmp(good, 200, 100, qRgb(255, 0, 0));
    {
      // The inner scope closes the file, so its bytes are on disk before it is added.
      QFile f(bad);
      QVERIFY(f.open(QIODevice::WriteOnly));
      // The text begins with the BMP signature "BM", but what follows is no valid header.
      f.write(QByteArray("BM this is not a picture at all", 31));
    }
    fx.AddInOrder({good, bad});
    // Loaded (five at a time) before adding ends: the unreadable one is gone and named.
    QCOMPARE(w.FrameStrip->Loader()->MaxThreadCount(), 5);
    QCOMPARE(w.FrameStrip->Count(), 1);
    QCOMPARE(fx.prompts.Errors.size(), 1);
    QVERIFY(fx.prompts.Errors[0].contains(bad));
    // The reader's reason follows the name.
    QVERIFY2(fx.prompts.Errors[0].contains(bad + QStringLiteral(" (")), qPrintable(fx.prompts.Errors[0]));
    QCOMPARE(Captions(w)[0], QStringLiteral("good.bmp"));
    const QImage thumb = w.FrameStrip->PictureOf(0);
    QVERIFY(!thumb.isNull());
    // The source is 200 x 100, so it must have been scaled down. Its single colour lets the centre
    // pixel be compared exactly.
    QVERIFY(thumb.width() <= 120 && thumb.height() <= 120);
    QCOMPARE(QColor(thumb.pixel(thumb.width() / 2, thumb.height() / 2)), QColor(255, 0, 0));
    QCOMPARE(w.FrameStrip->PendingLazyCount(), 0);
  }
};

// Supplies main() with an application object and runs the private slots. The moc include is needed
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(StripTest)
#include "strip.moc"
