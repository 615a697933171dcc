// The output options: Lock scale, the Tag guard, Remove alpha channel
// re-applying the lock, and Get Size and Delay time.
#include <QTest>

#include "fixtures.h"

using namespace vantrel;
using namespace vantrel::guitest;

class OptionsTest : public QObject {
  Q_OBJECT

  // A window with one ticked frame, so that the options are enabled.
  static TFrmVantrel& WithFrame(TWindowFixture& fx) {
    auto& w = fx.Open();
    WriteBmp(fx.File("one.bmp"), 50, 40, qRgb(9, 9, 9));
    fx.AddInOrder({fx.File("one.bmp")});
    return w;
  }

 private slots:
  void lockScaleKeepsTheRatio() {
    TWindowFixture fx;
    auto& w = WithFrame(fx);
    w.SpinEditWidth->SetValue(200);
    w.SpinEditHeight->SetValue(100);
    w.CheckBoxLockS->click();
    QCOMPARE(w.ScaleRatio(), 2.0);
    w.SpinEditWidth->SetText("150");
    QCOMPARE(w.SpinEditHeight->Value(), 75);
    w.SpinEditHeight->SetText("41");
    QCOMPARE(w.SpinEditWidth->Value(), 82);
    // Unticking keeps the ratio but stops applying it.
    w.CheckBoxLockS->click();
    w.SpinEditWidth->SetText("300");
    QCOMPARE(w.SpinEditHeight->Value(), 41);
    QCOMPARE(w.ScaleRatio(), 2.0);
  }

  void lockedSideRoundsHalfToEvenAndStaysInRange() {
    TWindowFixture fx;
    auto& w = WithFrame(fx);
    w.SpinEditWidth->SetValue(100);
    w.SpinEditHeight->SetValue(40);  // ratio 2.5
    w.CheckBoxLockS->click();
    w.SpinEditWidth->SetText("5");  // 5 / 2.5 = 2
    QCOMPARE(w.SpinEditHeight->Value(), 2);
    w.SpinEditHeight->SetText("1");  // 2.5 -> 2 (half to even)
    QCOMPARE(w.SpinEditWidth->Value(), 2);
    w.SpinEditHeight->SetText("1999");  // 4997.5 -> limited to 2000
    QCOMPARE(w.SpinEditWidth->Value(), 2000);
    // A side typed as 0 while the lock is ticked gives no division by zero.
    w.CheckBoxLockS->click();
    w.SpinEditHeight->SetText("0");
    w.CheckBoxLockS->click();
    QCOMPARE(w.ScaleRatio(), 2000.0);
  }

  void guardedEditIgnoresItsChangeAndRemoveAlphaReappliesTheLock() {
    TWindowFixture fx;
    auto& w = WithFrame(fx);
    w.SpinEditWidth->SetValue(200);
    w.SpinEditHeight->SetValue(100);
    w.CheckBoxLockS->click();
    w.SpinEditWidth->SetTag(-1);
    w.SpinEditWidth->SetText("120");  // written by the program: no lock rule
    w.SpinEditWidth->SetTag(0);
    QCOMPARE(w.SpinEditHeight->Value(), 100);
    w.CheckBoxRemveAC->click();  // runs the width change with the check box as sender
    QCOMPARE(w.SpinEditHeight->Value(), 60);
  }

  void getSizeAndDelayCopiesTheSourceSizeAndGifDelay() {
    TWindowFixture fx;
    auto& w = fx.Open();
    const QString gif = fx.File("d7.gif");
    WriteGif(gif, 37, 23, 3, 7);
    const QString bmp = fx.File("still.bmp");
    WriteBmp(bmp, 64, 48, qRgb(1, 2, 3));
    fx.AddInOrder({gif, bmp});
    w.SpinEditDelayTime->SetValue(500);

    // Asked first; No changes nothing.
    fx.prompts.YesNoAnswers = {false};
    w.PM_GetSize->SetTag(1);
    w.PM_GetSizeClick();
    QCOMPARE(w.SpinEditWidth->Value(), 200);
    QCOMPARE(fx.prompts.YesNoCalls, 1);

    w.PM_GetSize->SetTag(1);
    w.PM_GetSizeClick();
    QCOMPARE(w.SpinEditWidth->Value(), 37);
    QCOMPARE(w.SpinEditHeight->Value(), 23);
    QCOMPARE(w.SpinEditDelayTime->Value(), 70);

    // A still file gives its size and leaves the delay.
    w.GetSizeAndDelay(3);
    QCOMPARE(w.SpinEditWidth->Value(), 64);
    QCOMPARE(w.SpinEditHeight->Value(), 48);
    QCOMPARE(w.SpinEditDelayTime->Value(), 70);

    // With the lock ticked the new ratio is taken.
    w.CheckBoxLockS->click();
    w.GetSizeAndDelay(0);
    QCOMPARE(w.ScaleRatio(), 37.0 / 23.0);
    // The preview was prepared at the new size.
    QCOMPARE(w.PreviewView->Shown().size(), QSize(37, 23));
  }

  void getSizeOnAnUnreadableSourceChangesNothing() {
    TWindowFixture fx;
    auto& w = fx.Open();
    const QString bmp = fx.File("x.bmp");
    WriteBmp(bmp, 64, 48, qRgb(1, 2, 3));
    fx.AddInOrder({bmp});
    QFile::remove(bmp);
    w.GetSizeAndDelay(0);
    w.GetSizeAndDelay(-1);
    QCOMPARE(w.SpinEditWidth->Value(), 200);
    QCOMPARE(w.SpinEditHeight->Value(), 150);  // as the frame's shape gave it when added
  }
};

QTEST_MAIN(OptionsTest)
#include "options.moc"
