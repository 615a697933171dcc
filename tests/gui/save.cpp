// Save as: the written GIF, the progress, the messages for no ticked frame, frames that could
// not be used and a file that cannot be written, the commands locked while it runs, its Cancel
// button, the report of what was written and the estimate beside the button.
#include <QTest>
#include <QTimer>

#include "app/size_estimate.h"
#include "fixtures.h"
#include "imaging/core/detect.h"
#include "imaging/frames/export.h"

using namespace vantrel;
using namespace vantrel::guitest;

// Drives the main window through saves and judges them by the files, messages and controls left
// behind. A window case writes its pictures into the fixture's folder, adds them to the list, puts
// the save dialog's answer into fx.prompts, calls BtnSaveClick and lets WaitIdle finish before
// reading results. The answer has to be set, and any BusyChanged handler connected, before the
// click. GIFs are read back through ReadGif or Bytes, and two cases also call ExportGif directly
// and demand identical bytes. Each case builds its own TWindowFixture, so files, prompts and
// window are not shared between cases.
class SaveTest : public QObject {
  Q_OBJECT

  static QStringList Frames(TWindowFixture& fx, int n) {
    // Frame i is 60 + 10 * i wide with its own colour, so no two sizes match: s0.bmp is 60 x 40,
    // s2.bmp is 80 x 40. The returned paths keep list order, so files[1] is the second row.
    QStringList files;
    for (int i = 0; i < n; ++i) {
      files << fx.File(QStringLiteral("s%1.bmp").arg(i));
      WriteBmp(files.last(), 60 + 10 * i, 40, qRgb(50 * i, 255 - 50 * i, 90));
    }
    fx.AddInOrder(files);
    return files;
  }

  struct GifFacts {
    int frames = 0, screenW = 0, screenH = 0, delay = 0, width = 0, height = 0;
  };
  // The frame count comes from the whole file, while width and height are those of the one frame
  // asked for. The frame index is zero-based and has to be set before LoadGifFile, which reads it
  // from Params.
  static GifFacts ReadGif(const QString& path, int frame = 0) {
    GifFacts g;
    const auto file = app::ToPath(path);
    g.frames = FileFrameCount(file);
    TIEBitmap bitmap;
    TImageIO io(&bitmap);
    io.Params().SetFrameIndex(frame);
    io.LoadGifFile(file);
    g.screenW = io.Params().GifScreenWidth;
    g.screenH = io.Params().GifScreenHeight;
    g.delay = io.Params().GifDelay;
    g.width = bitmap.Width();
    g.height = bitmap.Height();
    return g;
  }

  // A file that cannot be opened gives an empty array, so two missing files would compare equal.
  // Callers need a separate check that something was written.
  static QByteArray Bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

 private slots:
  void paletteChoicesReachTheFile() {
    // A picture of many colours, so that the palette has to be chosen.
    TWindowFixture fx;
    auto& w = fx.Open();
    QImage picture(200, 100, QImage::Format_RGB888);
    // Red is x and blue is 2 * y, so all 20000 pixels have different colours, far more than the
    // 256 a GIF palette can hold.
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 200; ++x) picture.setPixel(x, y, qRgb(x, (x * y) & 255, 2 * y));
    const QString source = fx.File("many.png");
    QVERIFY(picture.save(source));
    fx.AddInOrder({source});
    w.RefreshPreview(true);
    struct Case {
      bool dither, classic;
      TDither expectedDither;
      TQuality expectedQuality;
    };
    // All four combinations of the two boxes: dither alone selects Floyd-Steinberg, classic alone
    // selects the quality, and neither may influence the other.
    const Case cases[] = {{false, false, TDither::None, TQuality::Best},
                          {true, false, TDither::FloydSteinberg, TQuality::Best},
                          {false, true, TDither::None, TQuality::Classic},
                          {true, true, TDither::FloydSteinberg, TQuality::Classic}};
    QSet<QByteArray> files;
    for (const Case& c : cases) {
      w.CheckBoxDither->setChecked(c.dither);
      w.CheckBoxClassic->setChecked(c.classic);
      fx.prompts.SaveAnswer = fx.File("window.gif");
      w.BtnSaveClick();
      WaitIdle(w);
      QVERIFY(fx.prompts.Errors.isEmpty());
      TExportOptions options;
      // The direct export takes its options from the window, so equal bytes alone would not show
      // that a box had any effect. The two comparisons that follow tie the options to the boxes.
      options.Output = w.CurrentOutput();
      QCOMPARE(options.Output.Dither, c.expectedDither);
      QCOMPARE(options.Output.Quality, c.expectedQuality);
      QVERIFY(ExportGif(app::ToPath(fx.File("direct.gif")), {{app::ToPath(source), 0}}, options).Written);
      const QByteArray saved = Bytes(fx.File("window.gif"));
      QVERIFY(!saved.isEmpty());
      QCOMPARE(saved, Bytes(fx.File("direct.gif")));
      // The set merges equal contents, so a choice that made no difference would leave fewer than
      // four entries after the loop.
      files.insert(saved);
    }
    QCOMPARE(files.size(), 4);  // each choice changes the file
  }

  // Two frames that differ in a small square: with "Make the file smaller" the second stores
  // only that square; unticked, both are whole, as the export writes them with Optimise off.
  void makeTheFileSmallerReachesTheExport() {
    TWindowFixture fx;
    auto& w = fx.Open();
    QImage picture(120, 80, QImage::Format_RGB888);
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 120; ++x) picture.setPixel(x, y, qRgb(2 * x, (x * y) & 255, 3 * y));
    const QString first = fx.File("first.png"), second = fx.File("second.png");
    QVERIFY(picture.save(first));
    // Turns a 10 x 10 square white. The red channel of the pattern never exceeds 2 * 119 = 238, so
    // all 100 pixels really change and nothing outside them does.
    for (int y = 30; y < 40; ++y)
      for (int x = 50; x < 60; ++x) picture.setPixel(x, y, qRgb(255, 255, 255));
    QVERIFY(picture.save(second));
    fx.AddInOrder({first, second});
    w.RefreshPreview(true);
    QVERIFY(w.CheckBoxOptimise->isChecked());
    QMap<bool, qint64> sizes;
    // The box starts ticked, so running false first makes the first pass a real change and the
    // second pass a change back.
    for (const bool smaller : {false, true}) {
      w.CheckBoxOptimise->setChecked(smaller);
      QCOMPARE(w.CurrentOutput().Optimise, smaller);
      fx.prompts.SaveAnswer = fx.File("window.gif");
      w.BtnSaveClick();
      WaitIdle(w);
      QVERIFY(fx.prompts.Errors.isEmpty());
      TExportOptions options;
      options.Output = w.CurrentOutput();
      QVERIFY(ExportGif(app::ToPath(fx.File("direct.gif")), {{app::ToPath(first), 0}, {app::ToPath(second), 0}}, options)
                  .Written);
      const QByteArray saved = Bytes(fx.File("window.gif"));
      QCOMPARE(saved, Bytes(fx.File("direct.gif")));
      // Both frames must be present in either mode, otherwise a dropped frame could pass for the
      // smaller file.
      QCOMPARE(ReadGif(fx.File("window.gif"), 1).frames, 2);
      sizes[smaller] = saved.size();
    }
    QVERIFY2(sizes[true] < sizes[false], qPrintable(QStringLiteral("%1 >= %2").arg(sizes[true]).arg(sizes[false])));
  }

  void tickedFramesAreWrittenInListOrder() {
    TWindowFixture fx;
    auto& w = fx.Open();
    Frames(fx, 5);
    w.SpinEditHeight->SetValue(100);  // the first frame's shape gave 200 x 133
    w.Frames()[1].Checked = false;
    w.Frames()[3].Checked = false;
    w.RefreshPreview(true);
    fx.prompts.SaveAnswer = fx.File("out.gif");
    w.BtnSaveClick();
    WaitIdle(w);
    QVERIFY(fx.prompts.Errors.isEmpty());
    // Unticking rows 1 and 3 leaves rows 0, 2 and 4, so index 2 is the last written frame. Its
    // 100-wide source must fill the full 200 x 100 output.
    const GifFacts g = ReadGif(fx.File("out.gif"), 2);
    QCOMPARE(g.frames, 3);
    QCOMPARE(g.screenW, 200);
    QCOMPARE(g.screenH, 100);
    QCOMPARE(g.width, 200);
    QCOMPARE(g.height, 100);
    // GIF stores delays in hundredths of a second, so the window's default of 200 milliseconds
    // arrives as 20.
    QCOMPARE(ReadGif(fx.File("out.gif"), 0).delay, 20);
    // Every thumbnail counts; only the ticked ones advance the bar.
    QCOMPARE(w.RzProgressBar1->TotalParts(), 5);
    QCOMPARE(w.RzProgressBar1->PartsComplete(), 3);
    // The bar ends at 3 of 5 parts, so a full bar is no sign of completion; the hidden panel and
    // the idle state are.
    QVERIFY(w.PanelState->isHidden());
    QCOMPARE(w.Busy(), TFrmVantrel::TBusy::None);
    QVERIFY(w.BtnSave->isEnabled());
  }

  void noTickedFrameIsReportedAndNothingIsAsked() {
    TWindowFixture fx;
    auto& w = fx.Open();
    Frames(fx, 1);
    w.Frames()[0].Checked = false;
    // An answer is ready although none should be requested: if the dialog were consulted anyway,
    // none.gif would appear and the last check would fail.
    fx.prompts.SaveAnswer = fx.File("none.gif");
    w.BtnSaveClick();
    WaitIdle(w);
    QCOMPARE(fx.prompts.Infos.size(), 1);
    QCOMPARE(fx.prompts.Infos[0], app::lang::Msg("MS_Msg_2"));
    QVERIFY(!QFile::exists(fx.File("none.gif")));
  }

  void cancelledSaveDialogWritesNothing() {
    TWindowFixture fx;
    auto& w = fx.Open();
    Frames(fx, 2);
    // An empty answer stands for a cancelled dialog, which is neither an error nor a reason to
    // stay busy.
    fx.prompts.SaveAnswer.clear();
    w.BtnSaveClick();
    WaitIdle(w);
    QVERIFY(fx.prompts.Errors.isEmpty());
    QCOMPARE(w.Busy(), TFrmVantrel::TBusy::None);
  }

  void framesThatCannotBeUsedAreListedAndTheRestWritten() {
    TWindowFixture fx;
    auto& w = fx.Open();
    const QStringList files = Frames(fx, 3);
    // The file goes after it was listed, so the row is still ticked and the gap only shows when
    // the export needs the picture.
    QFile::remove(files[1]);
    fx.prompts.SaveAnswer = fx.File("gap.gif");
    w.BtnSaveClick();
    WaitIdle(w);
    QCOMPARE(ReadGif(fx.File("gap.gif")).frames, 2);
    QCOMPARE(fx.prompts.Errors.size(), 1);
    // The number is the one-based list position, so files[1] is reported as 2. One message covers
    // the whole save, and frames that worked are not named in it.
    QVERIFY2(fx.prompts.Errors[0].contains("2: s1.bmp"), qPrintable(fx.prompts.Errors[0]));
    QVERIFY(!fx.prompts.Errors[0].contains("s0.bmp"));
  }

  void aFileThatCannotBeWrittenIsReported() {
    TWindowFixture fx;
    auto& w = fx.Open();
    Frames(fx, 2);
    // The parent folders do not exist, so the output cannot be created. The message has to name
    // the full path, and the save button must work again afterwards.
    fx.prompts.SaveAnswer = fx.File("no/such/folder/out.gif");
    w.BtnSaveClick();
    WaitIdle(w);
    QCOMPARE(fx.prompts.Errors.size(), 1);
    QVERIFY(fx.prompts.Errors[0].contains(fx.prompts.SaveAnswer));
    QVERIFY(w.BtnSave->isEnabled());
  }

  void listCommandsAreLockedWhileSaving() {
    TWindowFixture fx;
    auto& w = fx.Open();
    Frames(fx, 3);
    bool checked = false;
    // The signal also fires on the way back to idle, hence the early return. A failed QVERIFY in
    // here leaves only the lambda, but still marks the test as failed.
    connect(&w, &TFrmVantrel::BusyChanged, this, [&] {
      if (w.Busy() != TFrmVantrel::TBusy::Saving) return;
      checked = true;
      QVERIFY(!w.BtnAddImages->isEnabled());
      QVERIFY(!w.BtnDelImages->isEnabled());
      QVERIFY(!w.BtnPlay->isEnabled());
      QVERIFY(!w.BtnSave->isEnabled());
      w.PopupMenu2Popup();
      QVERIFY(!w.PM_RemoveAll2->isEnabled());
      // Disabled buttons are not enough, since the commands can be reached without them. Calling
      // them directly must neither open a file dialog nor empty the list.
      const int opens = fx.prompts.OpenCalls;
      w.AddImageFiles(-1);
      QCOMPARE(fx.prompts.OpenCalls, opens);
      w.PM_RemoveAll->trigger();
      QCOMPARE(w.FrameStrip->Count(), 3);
    });
    fx.prompts.SaveAnswer = fx.File("busy.gif");
    w.BtnSaveClick();
    WaitIdle(w);
    // Without this the test would pass even if the saving state were never announced and none of
    // the checks above had run.
    QVERIFY(checked);
    QCOMPARE(ReadGif(fx.File("busy.gif")).frames, 3);
    QVERIFY(w.BtnAddImages->isEnabled());
  }

  // Cancel on the progress panel stops the export: the file that was there stays as it was.
  void cancelOnTheProgressPanelLeavesTheOldFile() {
    TWindowFixture fx;
    auto& w = fx.Open();
    QStringList files;
    // Twenty-four pictures of 400 x 300, each enlarged to 800 x 600, give the export enough work
    // for the click to arrive while it is still running.
    for (int i = 0; i < 24; ++i) {
      files << fx.File(QStringLiteral("big%1.bmp").arg(i));
      WriteBmp(files.last(), 400, 300, qRgb(10 * i, 90, 250 - 10 * i), qRgb(5 * i, 200, 40));
    }
    fx.Add(files);
    w.SpinEditWidth->SetValue(800);
    w.SpinEditHeight->SetValue(600);
    const QString out = fx.File("keep.gif");
    QFile old(out);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old contents");
    old.close();
    bool shown = false;
    connect(&w, &TFrmVantrel::BusyChanged, this, [&] {
      if (w.Busy() != TFrmVantrel::TBusy::Saving) return;
      // The zero timer postpones the click until control is back in the event loop, after the
      // BusyChanged handlers have returned. Visibility is noted before the click because
      // cancelling hides the button.
      QTimer::singleShot(0, w.BtnCancelSave, [&w, &shown] {
        shown = w.BtnCancelSave->isVisible();
        QTest::mouseClick(w.BtnCancelSave, Qt::LeftButton);
      });
    });
    // Children of a window that was never shown report isVisible() as false, so the check on the
    // button needs this.
    w.show();
    fx.prompts.SaveAnswer = out;
    w.BtnSaveClick();
    WaitIdle(w);
    QVERIFY(shown);
    QVERIFY(!w.BtnCancelSave->isVisible());
    QVERIFY(fx.prompts.Errors.isEmpty());
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old contents"));
    // The pattern also matches names with something after .gif, so a partly written file left
    // beside the old one would be found.
    QCOMPARE(QDir(fx.dir.path()).entryList({"*.gif*"}, QDir::Files), QStringList({"keep.gif"}));
    QVERIFY(w.LabelStatus->Caption().isEmpty());
  }

  void quickRequestsForAnEstimateEndWithTheLastOnesAnswer() {
    // Only the fixture's folder is used here; no window is opened and the estimator is driven
    // directly.
    TWindowFixture fx;
    std::vector<TExportFrame> frames;
    for (int i = 0; i < 3; ++i) {
      const QString file = fx.File(QStringLiteral("f%1.bmp").arg(i));
      WriteBmp(file, 300, 200, qRgb(40 * i, 90, 200 - 40 * i), qRgb(200, 40 * i, 30));
      frames.push_back({app::ToPath(file), 0});
    }
    TOutputOptions output;
    output.Width = 150;
    output.Height = 100;
    // Callbacks may run on another thread, so the results are atomic. They are declared outside
    // the inner block because they must outlive the estimator.
    std::atomic<bool> lastAnswered{false};
    std::atomic<int64_t> bytes{0};
    {
      app::TSizeEstimate estimate;
      // Each request cancels the ones before without waiting for them.
      for (int k = 0; k < 20; ++k)
        estimate.Start(frames, output, [&, k](std::optional<int64_t> b) {
          // Answers from replaced requests are ignored. k is captured by value, so each callback
          // keeps its own number.
          if (k != 19) return;
          // The size is stored before the flag, so whoever sees the flag also sees the size. A
          // missing estimate becomes -1 and fails the final check.
          bytes = b.value_or(-1);
          lastAnswered = true;
        });
      QTRY_VERIFY(lastAnswered.load());
    }  // ends with every thread joined
    QVERIFY(bytes.load() > 0);
  }

  void savingReportsSizeAndFramesAndTheButtonShowsAnEstimate() {
    TWindowFixture fx;
    auto& w = fx.Open();
    Frames(fx, 3);
    // The estimate arrives some time after the frames are added, so the caption is polled instead
    // of being read once.
    QTRY_VERIFY(!w.LabelEstimate->Caption().isEmpty());
    const QString estimate = w.LabelEstimate->Caption();
    // Only the text before the first placeholder is compared, which leaves the number free and
    // follows the current language.
    QVERIFY(estimate.startsWith(app::lang::Msg("MS_Msg_13").section('%', 0, 0)));
    w.Frames()[1].Checked = false;
    w.RefreshPreview(true);
    QTRY_VERIFY(w.LabelEstimate->Caption() != estimate);  // two frames now
    fx.prompts.SaveAnswer = fx.File("report.gif");
    w.BtnSaveClick();
    WaitIdle(w);
    const QString status = w.LabelStatus->Caption();
    QVERIFY2(status.contains("report.gif") && status.contains(": 2 "), qPrintable(status));
    const qint64 size = QFileInfo(fx.File("report.gif")).size();
    // The size is expected with one decimal in 1024-based units, so 1536 bytes count as 1.5 of the
    // next unit.
    QVERIFY(status.contains(QLocale(QLocale::English).formattedDataSize(size, 1, QLocale::DataSizeTraditionalFormat)));
    for (int i = 0; i < 3; ++i) w.Frames()[i].Checked = false;
    w.RefreshPreview(true);
    // Checked without polling: with nothing ticked, RefreshPreview itself has to clear the
    // estimate before it returns.
    QVERIFY(w.LabelEstimate->Caption().isEmpty());
  }
};

QTEST_MAIN(SaveTest)
#include "save.moc"
