// Adding frames: the order of the chosen files, expansion of multi-frame files, the add-mode
// question (append, insert, replace), the cancel paths, unreadable files, files dropped from a
// file manager, and the add-mode dialog itself.
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include "app/add_image_dialog.h"
#include "fixtures.h"

using namespace vantrel;
using namespace vantrel::guitest;

// Counts how often a widget is shown.
class TShowWatch : public QObject {
 public:
  int shown = 0;
  // Returning false lets the event travel on to the watched widget, so counting does not change
  // how it behaves.
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Show) ++shown;
    return false;
  }
};

// Each test drives a window from its own TWindowFixture. The fixture's prompts object stands in
// for the dialogs: answers are queued before the action, and its counters and Last... fields tell
// afterwards what was asked.
class AddingTest : public QObject {
  Q_OBJECT

  static QStringList MakeBmps(TWindowFixture& fx, const QStringList& names) {
    // Writes one 30 x 20 picture per name and returns the full paths in the order of the names,
    // which the tests then expect to find in the list.
    QStringList out;
    for (const QString& n : names) {
      WriteBmp(fx.File(n), 30, 20, qRgb(10, 120, 200));
      out << fx.File(n);
    }
    return out;
  }

 private slots:
  void chosenFilesKeepTheDialogsOrder() {
    TWindowFixture fx;
    auto& w = fx.Open();
    const QStringList files = MakeBmps(fx, {"a.bmp", "b.bmp", "c.bmp"});
    fx.Add(files);
    QCOMPARE(fx.prompts.AddModeCalls, 0);  // an empty list asks nothing
    QCOMPARE(Captions(w), QStringList({"a.bmp", "b.bmp", "c.bmp"}));
    for (int i = 0; i < 3; ++i) {
      QVERIFY(w.IsChecked(i));
      // A still picture has a single image, so its index within the file is 0 whatever its place
      // in the list.
      QCOMPARE(w.SourceIndexOf(i), 0);
      QCOMPARE(w.SourceFileOf(i), fx.File(Captions(w)[i]));
    }
    QCOMPARE(w.CurPath(), fx.dir.path());
    // The dialog offered the 22 filter entries, the image files first.
    QCOMPARE(fx.prompts.LastFilters.size(), 22);
    QVERIFY(fx.prompts.LastFilters[0].Description.startsWith("Image files (*.tif;*.tiff;"));
    QCOMPARE(fx.prompts.LastFilters[1].Description, QStringLiteral("All files (*.*)"));
    QCOMPARE(fx.prompts.LastFilters[21].Description, QStringLiteral("Windows Media Video (*.wmv)"));
    QVERIFY(w.BtnPlay->isEnabled());
    QVERIFY(w.PreviewCache().FileName.endsWith("a.bmp"));
  }

  void multiFrameFileGivesOneTickedFramePerImage() {
    TWindowFixture fx;
    auto& w = fx.Open();
    const QString gif = fx.File("anim.gif");
    WriteGif(gif, 24, 16, 4, 5);
    const QStringList stills = MakeBmps(fx, {"s.bmp"});
    // The still goes first, so the four GIF frames land at list positions 1 to 4 while their
    // indexes within the file run from 0 to 3.
    fx.AddInOrder({stills[0], gif});
    QCOMPARE(w.FrameStrip->Count(), 5);
    for (int k = 0; k < 4; ++k) {
      QCOMPARE(Captions(w)[1 + k], QStringLiteral("anim.gif"));
      QCOMPARE(w.SourceIndexOf(1 + k), k);
      QVERIFY(w.IsChecked(1 + k));
      QVERIFY(!w.FrameStrip->PictureOf(1 + k).isNull());  // made while expanding
    }
  }

  void insertAtThirdPositionPutsNewFramesThirdAndFourth() {
    TWindowFixture fx;
    auto& w = fx.Open();
    fx.AddInOrder(MakeBmps(fx, {"1.bmp", "2.bmp", "3.bmp", "4.bmp"}));
    const QStringList more = MakeBmps(fx, {"x.bmp", "y.bmp"});
    // Filling the list may have counted too; from zero, the counter covers just the insertion
    // below.
    fx.prompts.AddModeCalls = 0;
    // The dialog's strip numbers from 1: "3" is index 2.
    fx.Add(more, 2);
    QCOMPARE(fx.prompts.AddModeCalls, 1);
    QCOMPARE(Captions(w), QStringList({"1.bmp", "2.bmp", "x.bmp", "y.bmp", "3.bmp", "4.bmp"}));
    // Two frames went in at index 2, so the frame that was there moved to 2 + 2 = 4 and the
    // selection moved with it.
    QCOMPARE(w.FrameStrip->SelectedIndex(), 4);  // the former third frame stays the insertion point
  }

  void appendAndReplace() {
    TWindowFixture fx;
    auto& w = fx.Open();
    fx.AddInOrder(MakeBmps(fx, {"1.bmp", "2.bmp"}));
    fx.Add(MakeBmps(fx, {"3.bmp"}), app::kAddModeAppend);
    QCOMPARE(Captions(w), QStringList({"1.bmp", "2.bmp", "3.bmp"}));
    fx.Add(MakeBmps(fx, {"r.bmp"}), app::kAddModeReplace);
    QCOMPARE(Captions(w), QStringList({"r.bmp"}));
    QVERIFY(w.IsChecked(0));  // a new frame comes ticked
  }

  void cancelPathsLeaveTheListAndFolder() {
    TWindowFixture fx;
    auto& w = fx.Open();
    fx.AddInOrder(MakeBmps(fx, {"1.bmp", "2.bmp"}));
    const QString folder = w.CurPath();
    QDir().mkpath(fx.File("other"));
    WriteBmp(fx.File("other/n.bmp"), 10, 10, qRgb(0, 0, 0));

    // Replace chosen but the open dialog cancelled: the add-mode question never comes.
    fx.prompts.AddModeCalls = 0;
    // An empty list of files is how a cancelled open dialog is played.
    fx.prompts.OpenAnswers.push_back({});
    // This answer is not used up, since the question never comes. It is cleared before the second
    // half, where it would otherwise wait in front of the cancelling answer.
    fx.prompts.AddModeAnswers.push_back(app::kAddModeReplace);
    w.AddImageFiles(-1);
    QCOMPARE(fx.prompts.AddModeCalls, 0);
    QCOMPARE(w.FrameStrip->Count(), 2);

    // Files chosen, the add-mode dialog cancelled.
    fx.prompts.AddModeAnswers.clear();
    fx.prompts.OpenAnswers.push_back({fx.File("other/n.bmp")});
    fx.prompts.AddModeAnswers.push_back(app::kAddModeCancelled);
    w.AddImageFiles(-1);
    QCOMPARE(fx.prompts.AddModeCalls, 1);
    QCOMPARE(Captions(w), QStringList({"1.bmp", "2.bmp"}));
    // The chosen file lies in "other", so this would fail if the folder were taken over before the
    // add-mode question was answered.
    QCOMPARE(w.CurPath(), folder);
    QCOMPARE(fx.prompts.LastFolder, folder);  // the dialog opened in the folder used last
  }

  void unreadableFileIsNamedAndTheOthersAreStillAdded() {
    TWindowFixture fx;
    auto& w = fx.Open();
    const QStringList good = MakeBmps(fx, {"a.bmp", "c.bmp"});
    const QString broken = fx.File("b.gif");
    {
      // The inner block closes the file, which writes out the buffered bytes before the window
      // tries to read it.
      QFile f(broken);
      QVERIFY(f.open(QIODevice::WriteOnly));
      // The length has to be given: the header contains zero bytes, and without it the write would
      // stop at the first one, after 7 of the 13 bytes.
      f.write("GIF89a\x10\x00\x10\x00\x00\x00\x00", 13);  // a header and nothing after it
    }
    const QString missing = fx.File("gone.bmp");
    fx.Add({good[0], broken, missing, good[1]});
    QCOMPARE(Captions(w), QStringList({"a.bmp", "c.bmp"}));
    // Two of the four files could not be added, yet there is one message, for the file that exists
    // but cannot be read.
    QCOMPARE(fx.prompts.Errors.size(), 1);
    QVERIFY(fx.prompts.Errors[0].contains(broken));
    QVERIFY(!fx.prompts.Errors[0].contains("gone.bmp"));  // files that no longer exist are skipped quietly
    QVERIFY(!w.PanelState->isVisible());
    QCOMPARE(w.Busy(), TFrmVantrel::TBusy::None);
  }

  void addingDisablesListCommandsWhileItRuns() {
    TWindowFixture fx;
    auto& w = fx.Open();
    w.show();
    const QString gif = fx.File("long.gif");
    WriteGif(gif, 64, 48, 30, 4);
    bool sawBusy = false, stripDisabled = false, addDisabled = false, removeDisabled = false;
    // The controls are disabled just while adding runs, and Add returns when that is over. The
    // states are therefore noted from inside the signal and checked afterwards; a failing QVERIFY
    // in the lambda would leave the lambda but not the test.
    connect(&w, &TFrmVantrel::BusyChanged, this, [&] {
      if (w.Busy() != TFrmVantrel::TBusy::Adding) return;
      sawBusy = true;
      stripDisabled = !w.FrameStrip->isEnabled();
      addDisabled = !w.BtnAddImages->isEnabled();
      removeDisabled = !w.BtnDelImages->isEnabled();
    });
    // The panel is hidden again by the time Add returns, so the filter has to be in place
    // beforehand to catch it being shown.
    TShowWatch watch;
    w.PanelState->installEventFilter(&watch);
    fx.Add({gif});
    QVERIFY(sawBusy && stripDisabled && addDisabled && removeDisabled);
    QVERIFY(watch.shown > 0);
    QVERIFY(w.PanelState->isHidden());
    QCOMPARE(w.FrameStrip->Count(), 30);
    QVERIFY(w.BtnAddImages->isEnabled());
    QVERIFY(w.FrameStrip->isEnabled());
  }

  void filesDroppedFromAFileManagerAreAddedInTheirOrder() {
    TWindowFixture fx;
    auto& w = fx.Open();
    w.show();
    fx.AddInOrder(MakeBmps(fx, {"1.bmp"}));
    fx.prompts.AddModeCalls = 0;
    const QStringList dropped = MakeBmps(fx, {"d1.bmp", "d2.bmp"});
    // The list already holds a frame, so the drop will raise the add-mode question and needs an
    // answer waiting.
    fx.prompts.AddModeAnswers.push_back(app::kAddModeAppend);
    // Both events below keep a pointer to this object, not a copy, so it has to outlive them.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(dropped[0]), QUrl::fromLocalFile(dropped[1])});
    QWidget* view = w.FrameStrip->viewport();
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &drop);
    // The frames may arrive after the drop event has returned, so the check keeps the event loop
    // running until the count is 3 or the time is up.
    QTRY_COMPARE(w.FrameStrip->Count(), 3);
    QCOMPARE(fx.prompts.AddModeCalls, 1);
    QCOMPARE(Captions(w), QStringList({"1.bmp", "d1.bmp", "d2.bmp"}));
  }

  void addModeDialogReturnsTheChoice() {
    TWindowFixture fx;
    auto& w = fx.Open();
    fx.AddInOrder(MakeBmps(fx, {"1.bmp", "2.bmp", "3.bmp"}));
    w.FrameStrip->SelectOnly(1);

    app::TFrmAddImage dialog(*w.FrameStrip, w.AppDirectory(), &w);
    QCOMPARE(dialog.size(), QSize(452, 286));
    QVERIFY(dialog.RzRadioButton1->isChecked());
    QVERIFY(!dialog.RzPanel1->isVisibleTo(&dialog));
    QCOMPARE(dialog.FrameStrip->Count(), 0);  // filled only when "Insert at ..." is chosen
    dialog.RzRadioButton2->click();
    QVERIFY(dialog.RzPanel1->isVisibleTo(&dialog));
    QCOMPARE(dialog.FrameStrip->Count(), 3);
    QCOMPARE(dialog.FrameStrip->Tag(), 1);
    QCOMPARE(dialog.FrameStrip->TextOf(2), QStringLiteral("3"));
    QCOMPARE(dialog.FrameStrip->SelectedIndex(), 1);  // the main strip's selection
    dialog.FrameStrip->SelectOnly(2);
    dialog.accept();
    // For an insertion the mode is the index selected in the dialog's own strip, here 2, which
    // puts new frames before the third one. The main strip still has index 1 selected.
    QCOMPARE(dialog.AddMode(), 2);

    app::TFrmAddImage other(*w.FrameStrip, w.AppDirectory(), &w);
    other.RzRadioButton3->click();
    QVERIFY(!other.RzPanel1->isVisibleTo(&other));
    other.accept();
    QCOMPARE(other.AddMode(), app::kAddModeReplace);

    app::TFrmAddImage append(*w.FrameStrip, w.AppDirectory(), &w);
    // Accepted untouched: the first radio button is checked from the start, and it means append.
    append.accept();
    QCOMPARE(append.AddMode(), app::kAddModeAppend);

    app::TFrmAddImage closed(*w.FrameStrip, w.AppDirectory(), &w);
    closed.RzRadioButton2->click();
    // Closing outweighs the radio buttons: although "insert" was chosen, the result is the
    // cancelled value and not an index.
    closed.BtnSysClose->click();
    QCOMPARE(closed.AddMode(), app::kAddModeCancelled);
  }
};

QTEST_MAIN(AddingTest)
#include "adding.moc"
