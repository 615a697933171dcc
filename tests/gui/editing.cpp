// Editing the list as a user does: a click previews a frame, Delete / Ctrl+A / Ctrl+Z / Ctrl+O /
// Ctrl+S, tooltips in the chosen language, and closing with frames in the list.
#include <QTest>

#include "fixtures.h"

using namespace vantrel;
using namespace vantrel::guitest;

namespace {

// The starting list for the tests here; the frames are addressed by index, so 0 is a.bmp and 3 is
// d.bmp.
const QStringList kFourFrames{"a.bmp", "b.bmp", "c.bmp", "d.bmp"};

}  // namespace

class EditingTest : public QObject {
  Q_OBJECT

 private slots:
  void clickingAThumbnailPreviewsIt() {
    TWindowFixture fx;
    auto& w = fx.OpenWithFrames(kFourFrames);
    QVERIFY(w.PreviewCache().FileName.endsWith("a.bmp"));
    ClickThumb(w, 2);
    QVERIFY(w.PreviewCache().FileName.endsWith("c.bmp"));
    QCOMPARE(w.FrameStrip->SelectedIndex(), 2);
    // Unticking the clicked frame leaves the preview on it; removing it goes back to the first.
    w.Frames()[2].Checked = false;
    w.RefreshPreview(true);
    QVERIFY(w.PreviewCache().FileName.endsWith("c.bmp"));
    // No answer is queued, and the prompts object then says Yes. Other tests here rely on this
    // too.
    QTest::keyClick(&w, Qt::Key_Delete);
    QVERIFY(w.PreviewCache().FileName.endsWith("a.bmp"));
  }

  void deleteRemovesTheSelectionAfterAsking() {
    TWindowFixture fx;
    auto& w = fx.OpenWithFrames(kFourFrames);
    ClickThumb(w, 1);
    // Holding Ctrl adds d to the selection that already holds b.
    ClickThumb(w, 3, Qt::ControlModifier);
    // A single No: it refuses the first Delete, and the second one meets an empty queue and goes
    // through. The refusal leaves the selection alone, so the second key press removes the same
    // two frames.
    fx.prompts.YesNoAnswers = {false};
    QTest::keyClick(&w, Qt::Key_Delete);
    QCOMPARE(fx.prompts.LastQuestion, app::lang::Msg("MS_Msg_10"));
    QCOMPARE(w.FrameStrip->Count(), 4);
    QTest::keyClick(&w, Qt::Key_Delete);
    QCOMPARE(Captions(w), QStringList({"a.bmp", "c.bmp"}));
    QCOMPARE(fx.prompts.YesNoCalls, 2);
    // Nothing selected: nothing asked.
    w.FrameStrip->ClearSelection();
    QTest::keyClick(&w, Qt::Key_Delete);
    QCOMPARE(fx.prompts.YesNoCalls, 2);
  }

  void ctrlAThenDeleteEmptiesTheList() {
    TWindowFixture fx;
    auto& w = fx.OpenWithFrames(kFourFrames);
    QTest::keyClick(&w, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(w.FrameStrip->SelectionCount(), 4);
    QTest::keyClick(&w, Qt::Key_Delete);
    QCOMPARE(w.FrameStrip->Count(), 0);
    QVERIFY(!w.BtnSave->isEnabled());
  }

  // Each Ctrl+Z takes back one change of the list, with the ticks and picture of every frame.
  void ctrlZUndoesRemovesAndReorders() {
    TWindowFixture fx;
    auto& w = fx.OpenWithFrames(kFourFrames);
    // The tick is taken off so that one frame can be told apart; it has to stay off through the
    // move, the removal and all the undoing.
    w.Frames()[0].Checked = false;
    ClickThumb(w, 2);
    QTest::keyClick(&w, Qt::Key_Delete);  // c
    // a dragged to the end
    QWidget* view = w.FrameStrip->viewport();
    // With c gone three thumbnails are left, so index 3 is the place after the last one. Both
    // points are taken before the drag begins.
    const QPoint from = ThumbCentre(*w.FrameStrip, 0), to = ThumbCentre(*w.FrameStrip, 3);
    SendMouse(view, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    // A short move comes before the long one, as in a drag by hand. Moves name no button as their
    // cause but report the left one as held.
    SendMouse(view, QEvent::MouseMove, from + QPoint(5, 0), Qt::NoButton, Qt::LeftButton);
    SendMouse(view, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    SendMouse(view, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    QCOMPARE(Captions(w), QStringList({"b.bmp", "d.bmp", "a.bmp"}));
    fx.prompts.YesNoAnswers = {true};
    w.PM_RemoveUnchecked->trigger();      // a (unticked)
    QCOMPARE(Captions(w), QStringList({"b.bmp", "d.bmp"}));

    // Undo runs backwards through three changes: the removal of a, then the drag, then the removal
    // of c. After each step the list must match the state before that change.
    QTest::keyClick(&w, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(Captions(w), QStringList({"b.bmp", "d.bmp", "a.bmp"}));
    QVERIFY(!w.IsChecked(2));
    QTest::keyClick(&w, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(Captions(w), QStringList({"a.bmp", "b.bmp", "d.bmp"}));
    QTest::keyClick(&w, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(Captions(w), QStringList({"a.bmp", "b.bmp", "c.bmp", "d.bmp"}));
    QVERIFY(!w.IsChecked(0) && w.IsChecked(2));
    // A restored frame either has its picture or is marked Lazy; both are accepted.
    QVERIFY(!w.FrameStrip->PictureOf(2).isNull() || w.Frames()[2].Lazy);
    // Three changes were undone and nothing is left, so the frames put in at the start are not
    // undo steps.
    QCOMPARE(w.UndoDepth(), 0);
    QTest::keyClick(&w, Qt::Key_Z, Qt::ControlModifier);  // nothing left to undo
    QCOMPARE(w.FrameStrip->Count(), 4);
  }

  void ctrlOAddsAndCtrlSSaves() {
    TWindowFixture fx;
    auto& w = fx.OpenWithFrames(kFourFrames);
    QTest::keyClick(&w, Qt::Key_O, Qt::ControlModifier);
    // One call came from filling the list and the second from the key.
    QCOMPARE(fx.prompts.OpenCalls, 2);
    fx.prompts.SaveAnswer = fx.File("keys.gif");
    QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
    // Saving goes on after the key press has returned, so the file is looked for once the window
    // is idle.
    WaitIdle(w);
    QVERIFY(QFile::exists(fx.File("keys.gif")));
  }

  void everyButtonHasATooltipInTheChosenLanguage() {
    TWindowFixture fx;
    auto& w = fx.Open();
    for (int language : {1, 3, 6}) {
      w.ApplyLanguage(language);
      // The casts give the differing button and label types one common type, which a braced list
      // in a loop needs.
      for (QWidget* b : {static_cast<QWidget*>(w.BtnAddImages), static_cast<QWidget*>(w.BtnDelImages),
                         static_cast<QWidget*>(w.BtnPlay), static_cast<QWidget*>(w.BtnSave),
                         static_cast<QWidget*>(w.BtnSysMinSize), static_cast<QWidget*>(w.BtnSysClose),
                         static_cast<QWidget*>(w.BtnCancelSave), static_cast<QWidget*>(w.LabelLanguage)})
        QVERIFY2(!b->toolTip().isEmpty(), qPrintable(b->objectName()));
    }
    w.ApplyLanguage(1);
    const QString english = w.BtnAddImages->toolTip();
    w.ApplyLanguage(3);
    // Text in both languages is not enough; it also has to differ between them.
    QVERIFY(w.BtnAddImages->toolTip() != english);
  }

  void closingWithFramesAsksFirst() {
    TWindowFixture fx;
    auto& w = fx.OpenWithFrames(kFourFrames);
    fx.prompts.YesNoAnswers = {false};
    // Saying No makes the window refuse the close event, and close() then returns false.
    QVERIFY(!w.close());
    QCOMPARE(fx.prompts.LastQuestion, app::lang::Msg("MS_Msg_11"));
    QVERIFY(w.isVisible());
    QVERIFY(w.close());  // Yes
    QCOMPARE(fx.prompts.YesNoCalls, 2);

    // A fixture of its own, so the question counter starts at zero and the list is empty.
    TWindowFixture empty;
    auto& e = empty.Open();
    e.show();
    QVERIFY(e.close());
    QCOMPARE(empty.prompts.YesNoCalls, 0);
  }
};

QTEST_MAIN(EditingTest)
#include "editing.moc"
