// The properties dialog: kilobyte and thousands formats, the file-system lines, the image lines
// of GIF, PNG, multi-page TIFF (the page shown is the thumbnail's) and AVI files, descriptive
// tags, and files that cannot be opened or read.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cstdint>
#include <vector>

#include "app/app_env.h"
#include "app/chrome/labels.h"
#include "app/form_util.h"
#include "app/frm_pro.h"
#include "app/localisation.h"
#include "imaging/core/bitmap.h"
#include "imaging/core/imageio.h"

using namespace vantrel;
using namespace vantrel::app;

namespace {

// Fixed so that expected texts such as "1,234KB" do not depend on the settings of the machine
// running the tests.
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

// An animated GIF of `frames` w x h frames, each with `delay` hundredths.
bool WriteGif(const QString& path, int w, int h, int frames, int delay) {
  const std::filesystem::path file = ToPath(path);
  // The first frame creates the file and the later ones are inserted at index k. InsertGifFrame
  // has to report the new frame count, so k = 1 expects 2; any other result ends the writing with
  // false.
  for (int k = 0; k < frames; ++k) {
    TIEBitmap bitmap(w, h, ie24RGB);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) bitmap.SetBGRAt(x, y, TBGR{uint8_t(40 * k), uint8_t(x * 20), uint8_t(y * 20)});
    TImageIO io(&bitmap);
    io.Params().GifDelay = delay;
    io.Params().GifScreenWidth = w;
    io.Params().GifScreenHeight = h;
    if (k == 0) {
      if (!io.SaveGifFile(file)) return false;
    } else {
      io.Params().SetFrameIndex(k);
      if (io.InsertGifFrame(file) != k + 1) return false;
    }
  }
  return true;
}

// A little-endian TIFF with one uncompressed 8-bit grey page per width (height 4). The last
// page carries an Artist tag and an XPTitle tag (UTF-16LE bytes).
QByteArray MultiPageTiff(const std::vector<int>& widths, const QByteArray& artist, const QString& xpTitle) {
  // The length is given because the text holds zero bytes, where a plain C string would end. Bytes
  // 4 to 7 are filled in once the first directory has its place.
  QByteArray b("II*\0\0\0\0\0", 8);
  // Both helpers overwrite bytes in place, low byte first, so the room must have been appended
  // before they are called.
  auto put16 = [](QByteArray& to, int at, uint16_t v) {
    to[at] = char(v & 0xFF);
    to[at + 1] = char(v >> 8);
  };
  auto put32 = [&](QByteArray& to, int at, uint32_t v) {
    put16(to, at, uint16_t(v & 0xFFFF));
    put16(to, at + 2, uint16_t(v >> 16));
  };
  int linkAt = 4;  // where the offset of the next directory goes
  for (size_t page = 0; page < widths.size(); ++page) {
    const int w = widths[page], h = 4;
    const bool last = page + 1 == widths.size();
    const uint32_t pixels = uint32_t(b.size());
    for (int i = 0; i < w * h; ++i) b.append(char(i * 7));
    const uint32_t resolution = uint32_t(b.size());
    // A resolution is a fraction of two 32-bit numbers, here 96 / 1. The horizontal and the
    // vertical entry point to the same 8 bytes.
    b.append(QByteArray(8, '\0'));
    put32(b, int(resolution), 96);
    put32(b, int(resolution) + 4, 1);
    const uint32_t artistAt = uint32_t(b.size());
    b.append(artist);
    b.append('\0');
    const uint32_t titleAt = uint32_t(b.size());
    QByteArray title;
    // The added QChar(0) ends the text with two zero bytes. The entry's count is title.size(),
    // which is in bytes, not characters.
    for (QChar c : xpTitle + QChar(0)) {
      title.append(char(c.unicode() & 0xFF));
      title.append(char(c.unicode() >> 8));
    }
    b.append(title);
    // A directory has to begin at an even offset, and the artist text can make the size odd.
    if (b.size() & 1) b.append('\0');

    struct Entry {
      uint16_t tag, type;
      uint32_t count, value;
    };
    // TIFF wants the entries in ascending tag order. The two added for the last page have higher
    // tags than these, so appending them keeps the order.
    std::vector<Entry> entries = {
        {256, 3, 1, uint32_t(w)},  {257, 3, 1, uint32_t(h)},      {258, 3, 1, 8},
        {259, 3, 1, 1},            {262, 3, 1, 1},                {273, 4, 1, pixels},
        {277, 3, 1, 1},            {278, 3, 1, uint32_t(h)},      {279, 4, 1, uint32_t(w * h)},
        {282, 5, 1, resolution},   {283, 5, 1, resolution},       {296, 3, 1, 2},
    };
    if (last) {
      entries.push_back({315, 2, uint32_t(artist.size() + 1), artistAt});
      entries.push_back({40091, 1, uint32_t(title.size()), titleAt});
    }
    const uint32_t ifd = uint32_t(b.size());
    // Links this directory to the one before it: the first page fills the header field, and later
    // pages fill the four bytes at the end of the previous directory.
    put32(b, linkAt, ifd);
    // Two bytes for the entry count, 12 for each entry and four for the next link, so 12 entries
    // take 150 bytes. The link stays zero on the last page, which ends the chain.
    QByteArray dir(2 + 12 * int(entries.size()) + 4, '\0');
    put16(dir, 0, uint16_t(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
      const int at = 2 + 12 * int(i);
      put16(dir, at, entries[i].tag);
      put16(dir, at + 2, entries[i].type);
      put32(dir, at + 4, entries[i].count);
      // A single 16-bit value takes the first two bytes of the four-byte field and the rest stay
      // zero. Other entries store a 32-bit value or the offset of their data.
      if (entries[i].type == 3 && entries[i].count == 1)
        put16(dir, at + 8, uint16_t(entries[i].value));
      else
        put32(dir, at + 8, entries[i].value);
    }
    b.append(dir);
    linkAt = int(ifd) + 2 + 12 * int(entries.size());
  }
  return b;
}

// The result is true only if the full length was written. The QFile closes on return, so the
// caller can read the file at once.
bool WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The dialog filled for a file, as the strip's Properties command fills it.
QStringList LinesFor(const QString& file, int sourceIndex = 0) {
  TFrmPro dialog;
  dialog.SetSourceIndex(sourceIndex);
  dialog.FillProperties(file);
  return dialog.ListBoxGeneral->Items();
}

// The value of the line whose label is the text of a message key (null when there is none).
QString ValueOf(const QStringList& lines, const QString& label) {
  for (const QString& l : lines)
    if (l.startsWith(label + QLatin1Char('\t'))) return l.mid(label.size() + 1);
  return QString();
}
// Plain literals such as "MS_Pro_9" pick this overload and are looked up as message keys; a
// QString such as "DPI X" is taken as the label itself.
QString ValueOf(const QStringList& lines, const char* key) { return ValueOf(lines, lang::Msg(key)); }

}  // namespace

// Most checks write a small file into the shared temporary folder, fill a dialog through LinesFor
// and pick out values by label with ValueOf. The expected labels come from the same messages as
// the dialog's, so initTestCase must load the language first.
class TPropertiesTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QLocale::setDefault(kEnglish);
    lang::SetLangIndex(1);
    lang::LoadMessages(AppDir() + lang::LanguageFileName(1));
    // Without this check a missing language file would show up as many puzzling failures, since
    // empty labels make ValueOf search for a bare tab.
    QVERIFY2(!lang::Msg("MS_Pro_20").isEmpty(), "English language file beside the test");
    QVERIFY(dir_.isValid());
  }

  // The size is divided by 1024 and rounded half to even, and a file that is not empty shows at
  // least 1KB. So 2560 bytes are 2.5 and give 2, one byte more gives 3, and 512 bytes are 0.5,
  // which rounds to 0 and is raised to 1.
  void formatKB_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << qint64(0) << "0KB";
    QTest::newRow("one byte") << qint64(1) << "1KB";
    QTest::newRow("half a kilobyte rounds to 0, shown as 1") << qint64(512) << "1KB";
    QTest::newRow("just over half") << qint64(513) << "1KB";
    QTest::newRow("1.5 to even 2") << qint64(1536) << "2KB";
    QTest::newRow("2.5 to even 2") << qint64(2560) << "2KB";
    QTest::newRow("2.5 plus one byte") << qint64(2561) << "3KB";
    QTest::newRow("thousands") << qint64(1263616) << "1,234KB";
    QTest::newRow("beyond 32 bits") << qint64(5368709120) << "5,242,880KB";
  }
  void formatKB() {
    QFETCH(qint64, size);
    QFETCH(QString, text);
    QCOMPARE(TFrmPro::FormatKB(size, kEnglish), text);
  }

  void fileTimeHasLocalDateAndTimeWithoutZone() {
    // An afternoon hour tells the 12-hour from the 24-hour form, and the single-digit minute and
    // second show the zero padding.
    const QDateTime t(QDate(2024, 3, 14), QTime(15, 4, 5), Qt::LocalTime);
    QCOMPARE(TFrmPro::FormatFileTime(t, kEnglish), QStringLiteral("3/14/24 3:04:05 PM"));
    QCOMPARE(TFrmPro::FormatFileTime(t, QLocale(QLocale::German, QLocale::Germany)), QStringLiteral("14.03.24 15:04:05"));
  }

  void fileLinesOfAnyReadableFile() {
    const QString file = dir_.filePath(QStringLiteral("notes.txt"));
    // Exactly 1234 * 1024 bytes, so both the kilobyte and the byte figure need a thousands
    // separator.
    QByteArray bytes(1263616, 'x');
    QVERIFY(WriteBytes(file, bytes));
    const QStringList lines = LinesFor(file);
    QCOMPARE(lines.size(), 7);  // the file group only: no picture lines for text
    QCOMPARE(lines[0], QStringLiteral("//") + lang::Msg("MS_Pro_1"));
    QCOMPARE(ValueOf(lines, "MS_Pro_2"), QStringLiteral("notes.txt"));
    QVERIFY(!ValueOf(lines, "MS_Pro_3").isEmpty());
    QCOMPARE(lines[3], lang::Msg("MS_Pro_4") + QStringLiteral("\t1,234KB (1,263,616Byte)"));
    // Only a colon in the value is asked for, as the times depend on when the test runs.
    for (const char* key : {"MS_Pro_5", "MS_Pro_6", "MS_Pro_7"})
      QVERIFY2(ValueOf(lines, key).contains(QLatin1Char(':')), key);
  }

  void longPathsAreRead() {
    // Deeper than the 128 characters some file calls accept.
    QString folder = dir_.path();
    while (folder.size() < 300) folder += QStringLiteral("/a_rather_long_folder_name");
    QVERIFY(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/picture.gif");
    QVERIFY(WriteGif(file, 5, 3, 1, 7));
    const QStringList lines = LinesFor(file);
    // The byte count is read back from the file because it depends on the GIF encoder; any size
    // from 1 to 1,535 bytes shows as 1KB.
    QCOMPARE(ValueOf(lines, "MS_Pro_4"), QStringLiteral("1KB (") + TFrmPro::FormatThousands(QFileInfo(file).size(), kEnglish) + QStringLiteral("Byte)"));
    QCOMPARE(ValueOf(lines, "MS_Pro_9"), QStringLiteral("5 PIX"));
    QCOMPARE(ValueOf(lines, "MS_Pro_20"), QStringLiteral("70msec"));
  }

  void missingFileShowsOnlyItsNameAndType() {
    const QStringList lines = LinesFor(dir_.filePath(QStringLiteral("gone.png")));
    // The heading, name and type remain; the size and the three time lines are left out rather
    // than shown empty.
    QCOMPARE(lines.size(), 3);
    QCOMPARE(ValueOf(lines, "MS_Pro_2"), QStringLiteral("gone.png"));
    QVERIFY(!ValueOf(lines, "MS_Pro_3").isEmpty());
  }

  void gifFrameLines() {
    const QString file = dir_.filePath(QStringLiteral("anim.gif"));
    QVERIFY(WriteGif(file, 6, 4, 3, 10));
    // Index 1 is the second of three frames. The dialog shows the index as it is, counted from 0,
    // beside the total of 3, and turns 10 hundredths into 100 msec.
    const QStringList lines = LinesFor(file, 1);
    QCOMPARE(ValueOf(lines, "MS_Pro_9"), QStringLiteral("6 PIX"));
    QCOMPARE(ValueOf(lines, "MS_Pro_10"), QStringLiteral("4 PIX"));
    QCOMPARE(ValueOf(lines, "MS_Pro_11"), QStringLiteral("3"));
    QCOMPARE(ValueOf(lines, "MS_Pro_19"), QStringLiteral("1"));
    QCOMPARE(ValueOf(lines, "MS_Pro_20"), QStringLiteral("100msec"));
    // Picture group, its seven lines and the delay, then the description group and six tags.
    QCOMPARE(lines.size(), 7 + 8 + 7);
    QCOMPARE(lines[7], QStringLiteral("//") + lang::Msg("MS_Pro_8"));
    QCOMPARE(lines[15], QStringLiteral("//") + lang::Msg("MS_Pro_12"));
  }

  void pngHasNoDelayLine() {
    const QString file = dir_.filePath(QStringLiteral("still.png"));
    QImage img(9, 7, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    QVERIFY(img.save(file, "PNG"));
    const QStringList lines = LinesFor(file);
    QCOMPARE(ValueOf(lines, "MS_Pro_9"), QStringLiteral("9 PIX"));
    QCOMPARE(ValueOf(lines, "MS_Pro_11"), QStringLiteral("1"));
    QVERIFY(ValueOf(lines, "MS_Pro_20").isNull());
    // One line fewer than for a GIF, 21 against 22, since the delay line is missing altogether.
    QCOMPARE(lines.size(), 7 + 7 + 7);
  }

  void thirdTiffPageIsTheOneShown() {
    const QString file = dir_.filePath(QStringLiteral("pages.tif"));
    // Characters outside ASCII, one of them three bytes long in UTF-8, fail to match if the
    // title's two-byte units are read as single bytes.
    const QString title = QString::fromUtf8("Gru\xC3\x9F \xE7\x8C\xAB");
    // Every page has its own width, so the width line tells which page was read. The artist and
    // title are on the last page only, which is index 2.
    QVERIFY(WriteBytes(file, MultiPageTiff({4, 6, 8}, "Ann Example", title)));
    const QStringList third = LinesFor(file, 2);
    QCOMPARE(ValueOf(third, "MS_Pro_19"), QStringLiteral("2"));
    QCOMPARE(ValueOf(third, "MS_Pro_9"), QStringLiteral("8 PIX"));
    QCOMPARE(ValueOf(third, "MS_Pro_11"), QStringLiteral("3"));
    QCOMPARE(ValueOf(third, QStringLiteral("DPI X")), QStringLiteral("96 DPI"));
    QCOMPARE(ValueOf(third, "MS_Pro_13"), QStringLiteral("Ann Example"));
    QCOMPARE(ValueOf(third, "MS_Pro_14"), title);
    QVERIFY(ValueOf(third, "MS_Pro_20").isNull());

    // Another thumbnail of the same file: same file facts, its own page and index.
    const QStringList first = LinesFor(file, 0);
    // The seven lines of the file group do not depend on the page.
    QCOMPARE(first.mid(0, 7), third.mid(0, 7));
    QCOMPARE(ValueOf(first, "MS_Pro_19"), QStringLiteral("0"));
    QCOMPARE(ValueOf(first, "MS_Pro_9"), QStringLiteral("4 PIX"));
  }

  void aviShowsItsSizeAndFrameDelay() {
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) QSKIP("ffmpeg is not installed");
    const QString file = dir_.filePath(QStringLiteral("clip.avi"));
    QProcess p;
    // 0.4 seconds at 25 frames a second make 10 frames of 40 msec each, the values expected below.
    p.start(ffmpeg, {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=48x32:rate=25:duration=0.4", "-c:v",
                     "mjpeg", file});
    // Not finishing within 30 seconds fails the test, while an error exit from ffmpeg, such as for
    // a lacking encoder, only skips it.
    QVERIFY(p.waitForFinished(30000));
    if (p.exitCode() != 0) QSKIP("ffmpeg could not write the clip");
    const QStringList lines = LinesFor(file, 3);
    QCOMPARE(ValueOf(lines, "MS_Pro_9"), QStringLiteral("48 PIX"));
    QCOMPARE(ValueOf(lines, "MS_Pro_10"), QStringLiteral("32 PIX"));
    QCOMPARE(ValueOf(lines, "MS_Pro_11"), QStringLiteral("10"));
    QCOMPARE(ValueOf(lines, "MS_Pro_19"), QStringLiteral("3"));
    QCOMPARE(ValueOf(lines, "MS_Pro_20"), QStringLiteral("40msec"));
  }

  void dialogTextsFollowTheLanguage() {
    TFrmPro dialog;
    QCOMPARE(dialog.LabelMove->text(), QStringLiteral("   ") + lang::Msg("MS_Caption_1"));
    QCOMPARE(dialog.BtnOk->text(), QStringLiteral("&Ok"));
    QCOMPARE(dialog.size(), QSize(362, 466));
    // The test does not create this file; the name has to be taken over all the same.
    dialog.FillProperties(QStringLiteral("/tmp/some folder/x.gif"));
    QCOMPARE(dialog.FileName(), QStringLiteral("/tmp/some folder/x.gif"));
    // The label may hold zero-width spaces (U+200B), which are removed before comparing;
    // FileName() must give the path without them.
    QCOMPARE(dialog.LabelFName->text().remove(QChar(0x200B)), dialog.FileName());
  }

 private:
  // Shared by the tests, so each one uses its own file name in it. The folder and its contents are
  // deleted along with the test object.
  QTemporaryDir dir_;
};

QTEST_MAIN(TPropertiesTest)
#include "properties_test.moc"
