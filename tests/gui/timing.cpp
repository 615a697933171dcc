// Timing in the window: "Set delay…" from the thumbnails' context menu, the delay shown under
// each thumbnail, "Delay time" for frames without a delay of their own, "Speed…", "Reverse" and
// "Ping-pong" for the ticked frames, undo of these, the delays written by Save as, and the
// "Frames per second" choice for videos.
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include "fixtures.h"
#include "imaging/core/detect.h"

using namespace vantrel;
using namespace vantrel::guitest;

class TimingTest : public QObject {
  Q_OBJECT

  static std::vector<int> GifDelays(const QString& path) {
    std::vector<int> out;
    const auto file = app::ToPath(path);
    for (int k = 0; k < FileFrameCount(file); ++k) {
      TIEBitmap bitmap;
      TImageIO io(&bitmap);
      io.Params().SetFrameIndex(k);
      io.LoadGifFile(file);
      out.push_back(io.Params().GifDelay * 10);
    }
    return out;
  }

 private slots:
  void theDelayStaysReadableOverAPictureThatFillsItsCell() {
    TWindowFixture fx;
    auto& w = fx.Open();
    app::TThumbStrip& strip = *w.FrameStrip;
    // The shape of the picture area of a cell (above the name), so that the picture fills it.
    const QString full = fx.File("full.bmp");
    WriteBmp(full, 4 * strip.ThumbWidth(), 4 * (strip.ThumbHeight() - 20), qRgb(0, 255, 0));
    fx.Add({full});
    w.show();
    QTRY_VERIFY(strip.Count() == 1 && !strip.PictureOf(0).isNull());
    const QImage shot = strip.viewport()->grab().toImage();
    const int left = strip.CellLeft(0) - strip.ScrollPos(), top = strip.CellTop();
    // The picture reaches the top of the cell, where the delay is drawn.
    QCOMPARE(QColor(shot.pixel(left + strip.ThumbWidth() / 2, top + 2)), QColor(0, 255, 0));
    int notPicture = 0;
    for (int y = top + 2; y < top + 14; ++y)
      for (int x = left + strip.ThumbWidth() - 40; x < left + strip.ThumbWidth() - 4; ++x)
        notPicture += QColor(shot.pixel(x, y)) != QColor(0, 255, 0);
    QVERIFY2(notPicture > 100, qPrintable(QString::number(notPicture)));
  }

  void setDelayFromTheContextMenuIsShownSavedAndUndone() {
    TWindowFixture fx;
    auto& w = fx.OpenWithFrames({"a.bmp", "b.bmp", "c.bmp"});
    w.SpinEditDelayTime->SetValue(200);
    Click(w.FrameStrip->viewport(), ThumbCentre(*w.FrameStrip, 0));
    Click(w.FrameStrip->viewport(), ThumbCentre(*w.FrameStrip, 2), Qt::ControlModifier);
    ClickThumb(w, 2, Qt::NoModifier, Qt::RightButton);
    QVERIFY(w.PM_SetDelay->isEnabled());
    fx.prompts.NumberAnswers = {500};
    w.PM_SetDelay->trigger();
    QCOMPARE(fx.prompts.LastNumberQuestion, app::lang::Msg("MS_Msg_14"));
    QCOMPARE(fx.prompts.LastNumberOffered, 200.0);
    QCOMPARE(w.DelayOf(0), 500);
    QCOMPARE(w.DelayOf(1), 200);
    QCOMPARE(w.DelayOf(2), 500);
    QCOMPARE(w.DelayCaption(0), app::lang::Msg("MS_Msg_16").arg(500));

    // "Delay time" reaches only the frame without a delay of its own.
    w.SpinEditDelayTime->SetValue(300);
    QCOMPARE(w.DelayOf(1), 300);
    QCOMPARE(w.DelayOf(0), 500);

    fx.prompts.SaveAnswer = fx.File("delays.gif");
    w.BtnSaveClick();
    WaitIdle(w);
    QCOMPARE(GifDelays(fx.File("delays.gif")), std::vector<int>({500, 300, 500}));

    QTest::keyClick(&w, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(w.DelayOf(0), 300);
  }

  void speedScalesTheTickedFramesDelays() {
    TWindowFixture fx;
    auto& w = fx.OpenWithFrames({"a.bmp", "b.bmp", "c.bmp"});
    w.SpinEditDelayTime->SetValue(300);
    w.Frames()[2].Checked = false;
    ClickThumb(w, 0, Qt::NoModifier, Qt::RightButton);
    QVERIFY(w.PM_Speed->isEnabled());
    fx.prompts.NumberAnswers = {2};
    w.PM_Speed->trigger();
    QCOMPARE(w.DelayOf(0), 150);
    QCOMPARE(w.DelayOf(1), 150);
    QCOMPARE(w.DelayOf(2), 300);  // not ticked
    fx.prompts.NumberAnswers.clear();  // cancelled: nothing changes
    w.PM_Speed->trigger();
    QCOMPARE(w.DelayOf(0), 150);
  }

  void reverseAndPingPongReorderTheTickedFrames() {
    TWindowFixture fx;
    auto& w = fx.OpenWithFrames({"a.bmp", "b.bmp", "c.bmp", "d.bmp", "e.bmp"});
    w.Frames()[1].Checked = false;
    ClickThumb(w, 0, Qt::NoModifier, Qt::RightButton);
    w.PM_Reverse->trigger();
    QCOMPARE(Captions(w), QStringList({"e.bmp", "b.bmp", "d.bmp", "c.bmp", "a.bmp"}));
    QVERIFY(!w.IsChecked(1));
    w.PM_PingPong->trigger();
    QCOMPARE(Captions(w), QStringList({"e.bmp", "b.bmp", "d.bmp", "c.bmp", "a.bmp", "c.bmp", "d.bmp"}));
    QCOMPARE(w.CountChecked(), 6);
    QTest::keyClick(&w, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(&w, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(Captions(w), QStringList({"a.bmp", "b.bmp", "c.bmp", "d.bmp", "e.bmp"}));
    // Too few ticked frames: the commands are off.
    for (int i = 0; i < 5; ++i) w.Frames()[i].Checked = i == 0;
    ClickThumb(w, 0, Qt::NoModifier, Qt::RightButton);
    QVERIFY(!w.PM_Reverse->isEnabled());
    QVERIFY(!w.PM_PingPong->isEnabled());
  }

  // A 2 s video at 30 frames per second: offered at 15, taken at 10 -> 20 frames of 100 ms.
  void videosAreTakenAtTheChosenRate() {
    const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    if (ffmpeg.isEmpty()) QSKIP("ffmpeg is not installed");
    TWindowFixture fx;
    auto& w = fx.Open();
    const QString video = fx.File("clip.mp4");
    QProcess p;
    p.start(ffmpeg, {"-v", "error", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=30:duration=2", "-pix_fmt",
                     "yuv420p", "-y", video});
    QVERIFY(p.waitForFinished(60000) && p.exitCode() == 0);
    fx.prompts.FpsAnswers = {10};
    fx.prompts.AddModeAnswers = {app::kAddModeAppend};
    fx.Add({video});
    QCOMPARE(fx.prompts.LastRate.OwnFps, 30);
    QCOMPARE(fx.prompts.LastRate.Fps, 15);
    QCOMPARE(w.FrameStrip->Count(), 20);
    for (int i = 0; i < w.FrameStrip->Count(); ++i) QCOMPARE(w.DelayOf(i), 100);
  }
};

QTEST_MAIN(TimingTest)
#include "timing.moc"
