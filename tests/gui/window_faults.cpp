// Faults of the window found by using it: unreadable and damaged files named whichever way
// they were added, the "Image files" filter, the animation's screen
// size, size fields that hold their range, the shadow without a compositor, the window kept on
// the screen, languages named in themselves with Qt's own texts translated, and no placeholder
// web address.
#include <QBuffer>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QUrl>

#include "app/chrome/window_chrome.h"
#include "app/form_shadow.h"
#include "app/frm_pro.h"
#include "fixtures.h"
#include "imaging/core/format_table.h"
#include "imaging/video/ffmpeg_api.h"

using namespace vantrel;
using namespace vantrel::guitest;

namespace {

void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// A baseline JPEG cut off after `keep` of its bytes: the first rows still decode.
void WriteCutJpeg(const QString& path, double keep) {
  QImage img(160, 120, QImage::Format_RGB32);
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) img.setPixel(x, y, qRgb(x, y * 2, (x * y) & 0xFF));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QVERIFY(img.save(&buffer, "JPG", 90));
  WriteBytes(path, bytes.left(int(bytes.size() * keep)));
}

// A GIF whose only frame (w x frameH) sits at the top of a taller w x screenH animation screen.
void WriteGifOnTallerScreen(const QString& path, int w, int frameH, int screenH) {
  TIEBitmap bitmap(w, frameH, ie24RGB);
  for (int y = 0; y < frameH; ++y)
    for (int x = 0; x < w; ++x) bitmap.SetBGRAt(x, y, TBGR{uint8_t(x), 90, uint8_t(y)});
  TImageIO io(&bitmap);
  io.Params().GifDelay = 10;
  QVERIFY(io.SaveGifFile(app::ToPath(path)));
  // The logical screen's height sits at bytes 8-9 of the header.
  QFile f(path);
  QVERIFY(f.open(QIODevice::ReadWrite));
  QVERIFY(f.seek(8));
  const char height[2] = {char(screenH & 0xFF), char(screenH >> 8)};
  f.write(height, 2);
}

}  // namespace

class WindowFaultsTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

  // Random bytes named .png and a JPEG cut short give no frame / a damaged frame, and both are
  // named, whether chosen in the dialog, given at start or dropped.
  void unreadableAndDamagedFilesAreNamed_data() {
    QTest::addColumn<int>("way");
    QTest::newRow("open dialog") << 0;
    QTest::newRow("command line") << 1;
    QTest::newRow("dropped") << 2;
  }
  void unreadableAndDamagedFilesAreNamed() {
    QFETCH(int, way);
    TWindowFixture fx;
    auto& w = fx.Open();
    const QString noise = fx.File("noise.png"), cut = fx.File("cut.jpg"), good = fx.File("good.bmp");
    QByteArray random(3000, '\0');
    for (int i = 0; i < random.size(); ++i) random[i] = char((i * 7919 + 13) % 251);
    WriteBytes(noise, random);
    WriteCutJpeg(cut, 0.6);
    WriteBmp(good, 30, 20, qRgb(10, 120, 200));
    const QStringList files{good, noise, cut};
    if (way == 0) {
      fx.Add(files);
    } else if (way == 1) {
      w.AddFiles(files, fx.dir.path(), -1);
      WaitIdle(w);
    } else {
      QMimeData mime;
      QList<QUrl> urls;
      for (const QString& f : files) urls << QUrl::fromLocalFile(f);
      mime.setUrls(urls);
      QDragEnterEvent enter(QPoint(40, 40), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(w.FrameStrip->viewport(), &enter);
      QDropEvent drop(QPointF(40, 40), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(w.FrameStrip->viewport(), &drop);
      QTRY_COMPARE(w.FrameStrip->Count(), 2);
      WaitIdle(w);
    }
    QCOMPARE(Captions(w), QStringList({"good.bmp", "cut.jpg"}));
    QCOMPARE(fx.prompts.Errors.size(), 1);
    const QString message = fx.prompts.Errors[0];
    const int unreadableAt = message.indexOf(app::lang::Msg("MS_Msg_6"));
    const int damagedAt = message.indexOf(app::lang::Msg("MS_Msg_9"));
    QVERIFY(unreadableAt >= 0 && damagedAt > unreadableAt);
    QCOMPARE(message.indexOf(noise, unreadableAt) < damagedAt, true);
    QVERIFY(message.indexOf(noise) > unreadableAt);
    QVERIFY(message.indexOf(cut) > damagedAt);
    QVERIFY(!message.contains(good));
    QVERIFY(!w.FrameStrip->PictureOf(1).isNull());  // what could be read shows
  }

  // A file that gives no frame is named with its reader's reason, in the window's language,
  // followed by the reader's technical detail.
  void unreadableFileIsNamedWithItsReason() {
    TWindowFixture fx;
    fx.Open();
    const QString empty = fx.File("empty.gif");
    WriteBytes(empty, QByteArray("GIF89a\x02\x00\x02\x00\x00\x00\x00", 13));  // a screen, then nothing
    fx.Add({empty});
    QCOMPARE(fx.prompts.Errors.size(), 1);
    const QString reason = app::lang::Msg("MS_Load_Truncated");
    QVERIFY(!reason.isEmpty());
    QVERIFY2(fx.prompts.Errors[0].contains(empty + QStringLiteral(" (") + reason + QStringLiteral(": GIF: ends after the header)")),
             qPrintable(fx.prompts.Errors[0]));
  }

  // Without the video libraries a video is named for that, apart from the files that cannot be read.
  void videoWithoutVideoSupportIsNamedForIt() {
    TFFmpegLibraries libraries;
    libraries.Format = "libavformat.so.9999";
    TScopedFFmpegForTesting missing(libraries);
    TWindowFixture fx;
    fx.Open();
    const QString video = fx.File("clip.mp4"), noise = fx.File("noise.png");
    WriteBytes(video, QByteArray(3000, '\x5a'));
    WriteBytes(noise, QByteArray(3000, '\x5a'));
    fx.Add({video, noise});
    QCOMPARE(fx.prompts.Errors.size(), 1);
    const QString message = fx.prompts.Errors[0];
    const int unreadableAt = message.indexOf(app::lang::Msg("MS_Msg_6"));
    const int noSupportAt = message.indexOf(app::lang::Msg("MS_Msg_17"));
    QVERIFY2(unreadableAt >= 0 && noSupportAt > unreadableAt, qPrintable(message));
    QVERIFY(message.indexOf(noise) > unreadableAt && message.indexOf(noise) < noSupportAt);
    QVERIFY(message.indexOf(video) > noSupportAt);
  }

  void imageFilesFilterListsEveryAcceptedExtension() {
    const QList<app::TFileFilter> filters = app::ImageFileFilters();
    QCOMPARE(filters.size(), 22);
    const QStringList all = filters[0].Patterns;
    QVERIFY(filters[0].Description.startsWith("Image files (*.tif;*.tiff;"));
    for (const char* p : {"*.jpeg", "*.tiff", "*.mp4", "*.mov", "*.psd", "*.dcm", "*.jpe", "*.wmv", "*.mpeg"})
      QVERIFY2(all.contains(QString::fromLatin1(p)), p);
    for (int k = 2; k < filters.size(); ++k)
      for (const QString& p : filters[k].Patterns) QVERIFY2(all.contains(p), qPrintable(p));
    QCOMPARE(QStringList(all).removeDuplicates(), 0);
    // An entry named after a format lists every extension its reader takes (HTJ2K's .jph and
    // .jhc with the other JPEG 2000 ones).
    for (const TIEFileFormatInfo* format : FileFormatTable().Entries()) {
      if (!format->ReadProc) continue;
      const QString name = QString::fromStdString(format->DisplayName) + QStringLiteral(" (");
      for (const app::TFileFilter& f : filters) {
        if (!f.Description.startsWith(name)) continue;
        for (const QString& ext : QString::fromStdString(format->Extensions).split(';', Qt::SkipEmptyParts))
          QVERIFY2(f.Patterns.contains("*." + ext.toLower()), qPrintable(f.Description + " lacks " + ext));
      }
    }
    QVERIFY(filters[15].Patterns.contains("*.jph"));
    QVERIFY(filters[16].Patterns.contains("*.jhc"));
  }

  // A 200 x 145 frame in a 200 x 150 animation: the output and Properties take 200 x 150.
  void sizeOfAGifFrameIsTheAnimationsScreen() {
    TWindowFixture fx;
    auto& w = fx.Open();
    const QString gif = fx.File("short.gif");
    WriteGifOnTallerScreen(gif, 200, 145, 150);
    fx.Add({gif});
    w.GetSizeAndDelay(0);
    QCOMPARE(w.SpinEditWidth->Value(), 200);
    QCOMPARE(w.SpinEditHeight->Value(), 150);

    app::TFrmPro dialog;
    dialog.FillProperties(gif);
    QVERIFY(dialog.ListBoxGeneral->Items().contains(app::lang::Msg("MS_Pro_10") + "\t150 PIX"));
  }

  void sizeFieldsHoldTheirRange_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::newRow("far above") << "99999" << "2000";
    QTest::newRow("just above") << "2001" << "2000";
    QTest::newRow("zero") << "0" << "1";
    QTest::newRow("blank") << "" << "1";
    QTest::newRow("inside") << "640" << "640";
  }
  void sizeFieldsHoldTheirRange() {
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    TWindowFixture fx;
    auto& w = fx.Open();
    WriteBmp(fx.File("a.bmp"), 40, 40, qRgb(1, 2, 3));
    fx.Add({fx.File("a.bmp")});
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    for (app::chrome::TSpinEdit* field : {w.SpinEditWidth, w.SpinEditHeight}) {
      QLineEdit* editor = field->Editor();
      editor->setFocus();
      editor->selectAll();
      QTest::keyClick(editor, Qt::Key_Backspace);
      QTest::keyClicks(editor, typed);
      QTest::keyClick(editor, Qt::Key_Return);
      QCOMPARE(field->Text(), kept);
    }
    QCOMPARE(w.CurrentOutput().Width, kept.toInt());
  }

  void noShadowWithoutACompositor() {
    for (bool compositing : {false, true}) {
      app::TFormShadow::SetCompositingProbe([compositing] { return compositing; });
      TWindowFixture fx;
      auto& w = fx.Open();
      w.show();
      QVERIFY(QTest::qWaitForWindowExposed(&w));
      auto* shadow = w.findChild<app::TFormShadow*>();
      QVERIFY(shadow);
      QCOMPARE(shadow->isVisible(), compositing);
    }
    app::TFormShadow::SetCompositingProbe({});
  }

  // A remembered place off the screen, or larger than it, comes back onto it.
  void windowOpensOnTheScreen() {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    TWindowFixture fx;
    {
      app::TIniFile ini(fx.OptionsPath());
      ini.WriteInteger("WINDOW", "Left", area.right() + 500);
      ini.WriteInteger("WINDOW", "Top", -900);
      ini.WriteInteger("WINDOW", "Width", area.width() + 400);
      ini.WriteInteger("WINDOW", "Height", 600);
    }
    auto& w = fx.Open();
    QVERIFY2(area.contains(w.geometry()), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(w.x()).arg(w.y()).arg(w.width()).arg(w.height())));
    QVERIFY(area.contains(w.BtnSysClose->geometry().translated(w.pos())));
  }

  void languagesAreNamedInThemselvesAndQtFollows() {
    const QStringList native{"English", "Español", "Deutsch", "Italiano", "Français", "中文", "日本語"};
    TWindowFixture fx;
    auto& w = fx.Open();
    for (int lang = 1; lang <= 7; ++lang) {
      w.ApplyLanguage(lang);
      for (int i = 0; i < 7; ++i) QCOMPARE(w.PM_Languages[i]->text(), native[i]);
    }
    const bool haveGerman = QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_de.qm");
    w.ApplyLanguage(3);
    QDialogButtonBox german(QDialogButtonBox::Cancel);
    if (haveGerman) QCOMPARE(german.button(QDialogButtonBox::Cancel)->text().remove('&'), QStringLiteral("Abbrechen"));
    w.ApplyLanguage(1);
    QDialogButtonBox english(QDialogButtonBox::Cancel);
    QCOMPARE(english.button(QDialogButtonBox::Cancel)->text().remove('&'), QStringLiteral("Cancel"));
    if (!haveGerman) QSKIP("Qt's German translation is not installed (qt6-translations-l10n)");
  }

  void noPlaceholderAddress() {
    if (!app::chrome::ProductWebAddress().isEmpty()) QSKIP("this build names a web page");
    TWindowFixture fx;
    auto& w = fx.Open();
    w.show();
    QVERIFY(!w.RzURLLabel1->isVisible());
    for (auto* label : w.findChildren<app::chrome::TLabel*>()) {
      QVERIFY(!label->Caption().contains("example"));
      QVERIFY(!label->toolTip().contains("example"));
    }
  }
};

QTEST_MAIN(WindowFaultsTest)
#include "window_faults.moc"
