// Skin pictures: the generator writes every file, each reads through our BMP reader at its
// listed size, faces keep olive for transparency, and the nine-slice tables put every piece of
// the skin where it belongs.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "app/skin.h"
#include "app/skin_files.h"

using namespace vantrel;
using namespace vantrel::app::chrome;

namespace {

QString AppDir() { return QCoreApplication::applicationDirPath() + QLatin1Char('/'); }

QByteArray Digest(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1);
}

QRgb Rgb(uint32_t v) { return 0xFF000000u | v; }

// A skin source whose every pixel tells where it came from: red = x, green = y.
QImage CoordinateSkin(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(x & 0xFF, y & 0xFF, (x >> 8) * 16 + (y >> 8)));
  return img;
}

QPoint SourceOf(QRgb c) { return QPoint(qRed(c) + (qBlue(c) / 16) * 256, qGreen(c) + (qBlue(c) % 16) * 256); }

}  // namespace

class SkinTest : public QObject {
  Q_OBJECT

 private slots:
  void everySkinFileReadsAtItsSize() {
    for (const skin::TSkinFile& file : skin::kSkinFiles) {
      QString error;
      const QImage image = LoadSkinImage(AppDir(), file.Name, &error);
      QVERIFY2(!image.isNull(), qPrintable(error));
      QCOMPARE(image.size(), QSize(file.Width, file.Height));
    }
  }

  void generatorWritesEveryFileTheSameWay() {
    QTemporaryDir out;
    const int rc = QProcess::execute(AppDir() + QStringLiteral("vantrel_skingen"), {out.path()});
    QCOMPARE(rc, 0);
    for (const skin::TSkinFile& file : skin::kSkinFiles) {
      const QByteArray fresh = Digest(out.filePath(QString::fromLatin1(file.Name)));
      QVERIFY2(!fresh.isEmpty(), file.Name);
      QCOMPARE(fresh, Digest(AppDir() + QStringLiteral("sup/") + QString::fromLatin1(file.Name)));
    }
  }

  void facesAreTransparentWhereOlive() {
    // Title buttons: clear around the glyph when up, filled when hot.
    const QImage up = LoadSkinFace(AppDir(), "SupBtn7_1.dat").toImage();
    const QImage hot = LoadSkinFace(AppDir(), "SupBtn7_2.dat").toImage();
    QCOMPARE(qAlpha(up.pixel(2, 2)), 0);
    QCOMPARE(qAlpha(up.pixel(23, 10)), 255);  // the cross
    QCOMPARE(qAlpha(hot.pixel(2, 2)), 255);
    // Play faces: the caption area is clear, the glyph is not.
    const QImage play = LoadSkinFace(AppDir(), "SupBtn3_1.dat").toImage();
    QCOMPARE(qAlpha(play.pixel(45, 10)), 0);
    QCOMPARE(qAlpha(play.pixel(45, 56)), 255);
    // Backgrounds and marks have no transparent colour at all.
    for (const char* name : {"Face.dat", "Face2.dat", "Process.dat", "Lock.dat", "SupChecked_1.dat", "SupChecked_2.dat"}) {
      const QImage img = LoadSkinImage(AppDir(), name);
      for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
          QVERIFY2((img.pixel(x, y) & 0xFFFFFFu) != skin::kTransparent, name);
    }
  }

  // Target point -> the skin point its colour must come from, for a 320 x 220 main skin drawn
  // at 782 x 516 and a 120 x 120 dialog skin drawn at 452 x 286.
  void nineSlicePieces_data() {
    QTest::addColumn<int>("table");
    QTest::addColumn<QPoint>("target");
    QTest::addColumn<QPoint>("source");
    const int sw = 320, sh = 220, W = 782, H = 516;
    QTest::newRow("main top left copied") << 0 << QPoint(264, 129) << QPoint(264, 129);
    QTest::newRow("main top right copied") << 0 << QPoint(W - 20, 5) << QPoint(sw - 20, 5);
    QTest::newRow("main top middle starts at 266") << 0 << QPoint(265, 7) << QPoint(266, 7);
    QTest::newRow("main top middle ends before 281") << 0 << QPoint(W - 21, 7) << QPoint(280, 7);
    QTest::newRow("main bottom left copied") << 0 << QPoint(3, H - 30) << QPoint(3, sh - 30);
    QTest::newRow("main bottom right copied") << 0 << QPoint(W - 1, H - 1) << QPoint(sw - 1, sh - 1);
    QTest::newRow("main left edge from rows 130..170") << 0 << QPoint(4, H - 31) << QPoint(4, 169);
    QTest::newRow("main right edge") << 0 << QPoint(W - 1, 130) << QPoint(sw - 1, 130);
    QTest::newRow("main bottom edge") << 0 << QPoint(20, H - 2) << QPoint(20, sh - 2);
    QTest::newRow("main centre top left") << 0 << QPoint(20, 130) << QPoint(20, 130);
    // The centre's 60 rows are squeezed to 40 first, so its last row comes from row 189.
    QTest::newRow("main centre bottom right") << 0 << QPoint(W - 21, H - 31) << QPoint(sw - 21, 189);
    const int dw = 120, dh = 120, DW = 452, DH = 286;
    QTest::newRow("dialog top left copied") << 1 << QPoint(39, 39) << QPoint(39, 39);
    QTest::newRow("dialog top right copied") << 1 << QPoint(DW - 40, 0) << QPoint(dw - 40, 0);
    QTest::newRow("dialog top edge starts at 41") << 1 << QPoint(40, 3) << QPoint(41, 3);
    QTest::newRow("dialog top edge ends before 61") << 1 << QPoint(DW - 41, 3) << QPoint(60, 3);
    QTest::newRow("dialog bottom left copied") << 1 << QPoint(0, DH - 20) << QPoint(0, dh - 20);
    QTest::newRow("dialog bottom right copied") << 1 << QPoint(DW - 1, DH - 1) << QPoint(dw - 1, dh - 1);
    QTest::newRow("dialog left edge") << 1 << QPoint(5, 40) << QPoint(5, 40);
    QTest::newRow("dialog right edge") << 1 << QPoint(DW - 20, DH - 21) << QPoint(dw - 20, 79);
    QTest::newRow("dialog centre") << 1 << QPoint(20, 40) << QPoint(20, 40);
  }
  void nineSlicePieces() {
    QFETCH(int, table);
    QFETCH(QPoint, target);
    QFETCH(QPoint, source);
    const bool main = table == 0;
    const QImage skin = main ? CoordinateSkin(320, 220) : CoordinateSkin(120, 120);
    const QImage out = DrawSkinBackground(skin, main ? 782 : 452, main ? 516 : 286, main ? TSkinTable::Main : TSkinTable::Dialog);
    QCOMPARE(SourceOf(out.pixel(target)), source);
  }

  void tooSmallSkinOrWindowDrawsWithoutFailing() {
    QVERIFY(!DrawSkinBackground(CoordinateSkin(30, 30), 782, 516, TSkinTable::Main).isNull());
    QVERIFY(!DrawSkinBackground(CoordinateSkin(320, 220), 10, 10, TSkinTable::Main).isNull());
    QVERIFY(DrawSkinBackground(CoordinateSkin(320, 220), 0, 10, TSkinTable::Dialog).isNull());
  }

  void windowBackgroundsInTheThemeColours() {
    const QImage main = DrawMainBackground(AppDir(), 782, 516).toImage();
    QCOMPARE(main.size(), QSize(782, 516));
    QCOMPARE(main.pixel(500, 60), Rgb(skin::kBlue));  // header
    QCOMPARE(main.pixel(400, 300), Rgb(skin::kBody));  // body
    QCOMPARE(main.pixel(400, 505), Rgb(skin::kBlue));  // footer
    QCOMPARE(main.pixel(1, 300), Rgb(skin::kBlueDark));  // frame just inside the region
    QCOMPARE(main.pixel(781, 300), Rgb(skin::kBlueDark));
    const QImage dialog = DrawDialogBackground(AppDir(), 362, 466).toImage();
    QCOMPARE(dialog.pixel(200, 15), Rgb(skin::kBlue));
    QCOMPARE(dialog.pixel(200, 300), Rgb(skin::kBody));
    QCOMPARE(dialog.pixel(361, 465), Rgb(skin::kBlueDark));
  }

  void missingOrDamagedSkinIsReported() {
    QTemporaryDir dir;
    QString error;
    QVERIFY(LoadSkinImage(dir.path(), "Face.dat", &error).isNull());
    QVERIFY(error.contains(QStringLiteral("Face.dat")));
    // The window still gets a background in the same colours.
    error.clear();
    const QImage plain = DrawMainBackground(dir.path(), 782, 516, &error).toImage();
    QVERIFY(!error.isEmpty());
    QCOMPARE(plain.pixel(500, 60), Rgb(skin::kBlue));
    QCOMPARE(plain.pixel(400, 300), Rgb(skin::kBody));

    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sup")));
    for (const QByteArray& bytes : {QByteArray("BM"), QByteArray("BM") + QByteArray(60, '\xFF'), QByteArray(500, 'x')}) {
      QFile f(dir.filePath(QStringLiteral("sup/SupBtn1_1.dat")));
      QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      f.write(bytes);
      f.close();
      error.clear();
      QVERIFY(LoadSkinFace(dir.path(), "SupBtn1_1.dat", &error).isNull());
      QVERIFY(!error.isEmpty());
    }
  }
};

QTEST_MAIN(SkinTest)
#include "skin_test.moc"
