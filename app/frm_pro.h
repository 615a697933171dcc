// The file properties dialog: what the file system and the file's image parameters say about
// the source file of one thumbnail. It only shows information.
#pragma once

#include <QDateTime>
#include <QDialog>
#include <QListWidget>
#include <QLocale>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "imaging/core/bitmap.h"
#include "imaging/core/imageio.h"

namespace vantrel::app {

namespace chrome {
class TBmpButton;
class TImage;
class TLabel;
class TMoveLabel;
}  // namespace chrome
class TButton;

// A list of "label<TAB>value" lines with the value column at a tab stop; lines starting with
// "//" are group headings (drawn without the prefix) while ShowGroups is on.
class TTabbedListBox : public QListWidget {
  Q_OBJECT
  Q_PROPERTY(QStringList Items READ Items WRITE SetItems)
  Q_PROPERTY(QString Hint READ toolTip WRITE setToolTip)
  Q_PROPERTY(int Left READ x WRITE SetLeft)
  Q_PROPERTY(int Top READ y WRITE SetTop)
  Q_PROPERTY(int Width READ width WRITE SetWidth)
  Q_PROPERTY(int Height READ height WRITE SetHeight)

 public:
  static constexpr const char* kGroupPrefix = "//";

  explicit TTabbedListBox(QWidget* parent = nullptr);

  QStringList Items() const;
  void SetItems(const QStringList& items);
  void Add(const QString& line);
  void SetLeft(int v) { move(v, y()); }
  void SetTop(int v) { move(x(), v); }
  void SetWidth(int v) { resize(v, height()); }
  void SetHeight(int v) { resize(width(), v); }

  // Tab stop in average character widths of the list's font.
  int TabStop() const { return tabStop_; }
  void SetTabStop(int chars);
  int TabStopPixels() const;
  int ItemHeight() const { return itemHeight_; }
  void SetItemHeight(int h);
  bool ShowGroups() const { return showGroups_; }
  void SetShowGroups(bool v);
  void SetFrameColor(const QColor& c);
  QColor FrameColor() const { return frameColor_; }

  // Repaints are held back between the two; the pair nests.
  void BeginUpdate();
  void EndUpdate();

 private:
  int tabStop_ = 28;
  int itemHeight_ = 15;
  bool showGroups_ = true;
  int updateDepth_ = 0;
  QColor frameColor_;
};

class TFrmPro : public QDialog {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ windowTitle WRITE setWindowTitle)

 public:
  explicit TFrmPro(const QString& appDir = QString(), QWidget* parent = nullptr);
  ~TFrmPro() override;

  // Opens the dialog for the source file and frame index of one thumbnail and waits for it to
  // close.
  static void ShowProperties(const QString& fileName, int sourceIndex, const QString& appDir = QString(),
                             QWidget* parent = nullptr);

  // The frame index the dialog was opened for.
  int SourceIndex() const { return sourceIndex_; }
  void SetSourceIndex(int index) { sourceIndex_ = index; }

  // Fills the icon, the file name and the list for the file.
  void FillProperties(const QString& fileName);
  // The file name as shown (LabelFName shows it with break chances after separators).
  const QString& FileName() const { return fileName_; }
  // The desktop's type name for the file, by its extension.
  const QString& TypeName() const { return typeName_; }

  // "0KB" for 0; else the size rounded to kilobytes (halves to even, at least 1) with the
  // locale's thousands separators, followed by "KB".
  static QString FormatKB(int64_t size, const QLocale& locale = QLocale());
  // A whole number with the locale's thousands separators.
  static QString FormatThousands(int64_t value, const QLocale& locale = QLocale());
  // Local short date and long time, without a time zone (the time is already local).
  static QString FormatFileTime(const QDateTime& time, const QLocale& locale = QLocale());

  struct TFileFacts {
    int64_t Size = 0;
    QDateTime Created;
    QDateTime Accessed;
    QDateTime Written;
  };
  // The file's size and times; false when the file cannot be opened for reading.
  static bool GetFileTimesAndSize(const QString& fileName, TFileFacts& facts);

  // ---- controls (component names as in the language files) ----
  chrome::TMoveLabel* LabelMove;
  chrome::TBmpButton* BtnSysClose;
  chrome::TImage* ImageIcon;
  chrome::TLabel* LabelFName;
  TTabbedListBox* ListBoxGeneral;
  TButton* BtnOk;
  TIEBitmap AIOBitmap;  // target of the one video frame read for a video's size
  TImageIO AIO;

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  void AddImageLines(const QString& fileName);
  QString Line(const char* key, const QString& value) const;

  QString appDir_;
  QString fileName_;
  QString typeName_;
  QPixmap background_;
  int sourceIndex_ = 0;
};

}  // namespace vantrel::app
