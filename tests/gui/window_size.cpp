// The window's size: the strip and preview grow with it, buttons and options keep to their
// corners, the skinned background is drawn for the new size, a double click on the title strip
// maximises, the place is remembered in Options.ini, and the first frames added to an empty list
// give the output their shape. With VANTREL_SNAPSHOT_DIR set, pictures of the window at two sizes
// are saved there.
#include <QTest>

#include "fixtures.h"

using namespace vantrel;
using namespace vantrel::guitest;

class WindowSizeTest : public QObject {
  Q_OBJECT

  static void Snapshot(TFrmVantrel& w, const char* name) {
    const QString dir = qEnvironmentVariable("VANTREL_SNAPSHOT_DIR");
    if (dir.isEmpty()) return;
    QTRY_VERIFY(!w.LabelEstimate->Caption().isEmpty());
    QVERIFY(w.grab().save(dir + QLatin1Char('/') + QString::fromLatin1(name)));
  }
  static void AddPictures(TWindowFixture& fx) {
    QStringList files;
    for (int i = 0; i < 9; ++i) {
      files << fx.File(QStringLiteral("f%1.bmp").arg(i));
      WriteBmp(files.last(), 160, 90, qRgb(25 * i, 120, 230 - 20 * i), qRgb(240, 30 * i, 60) & 0xFFFFFF);
    }
    fx.Add(files);
  }

 private slots:
  void controlsFollowTheWindowsSize() {
    TWindowFixture fx;
    auto& w = fx.Open();
    AddPictures(fx);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.resize(TFrmVantrel::kDesignWidth, TFrmVantrel::kDesignHeight);
    Snapshot(w, "window-design-size.png");
    const QRect strip = w.FrameStrip->geometry(), preview = w.PanelBk->geometry();
    const QPoint close = w.BtnSysClose->pos(), save = w.BtnSave->pos(), width = w.SpinEditWidth->pos();
    const QPoint play = w.BtnPlay->pos(), add = w.BtnAddImages->pos();

    w.resize(TFrmVantrel::kDesignWidth + 300, TFrmVantrel::kDesignHeight + 200);
    QCOMPARE(w.FrameStrip->width(), strip.width() + 300);
    QCOMPARE(w.FrameStrip->height(), strip.height());
    QCOMPARE(w.PanelBk->size(), preview.size() + QSize(300, 200));
    QCOMPARE(w.PreviewView->size(), w.PanelBk->size());
    QCOMPARE(w.BtnSysClose->pos(), close + QPoint(300, 0));
    QCOMPARE(w.BtnAddImages->pos(), add + QPoint(300, 0));
    QCOMPARE(w.BtnSave->pos(), save + QPoint(300, 200));
    QCOMPARE(w.SpinEditWidth->pos(), width + QPoint(300, 200));
    QCOMPARE(w.BtnPlay->pos(), play);
    QCOMPARE(w.ImageBk->size(), w.size());
    // The picture under the controls is drawn for the new size (its right edge included).
    const QImage shot = w.grab().toImage();
    QCOMPARE(shot.size(), w.size() * shot.devicePixelRatio());
    Snapshot(w, "window-large.png");

    // A language applied at the larger size keeps the controls where the size puts them.
    w.ApplyLanguage(3);
    QCOMPARE(w.BtnSave->pos(), save + QPoint(300, 200));
    w.ApplyLanguage(1);
  }

  void doubleClickOnTheTitleMaximisesAndTheSizeIsRemembered() {
    TWindowFixture fx;
    {
      auto& w = fx.Open();
      w.show();
      QVERIFY(QTest::qWaitForWindowExposed(&w));
      QTest::mouseDClick(w.LabelMove, Qt::LeftButton, Qt::NoModifier, QPoint(300, 40));
      QTRY_VERIFY(w.isMaximized());
      QTest::mouseDClick(w.LabelMove, Qt::LeftButton, Qt::NoModifier, QPoint(300, 40));
      QTRY_VERIFY(!w.isMaximized());
      w.resize(700, 450);
      w.move(20, 30);
      fx.Close();
    }
    const app::TIniFile ini(fx.OptionsPath());
    QCOMPARE(ini.ReadInteger("WINDOW", "Width", 0), 700);
    QCOMPARE(ini.ReadInteger("WINDOW", "Height", 0), 450);
    auto& again = fx.Open();
    QCOMPARE(again.size(), QSize(700, 450));
    QCOMPARE(again.FrameStrip->width(), 760 - (TFrmVantrel::kDesignWidth - 700));
  }

  // 160 x 90 pictures in an empty list: a 200-wide output becomes 200 x 112; adding more later
  // leaves the size alone.
  void firstFramesGiveTheOutputTheirShape() {
    TWindowFixture fx;
    auto& w = fx.Open();
    QCOMPARE(w.SpinEditWidth->Value(), 200);
    AddPictures(fx);
    QCOMPARE(w.SpinEditHeight->Value(), 112);
    w.SpinEditHeight->SetValue(100);
    WriteBmp(fx.File("square.bmp"), 50, 50, qRgb(0, 0, 0));
    fx.Add({fx.File("square.bmp")});
    QCOMPARE(w.SpinEditHeight->Value(), 100);
  }
};

QTEST_MAIN(WindowSizeTest)
#include "window_size.moc"
