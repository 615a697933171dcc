/*
 * Turns the skin pictures on disk into button faces and window backgrounds. Each picture goes
 * through LoadSkinImage, which reports a failure as a null image and a text. Button faces then get
 * a transparent colour and are handed to the button together with its size, caption area and text
 * colour. Backgrounds are cut into pieces by a table and reassembled at the window's size, and a
 * picture that cannot be read is replaced by one drawn in the theme's colours.
 */
#include "app/skin.h"

#include <QFile>
#include <QPainter>
#include <filesystem>

#include "app/chrome/bmp_button.h"
#include "app/image_convert.h"
#include "imaging/core/bitmap.h"
#include "imaging/core/imageio.h"

namespace vantrel::app::chrome {

using skin::kBlue;
using skin::kBlueDark;
using skin::kBlueLight;

// Caption areas and colours match the pictures the generator draws: the add and remove buttons
// carry their icon in the top half, the play button its round glyph in the lower part.
const TButtonSkin kAddImagesSkin{"SupBtn1_1.dat", "SupBtn1_2.dat", "SupBtn1_3.dat", 120, 58, QRect(4, 34, 112, 20), 0xFFFFFFFFu};
const TButtonSkin kDelImagesSkin{"SupBtn2_1.dat", "SupBtn2_2.dat", "SupBtn2_3.dat", 120, 58, QRect(4, 34, 112, 20), 0xFFFFFFFFu};
const TButtonSkin kPlaySkin{"SupBtn3_1.dat", "SupBtn3_2.dat", "SupBtn3_3.dat", 90, 82, QRect(0, 2, 90, 28), 0xFF1F3B53u};
// A null third name means there is no disabled picture; ApplyButtonSkin passes an empty pixmap for
// it and does not count that as a failure.
const TButtonSkin kStopSkin{"SupBtn5_1.dat", "SupBtn5_2.dat", nullptr, 90, 82, QRect(0, 2, 90, 28), 0xFF1F3B53u};
const TButtonSkin kSaveSkin{"SupBtn4_1.dat", "SupBtn4_2.dat", "SupBtn4_3.dat", 120, 36, QRect(30, 0, 86, 36), 0xFF1F3B53u};
const TButtonSkin kMinimizeSkin{"SupBtn6_1.dat", "SupBtn6_2.dat", nullptr, 33, 20, QRect(), 0xFFFFFFFFu};
const TButtonSkin kMainCloseSkin{"SupBtn7_1.dat", "SupBtn7_2.dat", nullptr, 47, 20, QRect(), 0xFFFFFFFFu};
const TButtonSkin kDialogCloseSkin{"SupBtn8_1.dat", "SupBtn8_2.dat", nullptr, 47, 20, QRect(), 0xFFFFFFFFu};

QString SkinPath(const QString& appDir, const char* file) {
  QString dir = appDir;
  if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
  return dir + QStringLiteral("sup/") + QString::fromLatin1(file);
}

// Returns a null image on failure. The error text is written only then, so a caller's string keeps
// its old content after a success.
QImage LoadSkinImage(const QString& appDir, const char* file, QString* error) {
  const QString path = SkinPath(appDir, file);
  auto fail = [&](const QString& why) {
    if (error) *error = path + QStringLiteral(": ") + why;
    return QImage();
  };
  if (!QFile::exists(path)) return fail(QStringLiteral("file not found"));
  TIEBitmap bitmap;
  TImageIO io(&bitmap);
  io.LoadBMPFile(std::filesystem::path(QFile::encodeName(path).toStdString()));
  // The loader's outcome is read from this flag, so it has to be checked before the bitmap is
  // converted.
  if (io.Aborting()) return fail(QStringLiteral("not a readable BMP picture"));
  QImage image = ToQImage(bitmap);
  if (image.isNull()) return fail(QStringLiteral("empty picture"));
  return image;
}

QImage WithTransparentColor(const QImage& image, QRgb transparent) {
  if (image.isNull()) return image;
  QImage out = image.convertToFormat(QImage::Format_ARGB32);
  // Alpha is masked out on both sides, so a key of 0xFFFFFFFF also matches a pixel of 0x80FFFFFF.
  // Matching pixels become 0, fully transparent, wherever they lie in the picture and not just
  // around its edge.
  const QRgb key = transparent & 0x00FFFFFFu;
  for (int y = 0; y < out.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x)
      if ((row[x] & 0x00FFFFFFu) == key) row[x] = 0;
  }
  return out;
}

QPixmap LoadSkinFace(const QString& appDir, const char* file, QString* error) {
  const QImage image = LoadSkinImage(appDir, file, error);
  return image.isNull() ? QPixmap() : QPixmap::fromImage(WithTransparentColor(image));
}

namespace {

// One cell of the background: Source is cut from the skin, brought to the Scratch size if there is
// one, then stretched to Target in the window.
struct TPiece {
  QRect Source;
  QSize Scratch;  // empty: a copy of equal size
  QRect Target;
};

// A rectangle from its edges (left, top, right, bottom), right and bottom exclusive.
QRect Edges(int l, int t, int r, int b) { return QRect(l, t, r - l, b - t); }

// Corners keep their size and stay attached to their window edges, while strips and the middle
// stretch to fill the gap. In a main window 800x600 the 15 pixel header strip is widened to 60 and
// then to 515 (265 to 780), and the middle is brought to 40 rows and then to 440 (130 to 570). The
// numbers in Source and Target have to change together, or seams appear between neighbouring
// pieces.
QList<TPiece> Pieces(TSkinTable table, int sw, int sh, int W, int H) {
  if (table == TSkinTable::Main)
    return {
        {Edges(0, 0, 265, 130), {}, Edges(0, 0, 265, 130)},
        {Edges(sw - 20, 0, sw, 130), {}, Edges(W - 20, 0, W, 130)},
        {Edges(266, 0, 281, 130), QSize(60, 130), Edges(265, 0, W - 20, 130)},
        {Edges(0, sh - 30, 20, sh), {}, Edges(0, H - 30, 20, H)},
        {Edges(sw - 20, sh - 30, sw, sh), {}, Edges(W - 20, H - 30, W, H)},
        {Edges(0, 130, 20, 170), QSize(20, 40), Edges(0, 130, 20, H - 30)},
        {Edges(sw - 20, 130, sw, 170), QSize(20, 40), Edges(W - 20, 130, W, H - 30)},
        {Edges(20, sh - 30, sw - 20, sh), QSize(sw - 40, 30), Edges(20, H - 30, W - 20, H)},
        {Edges(20, 130, sw - 20, sh - 30), QSize(sw - 40, 40), Edges(20, 130, W - 20, H - 30)},
    };
  // The same scheme with a 40 pixel header and 20 pixel borders: in a dialog 300x200 the header
  // strip fills 40 to 260 and the sides fill 40 to 180.
  return {
      {Edges(0, 0, 40, 40), {}, Edges(0, 0, 40, 40)},
      {Edges(sw - 40, 0, sw, 40), {}, Edges(W - 40, 0, W, 40)},
      {Edges(41, 0, 61, 40), QSize(20, 40), Edges(40, 0, W - 40, 40)},
      {Edges(0, sh - 20, 20, sh), {}, Edges(0, H - 20, 20, H)},
      {Edges(sw - 20, sh - 20, sw, sh), {}, Edges(W - 20, H - 20, W, H)},
      {Edges(0, 40, 20, 80), QSize(20, 40), Edges(0, 40, 20, H - 20)},
      {Edges(sw - 20, 40, sw, 80), QSize(20, 40), Edges(W - 20, 40, W, H - 20)},
      {Edges(20, sh - 20, sw - 20, sh), QSize(sw - 40, 20), Edges(20, H - 20, W - 20, H)},
      {Edges(20, 40, sw - 20, sh - 20), QSize(sw - 40, 40), Edges(20, 40, W - 20, H - 20)},
  };
}

// A skin source in the theme's colours, for when the file cannot be read.
QImage PlainSkin(TSkinTable table) {
  // Takes the size declared for the file it stands in for, so that the coordinates in Pieces apply
  // to it in the same way.
  const bool main = table == TSkinTable::Main;
  const int sw = main ? skin::kFace.Width : skin::kFace2.Width;
  const int sh = main ? skin::kFace.Height : skin::kFace2.Height;
  QImage img(sw, sh, QImage::Format_RGB32);
  img.fill(SkinColor(skin::kBody));
  QPainter p(&img);
  const int header = main ? skin::kMainHeader : skin::kDialogHeader;
  p.fillRect(0, 0, sw, header, SkinColor(kBlue));
  if (main) p.fillRect(0, sh - skin::kMainFooter, sw, skin::kMainFooter, SkinColor(kBlue));
  p.setPen(SkinColor(kBlueDark));
  p.drawRect(1, 1, sw - 2, sh - 2);
  return img;
}

QPixmap DrawBackground(const QString& appDir, const skin::TSkinFile& file, TSkinTable table, int width, int height,
                       QString* error) {
  // A failed load still yields a background, so error can be set although the returned pixmap is
  // usable.
  QImage source = LoadSkinImage(appDir, file.Name, error);
  if (source.isNull()) source = PlainSkin(table);
  return QPixmap::fromImage(DrawSkinBackground(source, width, height, table));
}

}  // namespace

// Gives a null image for a size without area, and a plain area in the body colour for a null skin.
// Parts that no piece covers keep that colour too.
QImage DrawSkinBackground(const QImage& skin, int width, int height, TSkinTable table) {
  if (width <= 0 || height <= 0) return QImage();
  QImage out(width, height, QImage::Format_RGB32);
  out.fill(SkinColor(skin::kBody));
  if (skin.isNull()) return out;
  const QImage src = skin.convertToFormat(QImage::Format_RGB32);
  QPainter p(&out);
  // In a main window 250 wide the header strip would run from 265 back to 230 and is dropped; the
  // right corner, next in the list after the left one, is painted over it from 230 on.
  for (const TPiece& piece : Pieces(table, src.width(), src.height(), width, height)) {
    // A skin smaller than the table needs, or a window smaller than its corners, leaves pieces
    // without area; they are skipped.
    if (piece.Source.width() <= 0 || piece.Source.height() <= 0 || piece.Target.width() <= 0 || piece.Target.height() <= 0)
      continue;
    // Copying beyond the picture's edge would bring in blank pixels, so a piece that does not lie
    // wholly inside the skin is left out.
    if (!src.rect().contains(piece.Source)) continue;
    QImage part = src.copy(piece.Source);
    // Both scalings repeat or drop whole pixels without blending, so going through the scratch
    // size first affects which source pixels survive.
    if (piece.Scratch.isValid() && !piece.Scratch.isEmpty())
      part = part.scaled(piece.Scratch, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (part.size() != piece.Target.size())
      part = part.scaled(piece.Target.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    p.drawImage(piece.Target.topLeft(), part);
  }
  return out;
}

QPixmap DrawMainBackground(const QString& appDir, int width, int height, QString* error) {
  return DrawBackground(appDir, skin::kFace, TSkinTable::Main, width, height, error);
}

QPixmap DrawDialogBackground(const QString& appDir, int width, int height, QString* error) {
  return DrawBackground(appDir, skin::kFace2, TSkinTable::Dialog, width, height, error);
}

// Size, caption area, text colour and the faces that did load are applied even when one fails, so
// false means incomplete, not unchanged. A null button gives false without an error text.
bool ApplyButtonSkin(TBmpButton* button, const QString& appDir, const TButtonSkin& s, QString* error) {
  if (!button) return false;
  bool ok = true;
  auto face = [&](const char* file) {
    if (!file) return QPixmap();
    QString why;
    QPixmap p = LoadSkinFace(appDir, file, &why);
    if (p.isNull()) {
      // Keeps the first failure's text; later ones leave it alone because ok is already false.
      if (ok && error) *error = why;
      ok = false;
    }
    return p;
  };
  const QPixmap up = face(s.Up);
  const QPixmap hot = face(s.Hot);
  const QPixmap disabled = face(s.Disabled);
  button->SetFaces(up, hot, disabled);
  button->resize(s.Width, s.Height);
  button->SetCaptionRect(s.CaptionRect);
  button->SetTextColor(QColor::fromRgba(s.TextColor));
  return ok;
}

}  // namespace vantrel::app::chrome
