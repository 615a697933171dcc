// The preview and its cache, and playback: layout, delays, the locked controls and the veil.
#include <QTest>

#include "fixtures.h"

using namespace vantrel;
using namespace vantrel::guitest;

// Each test builds its own TWindowFixture, so no window state passes from one to the next. All but
// the layout test start from ThreeFrames, then work the widgets or the frame records and read the
// result back from PreviewView, PreviewCache, PreviewLoadCount or PlayStrip. The two functions
// ending in _data feed rows to the test of the same name, which runs once per row.
class PreviewTest : public QObject {
  Q_OBJECT

  static QStringList ThreeFrames(TWindowFixture& fx) {
    QStringList files;
    // One solid colour per file lets a single pixel tell which frame is on show.
    const QRgb colours[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
    for (int i = 0; i < 3; ++i) {
      files << fx.File(QStringLiteral("p%1.bmp").arg(i));
      WriteBmp(files.last(), 400, 300, colours[i]);
    }
    fx.AddInOrder(files);
    // The first frame gave the output its shape (200 x 150); these tests want a wider one.
    fx.window->SpinEditHeight->SetValue(100);
    return files;
  }

 private slots:
  void previewShowsTheFirstTickedFramePrepared() {
    TWindowFixture fx;
    auto& w = fx.Open();
    ThreeFrames(fx);
    QCOMPARE(w.PreviewView->Shown().size(), QSize(200, 100));  // Stretch at 200 x 100
    // Checked is written straight into the frame records here, so the test has to call
    // RefreshPreview itself before it looks at the view.
    w.Frames()[0].Checked = false;
    w.Frames()[1].Checked = false;
    w.RefreshPreview(true);
    QVERIFY(w.PreviewCache().FileName.endsWith("p2.bmp"));
    QCOMPARE(QColor(w.PreviewView->Shown().pixel(100, 50)), QColor(0, 0, 255));
    // Unticking the last one empties the preview and disables the output.
    w.Frames()[2].Checked = false;
    w.RefreshPreview(true);
    QVERIFY(w.PreviewView->Shown().isNull());
    QVERIFY(w.PreviewCache().FileName.isEmpty());
    QVERIFY(!w.BtnPlay->isEnabled());
    QVERIFY(!w.BtnSave->isEnabled());
  }

  void changingOnlyTheOptionsDoesNotReadTheFileAgain() {
    TWindowFixture fx;
    auto& w = fx.Open();
    const QStringList files = ThreeFrames(fx);
    // Taken after the frames are in, so later comparisons count only the loads that the option
    // changes cause.
    const int loads = w.PreviewLoadCount();
    w.RadioGroupSize->SetItemIndex(1);  // Fit: 400 x 300 into 200 x 100 -> 133 x 100 centred
    QCOMPARE(w.PreviewLoadCount(), loads);
    QCOMPARE(w.PreviewView->Shown().size(), QSize(200, 100));
    // The scale is 100 / 300, so the 133 wide picture leaves about 33 columns free on each side,
    // and x = 5 lies in that border.
    QCOMPARE(qAlpha(w.PreviewView->Shown().pixel(5, 50)), 0);  // transparent border
    w.RadioGroupSize->SetItemIndex(2);  // Cut
    w.SpinEditWidth->SetValue(120);
    QCOMPARE(w.PreviewLoadCount(), loads);
    QCOMPARE(w.PreviewView->Shown().size(), QSize(120, 100));
    QCOMPARE(QColor(w.PreviewView->Shown().pixel(5, 50)), QColor(255, 0, 0));
    // Back to Fit with alpha removed, then alpha kept again: both from the picture as loaded.
    w.RadioGroupSize->SetItemIndex(1);
    w.CheckBoxRemveAC->setChecked(true);
    // At 120 x 100 Fit scales by 0.3 to 120 x 90, which leaves 5 rows above and below; (2, 2) is
    // in the upper border, opaque only while alpha is removed.
    QCOMPARE(qAlpha(w.PreviewView->Shown().pixel(2, 2)), 255);
    w.CheckBoxRemveAC->setChecked(false);
    QCOMPARE(qAlpha(w.PreviewView->Shown().pixel(2, 2)), 0);
    QCOMPARE(w.PreviewLoadCount(), loads);
    // Switching the preview off and on again reads the frame again.
    w.CheckBoxShowPrev->setChecked(false);
    QVERIFY(w.PreviewView->Shown().isNull());
    w.CheckBoxShowPrev->setChecked(true);
    QCOMPARE(w.PreviewLoadCount(), loads + 1);
  }

  void unreadableFrameShowsNothing() {
    TWindowFixture fx;
    auto& w = fx.Open();
    const QStringList files = ThreeFrames(fx);
    // The file goes after it was added, and unticking frame 0 makes it the first ticked one. The
    // view must then be empty, neither keeping the old picture nor moving on to frame 2.
    QFile::remove(files[1]);
    w.Frames()[0].Checked = false;
    w.RefreshPreview(true);
    QVERIFY(w.PreviewView->Shown().isNull());
  }

  // The panel is 411 x 202. Each side is limited to the panel and the rest is halved with the
  // fraction dropped: 200 wide gives (411 - 200) / 2 = 105, and 100 high gives (202 - 100) / 2 =
  // 51.
  void playbackViewIsCentredAtTheOutputSize_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("wider than the panel") << 600 << 100 << QRect(0, 51, 411, 100);
    QTest::newRow("smaller") << 200 << 100 << QRect(105, 51, 200, 100);
    QTest::newRow("higher than the panel") << 100 << 300 << QRect(155, 0, 100, 202);
    QTest::newRow("panel size") << 411 << 202 << QRect(0, 0, 411, 202);
  }
  void playbackViewIsCentredAtTheOutputSize() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QRect, geometry);
    TWindowFixture fx;
    auto& w = fx.Open();
    w.SpinEditWidth->SetValue(width);
    w.SpinEditHeight->SetValue(height);
    w.LayoutPlayView();
    QCOMPARE(w.PlayStrip->geometry(), geometry);
    // A thumbnail is one pixel smaller than the strip in both directions.
    QCOMPARE(w.PlayStrip->ThumbWidth(), geometry.width() - 1);
    QCOMPARE(w.PlayStrip->ThumbHeight(), geometry.height() - 1);
  }

  // The stored delay is the entered one divided by 1.2 without its fraction: 150 gives 125 and
  // 1000 gives 833. For 10 the strip stores 8 but plays at 10, so stored and effective delay are
  // checked apart.
  void playCyclesTheTickedFramesAtTheDelayOverOnePointTwo_data() {
    QTest::addColumn<int>("delay");
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("played");
    QTest::newRow("150 ms") << 150 << 125 << 125;
    QTest::newRow("10 ms") << 10 << 8 << 10;
    QTest::newRow("1000 ms") << 1000 << 833 << 833;
  }
  void playCyclesTheTickedFramesAtTheDelayOverOnePointTwo() {
    QFETCH(int, delay);
    QFETCH(int, stored);
    QFETCH(int, played);
    TWindowFixture fx;
    auto& w = fx.Open();
    w.show();
    ThreeFrames(fx);
    w.Frames()[1].Checked = false;
    w.RefreshPreview(true);
    w.SpinEditDelayTime->SetValue(delay);
    w.BtnPlay->click();
    WaitUntilPlaying(w);
    QVERIFY(w.Playing());
    QCOMPARE(w.PlayStrip->Count(), 2);  // the unticked frame is left out
    QCOMPARE(w.PlayStrip->Delay(0), stored);
    QCOMPARE(w.PlayStrip->EffectiveDelay(1), played);
    QCOMPARE(w.PlayStrip->TimerInterval(), played);
    QVERIFY(w.PlayStrip->Loop());
    // Strip positions count ticked frames only, so position 1 is the blue p2.bmp.
    QCOMPARE(QColor(w.PlayStrip->Frame(1).pixel(10, 10)), QColor(0, 0, 255));
    w.BtnPlay->click();
    QVERIFY(!w.Playing());
  }

  void playingLocksTheControlsAndVeilsTheStrip() {
    TWindowFixture fx;
    auto& w = fx.Open();
    // isVisible() is true only when the parents are shown as well, so the visibility checks below
    // need a shown window.
    w.show();
    ThreeFrames(fx);
    // Kept before the click, because the caption changes to the stop text and has to come back
    // afterwards.
    const QString playCaption = w.BtnPlay->Caption();
    w.BtnPlay->click();
    WaitUntilPlaying(w);
    QVERIFY(w.ImageDis->isVisible());
    QCOMPARE(w.ImageDis->geometry(), QRect(11, 120, 760, 151));
    QVERIFY(w.PlayStrip->isVisible());
    QVERIFY(!w.PreviewView->isVisible());
    QVERIFY(w.BtnPlay->isEnabled());
    for (QWidget* c : std::initializer_list<QWidget*>{w.BtnAddImages, w.BtnDelImages, w.CheckBoxShowPrev,
                                                      w.SpinEditWidth, w.RadioGroupSize, w.BtnSave, w.FrameStrip})
      QVERIFY2(!c->isEnabled(), qPrintable(c->objectName()));
    QCOMPARE(w.BtnPlay->Caption(), app::lang::Msg("MS_Btn_Stop"));
    // A second long operation cannot start meanwhile.
    fx.prompts.SaveAnswer = fx.File("out.gif");
    // The handler is called directly because a click on a disabled button does nothing. The file
    // name answer is ready, so a missing file means that the save was refused, not that no name
    // was given.
    w.BtnSaveClick();
    QVERIFY(!QFile::exists(fx.File("out.gif")));
    w.BtnPlay->click();
    QVERIFY(!w.ImageDis->isVisible());
    QVERIFY(w.PreviewView->isVisible());
    QVERIFY(w.BtnAddImages->isEnabled());
    QVERIFY(w.FrameStrip->isEnabled());
    QCOMPARE(w.BtnPlay->Caption(), playCaption);
  }
};

QTEST_MAIN(PreviewTest)
#include "preview.moc"
