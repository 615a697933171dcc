// Skin pictures as Qt images: read from sup/ beside the executable through our BMP reader, the
// nine-slice window backgrounds drawn from them, and the faces of the skinned buttons.
#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QString>

#include "app/skin_files.h"

namespace vantrel::app::chrome {

class TBmpButton;

// appDir + "sup/" + file.
QString SkinPath(const QString& appDir, const char* file);

// The picture of a skin file, read by TImageIO::LoadBMPFile, as an RGB32 image. Null when the
// file is missing or unreadable; error (when given) then says which file and why.
QImage LoadSkinImage(const QString& appDir, const char* file, QString* error = nullptr);

// The picture with every olive pixel (0x808000) made fully transparent (ARGB32).
QImage WithTransparentColor(const QImage& image, QRgb transparent = 0xFF808000u);

// A button face: the skin picture with olive transparent. Null when it cannot be read.
QPixmap LoadSkinFace(const QString& appDir, const char* file, QString* error = nullptr);

// The two nine-slice tables: Main for the main window (Face.dat), Dialog for both dialogs
// (Face2.dat). The pieces are drawn in table order; pieces that are given a scratch size are
// first scaled to it and then stretched into place.
enum class TSkinTable { Main, Dialog };
QImage DrawSkinBackground(const QImage& skin, int width, int height, TSkinTable table);

// The background of a window of the given size from its skin file. When the skin cannot be read
// a plain background in the same colours is drawn instead (and error says why), so that the
// window stays usable.
QPixmap DrawMainBackground(const QString& appDir, int width, int height, QString* error = nullptr);
QPixmap DrawDialogBackground(const QString& appDir, int width, int height, QString* error = nullptr);

// How each skinned button is dressed: its face files, the size of its faces, where its caption
// goes (empty: no caption of its own) and the caption's colour.
struct TButtonSkin {
  const char* Up;
  const char* Hot;
  const char* Disabled;  // null: the up face is used while disabled
  int Width;
  int Height;
  QRect CaptionRect;
  QRgb TextColor;
};
extern const TButtonSkin kAddImagesSkin;    // BtnAddImages, SupBtn1_*
extern const TButtonSkin kDelImagesSkin;    // BtnDelImages, SupBtn2_*
extern const TButtonSkin kPlaySkin;         // BtnPlay, SupBtn3_* (caption above the glyph)
extern const TButtonSkin kStopSkin;         // BtnPlay while playing: SupBtn5_1, SupBtn5_2
extern const TButtonSkin kSaveSkin;         // BtnSave, SupBtn4_* (LabelBtnSave lies over it)
extern const TButtonSkin kMinimizeSkin;     // main window BtnSysMinSize, SupBtn6_*
extern const TButtonSkin kMainCloseSkin;    // main window BtnSysClose, SupBtn7_*
extern const TButtonSkin kDialogCloseSkin;  // dialogs' BtnSysClose, SupBtn8_*

// Loads the faces into the button, sizes it to them and sets caption area and colour. False
// when a face file could not be read (the button then draws its plain look for that face).
bool ApplyButtonSkin(TBmpButton* button, const QString& appDir, const TButtonSkin& skin,
                     QString* error = nullptr);

inline QColor SkinColor(uint32_t rgb) { return QColor::fromRgb(QRgb(0xFF000000u | rgb)); }

}  // namespace vantrel::app::chrome
