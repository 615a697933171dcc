/*
 * Turns file descriptions into open-dialog filters and puts the user's questions through Qt's
 * modal dialogs. ImageFileFilters reads the patterns out of fixed descriptions and puts a combined
 * entry in front. ChooseImageFiles takes a list of that type and converts each entry with QtFilter
 * before handing it to Qt. The remaining methods wrap one dialog each and reduce its outcome to a
 * plain return value, with a cancelled file dialog giving an empty result. The only state is
 * appDir_, which is passed on to the add-image dialog.
 */
#include "app/user_prompts.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QRegularExpression>

#include "app/add_image_dialog.h"
#include "imaging/core/format_table.h"

namespace vantrel::app {

namespace {

// Videos the media route opens besides the ones named in the list below.
const char* const kMoreVideoPatterns[] = {"*.mp4", "*.m4v", "*.mov", "*.mkv", "*.webm", "*.asf",
                                          "*.flv", "*.3gp", "*.ogv", "*.mts", "*.m2ts", "*.vob"};

// Every extension a reader of the format table accepts, as "*.ext" patterns.
QStringList FormatTablePatterns() {
  QStringList out;
  for (const TIEFileFormatInfo* e : FileFormatTable().Entries()) {
    // Entries without a ReadProc cannot be loaded through the table, so their extensions stay out
    // of an open dialog.
    if (!e->ReadProc) continue;
    // Extensions are separated by semicolons and carry no "*."; a value such as "TIF;tiff;" would
    // give "*.tif" and "*.tiff", the empty tail being dropped.
    for (const QString& ext : QString::fromStdString(e->Extensions).split(QLatin1Char(';'), Qt::SkipEmptyParts))
      out << QStringLiteral("*.") + ext.toLower();
  }
  return out;
}

// The first entry: every pattern of the other entries, of the format table and of the videos.
TFileFilter AllImageFilesFilter(const QList<TFileFilter>& typed) {
  QStringList patterns;
  auto add = [&patterns](const QString& p) {
    // "*.*" is left out because it would make the combined entry match everything. Duplicates are
    // compared without case, and the first spelling met stays.
    if (p != QLatin1String("*.*") && !patterns.contains(p, Qt::CaseInsensitive)) patterns << p;
  };
  for (const TFileFilter& f : typed)
    for (const QString& p : f.Patterns) add(p);
  for (const QString& p : FormatTablePatterns()) add(p);
  for (const char* p : kMoreVideoPatterns) add(QString::fromLatin1(p));
  TFileFilter all;
  all.Patterns = patterns;
  // Same shape as the fixed descriptions: the patterns joined by semicolons in a closing group.
  all.Description = QStringLiteral("Image files (") + patterns.join(QLatin1Char(';')) + QLatin1Char(')');
  return all;
}

}  // namespace

QList<TFileFilter> ImageFileFilters() {
  // The patterns are the ones named in each description.
  static const char* const kDescriptions[] = {
      "All files (*.*)",
      "TIFF Bitmap (*.tif;*.tiff;*.fax;*.g3n;*.g3f;*.xif)",
      "CompuServe Bitmap (*.gif)",
      "JPEG Bitmap (*.jpg;*.jpeg;*.jpe;*.jif)",
      "PaintBrush (*.pcx)",
      "Windows Bitmap (*.bmp;*.dib;*.rle)",
      "Windows Icon (*.ico)",
      "Windows Cursor (*.cur)",
      "Portable Network Graphics (*.png)",
      "Windows Metafile (*.wmf)",
      "Enhanced Windows Metafile (*.emf)",
      "Targa Bitmap (*.tga;*.targa;*.vda;*.icb;*.vst;*.pix)",
      "Portable Pixmap, GrayMap, BitMap (*.pxm;*.ppm;*.pgm;*.pbm;*.pam)",
      "Wireless Bitmap (*.wbmp)",
      "JPEG2000 (*.jp2;*.jph;*.jpf;*.jpx)",
      "JPEG2000 Code Stream (*.j2k;*.jpc;*.j2c;*.jhc)",
      "Multipage PCX (*.dcx)",
      "Camera RAW (*.crw;*.cr2;*.nef;*.raw;*.pef;*.raf;*.x3f;*.bay;*.orf;*.srf;*.mrw;*.dcr;*.sr2)",
      "Windows Video (*.avi)",
      "Mpeg (*.mpeg;*.mpg)",
      "Windows Media Video (*.wmv)",
  };
  QList<TFileFilter> out;
  // Anchored at the end, so only a closing group counts: "Windows Bitmap (*.bmp;*.dib;*.rle)"
  // yields three patterns. A description without such a group would get an empty pattern list.
  static const QRegularExpression kPatterns(QStringLiteral("\\(([^()]*)\\)$"));
  for (const char* d : kDescriptions) {
    TFileFilter f;
    f.Description = QString::fromLatin1(d);
    const auto m = kPatterns.match(f.Description);
    f.Patterns = m.captured(1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    out << f;
  }
  // The combined entry is built from the 21 typed ones before it is prepended, so it becomes the
  // first of 22 and "All files" the second.
  out.prepend(AllImageFilesFilter(out));
  return out;
}

bool TDialogPrompts::AskYesNo(QWidget* parent, const QString& text, const QString& caption) {
  // No is the default button, so a stray Enter does not confirm; whatever result is not Yes counts
  // as false.
  return QMessageBox::question(parent, caption, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
         QMessageBox::Yes;
}

void TDialogPrompts::ShowInformation(QWidget* parent, const QString& text, const QString& caption) {
  QMessageBox::information(parent, caption, text, QMessageBox::Ok);
}

void TDialogPrompts::ShowError(QWidget* parent, const QString& text, const QString& caption) {
  QMessageBox::critical(parent, caption, text, QMessageBox::Ok);
}

// Qt reads the patterns of a filter from its last parenthesised group, separated by blanks,
// and matches them case-sensitively here; the shown description keeps its own text.
static QString QtFilter(const TFileFilter& f) {
  QStringList patterns;
  for (const QString& p : f.Patterns) {
    // As a plain wildcard "*.*" needs a dot in the name; "*" also matches names without an
    // extension.
    if (p == QLatin1String("*.*")) {
      patterns << QStringLiteral("*");
      continue;
    }
    patterns << p;
    // Adds the upper-case spelling, so "*.gif" becomes "*.gif *.GIF"; a pattern without lower-case
    // letters is not listed twice.
    if (p.toUpper() != p) patterns << p.toUpper();
  }
  return f.Description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

QStringList TDialogPrompts::ChooseImageFiles(QWidget* parent, const QString& folder, const QList<TFileFilter>& filters) {
  QFileDialog dialog(parent);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // Hides the group that QtFilter appends, so the user sees just the description with its own
  // pattern list.
  dialog.setOption(QFileDialog::HideNameFilterDetails, true);
  dialog.setOption(QFileDialog::ReadOnly, true);
  if (!folder.isEmpty()) dialog.setDirectory(folder);
  QStringList qtFilters;
  for (const auto& f : filters) qtFilters << QtFilter(f);
  dialog.setNameFilters(qtFilters);
  // The guard matters because first() must not be called on an empty list.
  if (!qtFilters.isEmpty()) dialog.selectNameFilter(qtFilters.first());
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.selectedFiles();
}

QString TDialogPrompts::ChooseSaveFile(QWidget* parent) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // A name typed without an extension gets one: "anim" comes back as "anim.gif".
  dialog.setDefaultSuffix(QStringLiteral("gif"));
  dialog.setNameFilters({QStringLiteral("GIF Image (*.gif)")});
  dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList files = dialog.selectedFiles();
  return files.isEmpty() ? QString() : files.first();
}

int TDialogPrompts::AskAddMode(QWidget* parent, TThumbStrip& source, TVideoRateChoice* rate) {
  // Without a rate the dialog is given 0 frames per second.
  TFrmAddImage dialog(source, appDir_, parent, rate ? rate->Fps : 0);
  dialog.exec();
  // The rate is written back whatever mode was chosen; the result of exec() is not looked at,
  // since AddMode() carries the outcome.
  if (rate) rate->Fps = dialog.VideoFps();
  return dialog.AddMode();
}

bool TDialogPrompts::AskNumber(QWidget* parent, const QString& text, const QString& caption, double value, double min,
                               double max, int decimals, double& answer) {
  bool ok = false;
  const double v = QInputDialog::getDouble(parent, caption, text, value, min, max, decimals, &ok);
  // On cancel the caller's answer keeps its previous value.
  if (ok) answer = v;
  return ok;
}

}  // namespace vantrel::app
