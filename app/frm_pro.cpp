/*
 * Shows what the file system and the imaging code can tell about one source file, in a frameless
 * modal dialog. ShowProperties sets the frame index before it calls FillProperties, because the
 * index picks the frame whose parameters are read. FillProperties lists the name, type, size and
 * times, then AddImageLines reads the picture through AIO and adds its lines to the same list. The
 * list keeps plain text: the delegate splits a line at its tab, or spots the group prefix, each
 * time it paints, so the tab stop and the group setting can change without refilling.
 */
#include "app/frm_pro.h"

#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QMimeDatabase>
#include <QPainter>
#include <QScreen>
#include <QStyledItemDelegate>
#include <algorithm>
#include <exception>
#include <filesystem>

#include "app/app_env.h"
#include "app/chrome/bmp_button.h"
#include "app/chrome/labels.h"
#include "app/chrome/panels.h"
#include "app/chrome/window_chrome.h"
#include "app/form_shadow.h"
#include "app/form_util.h"
#include "app/localisation.h"
#include "app/skin.h"
#include "imaging/core/detect.h"
#include "imaging/frames/frame_prep.h"

namespace vantrel::app {

namespace {

// Longest type name kept, in QString characters; FillProperties cuts the rest off.
constexpr int kTypeNameMax = 80;
const QColor kHeadingText(0x2F, 0x56, 0x76);
const QColor kHeadingFill(0xEE, 0xF3, 0xF8);
const QColor kSelectedFill(0xDD, 0xE8, 0xF3);

// Draws a line as "label<TAB>value" with the value at the list's tab stop, or as a group
// heading.
class TTabbedItemDelegate : public QStyledItemDelegate {
 public:
  // The list is also the QObject parent and deletes the delegate, so list_ stays valid as long as
  // the delegate lives.
  explicit TTabbedItemDelegate(TTabbedListBox* list) : QStyledItemDelegate(list), list_(list) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    // The same height for every row, which setUniformItemSizes in the list's constructor relies
    // on.
    return QSize(option.rect.width(), list_->ItemHeight());
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QString text = index.data(Qt::DisplayRole).toString();
    const QRect r = option.rect;
    p->save();
    p->setFont(option.font);
    const QString prefix = QString::fromLatin1(TTabbedListBox::kGroupPrefix);
    // With groups switched off, a prefixed line falls to the other branch and is drawn as ordinary
    // text, slashes included. A heading looks the same whether it is selected or not.
    if (list_->ShowGroups() && text.startsWith(prefix)) {
      p->fillRect(r, kHeadingFill);
      QFont bold = option.font;
      bold.setBold(true);
      p->setFont(bold);
      p->setPen(kHeadingText);
      p->drawText(r.adjusted(3, 0, -3, 0), Qt::AlignVCenter | Qt::AlignLeft, text.mid(prefix.size()));
    } else {
      if (option.state & QStyle::State_Selected) p->fillRect(r, kSelectedFill);
      p->setPen(option.palette.color(QPalette::Text));
      const qsizetype tab = text.indexOf(QLatin1Char('\t'));
      // A line without a tab is all label, and no value is drawn for it.
      const QString label = tab < 0 ? text : text.left(tab);
      const int stop = r.left() + list_->TabStopPixels();
      // The label starts 10 pixels in and ends 4 before the stop: with the row at 0 and the stop
      // at 168 it covers 10 to 164. The lower bound of 0 covers tab stops under 14 pixels.
      const QRect labelRect(r.left() + 10, r.top(), std::max(0, stop - r.left() - 14), r.height());
      const QFontMetrics fm(option.font);
      p->drawText(labelRect, Qt::AlignVCenter | Qt::AlignLeft, fm.elidedText(label, Qt::ElideRight, labelRect.width()));
      if (tab >= 0) {
        const QRect valueRect(stop, r.top(), std::max(0, r.right() - stop - 2), r.height());
        p->drawText(valueRect, Qt::AlignVCenter | Qt::AlignLeft,
                    fm.elidedText(text.mid(tab + 1), Qt::ElideRight, valueRect.width()));
      }
    }
    p->restore();
  }

 private:
  TTabbedListBox* list_;
};

// Break chances after the folder separators, so that a long path wraps inside its label.
QString WithBreaks(const QString& path) {
  QString out;
  // An eighth more room for the added characters; this is only an estimate, and the string still
  // grows if a path has more separators.
  out.reserve(path.size() + path.size() / 8);
  for (QChar c : path) {
    out += c;
    // U+200B has no width but lets the line break there. The result is for display only, so
    // fileName_ and the tool tip keep the plain path.
    if (c == QLatin1Char('/')) out += QChar(0x200B);
  }
  return out;
}

QString Utf8(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

}  // namespace

// ---- TTabbedListBox ----

TTabbedListBox::TTabbedListBox(QWidget* parent) : QListWidget(parent) {
  setItemDelegate(new TTabbedItemDelegate(this));
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  SetFrameColor(QColor(0x02, 0x7F, 0xBA));
}

// Returns the raw lines with their tabs and group prefixes, so the result can be given back to
// SetItems unchanged.
QStringList TTabbedListBox::Items() const {
  QStringList out;
  out.reserve(count());
  for (int i = 0; i < count(); ++i) out << item(i)->text();
  return out;
}

void TTabbedListBox::SetItems(const QStringList& items) {
  // Keeps the emptied list from being painted between clear and addItems. Inside an outer
  // BeginUpdate, painting stays held until that one ends.
  BeginUpdate();
  clear();
  addItems(items);
  EndUpdate();
}

void TTabbedListBox::Add(const QString& line) { addItem(line); }

void TTabbedListBox::SetTabStop(int chars) {
  tabStop_ = std::max(0, chars);
  viewport()->update();
}

int TTabbedListBox::TabStopPixels() const {
  // The average width of the Latin letters, as dialog units measure it; the font's own average
  // can be that of a wide fallback face (a CJK one under an East Asian locale).
  static const QString kLetters = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
  // 52 letters divided by 26 give twice the average width; adding 1 and halving rounds it. An
  // advance of 290 gives 11, then 12 / 2 = 6, so the default stop of 28 lies at 168 pixels.
  const int average = (QFontMetrics(font()).horizontalAdvance(kLetters) / 26 + 1) / 2;
  return tabStop_ * average;
}

void TTabbedListBox::SetItemHeight(int h) {
  itemHeight_ = std::max(1, h);
  // Row positions are worked out before painting, so a new height needs a new layout, where the
  // tab stop and the groups need only a repaint.
  doItemsLayout();
}

void TTabbedListBox::SetShowGroups(bool v) {
  showGroups_ = v;
  viewport()->update();
}

void TTabbedListBox::SetFrameColor(const QColor& c) {
  frameColor_ = c;
  // This replaces the whole style sheet, so the white background has to be given again with each
  // colour. The name has the form #RRGGBB and leaves alpha out.
  setStyleSheet(QStringLiteral("QListWidget { border: 1px solid %1; background: white; }").arg(c.name()));
}

void TTabbedListBox::BeginUpdate() {
  // Only the outermost call switches updates off; inner ones just count.
  if (updateDepth_++ == 0) setUpdatesEnabled(false);
}

void TTabbedListBox::EndUpdate() {
  // A call without a matching BeginUpdate is ignored, so the depth cannot become negative.
  if (updateDepth_ > 0 && --updateDepth_ == 0) setUpdatesEnabled(true);
}

// ---- TFrmPro ----

TFrmPro::TFrmPro(const QString& appDir, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), AIO(&AIOBitmap) {
  appDir_ = appDir.isEmpty() ? AppDir() : appDir;
  // Later code can append file names to appDir_ directly, since it ends with a slash from here on.
  if (!appDir_.endsWith(QLatin1Char('/'))) appDir_ += QLatin1Char('/');
  setObjectName(QStringLiteral("FrmPro"));
  setFixedSize(362, 466);
  QFont f(QStringLiteral("Tahoma"));
  f.setPixelSize(11);
  setFont(f);
  // Painted entirely by us from one picture.
  setAttribute(Qt::WA_OpaquePaintEvent);

  // Needs the fixed size set above. paintEvent draws just this picture, and with
  // WA_OpaquePaintEvent nothing clears the parts it would not cover.
  background_ = chrome::DrawDialogBackground(appDir_, width(), height());

  const QString title = lang::Msg("MS_Caption_1");
  setWindowTitle(title);
  LabelMove = new chrome::TMoveLabel(this);
  Place(LabelMove, "LabelMove", 0, 0, width(), 32);
  LabelMove->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  LabelMove->SetTextColor(Qt::white);
  QFont bold = font();
  bold.setBold(true);
  LabelMove->setFont(bold);
  LabelMove->SetCaption(QStringLiteral("   ") + title);

  // Created after LabelMove, which spans the full width, so the button lies on top of it and gets
  // its own clicks.
  BtnSysClose = new chrome::TBmpButton(this);
  chrome::ApplyButtonSkin(BtnSysClose, appDir_, chrome::kDialogCloseSkin);
  Place(BtnSysClose, "BtnSysClose", 299, 1, 47, 20);
  BtnSysClose->SetHint(QStringLiteral("Close"));
  connect(BtnSysClose, &QAbstractButton::clicked, this, &QDialog::reject);

  ImageIcon = new chrome::TImage(this);
  Place(ImageIcon, "ImageIcon", 14, 52, 32, 32);
  ImageIcon->SetStretch(true);

  LabelFName = new chrome::TLabel(this);
  LabelFName->SetAutoSize(false);
  Place(LabelFName, "LabelFName", 54, 54, 295, 29);
  LabelFName->setWordWrap(true);
  LabelFName->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  ListBoxGeneral = new TTabbedListBox(this);
  Place(ListBoxGeneral, "ListBoxGeneral", 12, 92, 337, 327);

  BtnOk = new TButton(this);
  Place(BtnOk, "BtnOk", 270, 432, 75, 23);
  BtnOk->SetCaption(QStringLiteral("&Ok"));
  BtnOk->setDefault(true);
  // Ok and Close differ only in the dialog's result code, which ShowProperties does not use.
  connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);

  chrome::ApplyWindowRegion(this);
  TFormShadow::AttachTo(this);
  // Runs once all controls exist and carry the component names by which the language files list
  // them.
  lang::ApplyDialogTexts(this, appDir_);

  // Centre minus centre gives the top left corner: a free area of 1920 by 1040 at the origin has
  // its centre at (959, 519), the dialog at (180, 232), so it moves to (779, 287).
  if (QScreen* s = QGuiApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());
}

TFrmPro::~TFrmPro() = default;

void TFrmPro::ShowProperties(const QString& fileName, int sourceIndex, const QString& appDir, QWidget* parent) {
  TFrmPro dialog(appDir, parent);
  dialog.SetSourceIndex(sourceIndex);
  dialog.FillProperties(fileName);
  dialog.exec();
}

void TFrmPro::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawPixmap(0, 0, background_);
}

// The delegate splits at the first tab, so the label text must not contain one; a tab in the value
// would stay in the value.
QString TFrmPro::Line(const char* key, const QString& value) const {
  return lang::Msg(key) + QLatin1Char('\t') + value;
}

QString TFrmPro::FormatThousands(int64_t value, const QLocale& locale) {
  return locale.toString(qlonglong(value));
}

QString TFrmPro::FormatKB(int64_t size, const QLocale& locale) {
  // Answered first, because the minimum of 1 below would otherwise turn an empty file into 1KB.
  if (size == 0) return QStringLiteral("0KB");
  // Nearest kilobyte, halves to even, in integers so that large sizes stay exact.
  int64_t kb = size / 1024;
  const int64_t rest = size % 1024;
  // 1536 bytes are 1 rest 512, and the odd 1 goes up to 2; 2560 bytes are 2 rest 512, and the even
  // 2 stays.
  if (rest > 512 || (rest == 512 && (kb & 1))) ++kb;
  // Sizes from 1 to 512 bytes round to 0 but are shown as 1KB, so 0KB is left to empty files.
  if (kb == 0) kb = 1;
  return FormatThousands(kb, locale) + QStringLiteral("KB");
}

QString TFrmPro::FormatFileTime(const QDateTime& time, const QLocale& locale) {
  // The line then shows its label with no value.
  if (!time.isValid()) return QString();
  const QDateTime local = time.toLocalTime();
  // The long time format without its time zone part.
  const QString pattern = locale.timeFormat(QLocale::LongFormat);
  QString timeFormat;
  bool quoted = false;
  for (QChar c : pattern) {
    // The quotes are copied too, since QLocale needs them to tell literal text from format
    // letters. A t inside quotes is text and stays: "HH:mm:ss t" becomes "HH:mm:ss " and is then
    // trimmed.
    if (c == QLatin1Char('\'')) quoted = !quoted;
    if (!quoted && c == QLatin1Char('t')) continue;
    timeFormat += c;
  }
  timeFormat = timeFormat.trimmed();
  return locale.toString(local.date(), QLocale::ShortFormat) + QLatin1Char(' ') + locale.toString(local.time(), timeFormat);
}

bool TFrmPro::GetFileTimesAndSize(const QString& fileName, TFileFacts& facts) {
  QFile file(fileName);
  // Opening the file is the test for readability; on failure facts is left untouched.
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QFileInfo info(fileName);
  facts.Size = file.size();
  facts.Created = info.birthTime();
  // File systems that keep no birth time: the time the file's entry last changed.
  if (!facts.Created.isValid()) facts.Created = info.metadataChangeTime();
  facts.Accessed = info.lastRead();
  facts.Written = info.lastModified();
  return true;
}

void TFrmPro::FillProperties(const QString& fileName) {
  fileName_ = fileName;
  LabelFName->SetCaption(WithBreaks(fileName));
  LabelFName->setToolTip(fileName);

  // Icon and type name by the name's extension, as the desktop shows them.
  const QMimeType mime = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
  // The file has not been opened up to here, so this also works for one that is missing. An
  // unknown extension gives the default MIME type.
  typeName_ = mime.comment().left(kTypeNameMax);
  QIcon icon = QIcon::fromTheme(mime.iconName());
  // The theme may lack the exact type, or there may be no theme at all, hence the step to the
  // generic icon and then to the plain file icon.
  if (icon.isNull()) icon = QIcon::fromTheme(mime.genericIconName());
  if (icon.isNull()) icon = QFileIconProvider().icon(QAbstractFileIconProvider::File);
  ImageIcon->SetPicture(icon.pixmap(32, 32));

  ListBoxGeneral->BeginUpdate();
  try {
    ListBoxGeneral->clear();
    ListBoxGeneral->Add(QString::fromLatin1(TTabbedListBox::kGroupPrefix) + lang::Msg("MS_Pro_1"));
    ListBoxGeneral->Add(Line("MS_Pro_2", QFileInfo(fileName).fileName()));
    ListBoxGeneral->Add(Line("MS_Pro_3", typeName_));

    TFileFacts facts;
    // When the file cannot be opened these four lines are left out, but the image lines are still
    // tried.
    if (GetFileTimesAndSize(fileName, facts)) {
      const QLocale locale;
      // 1536 bytes read "2KB (1,536Byte)" in an English locale: rounded first, exact in brackets.
      ListBoxGeneral->Add(Line("MS_Pro_4", FormatKB(facts.Size, locale) + QStringLiteral(" (") +
                                               FormatThousands(facts.Size, locale) + QStringLiteral("Byte)")));
      ListBoxGeneral->Add(Line("MS_Pro_5", FormatFileTime(facts.Created, locale)));
      ListBoxGeneral->Add(Line("MS_Pro_6", FormatFileTime(facts.Accessed, locale)));
      ListBoxGeneral->Add(Line("MS_Pro_7", FormatFileTime(facts.Written, locale)));
    }

    AddImageLines(fileName);
  } catch (const std::exception&) {
    // What was found before the failure stays listed; the dialog only informs.
  }
  // Also reached after a caught exception, as the catch block does not leave the method; otherwise
  // the list would stay with its updates switched off.
  ListBoxGeneral->EndUpdate();
}

void TFrmPro::AddImageLines(const QString& fileName) {
  const std::filesystem::path path = ToPath(fileName);
  TIOParamsVals& params = AIO.Params();
  // AIO lives as long as the dialog, so params may still hold values from an earlier
  // FillProperties call.
  params.ClearInfo();
  const int code = DetectFileFormat(path, false);
  // Set before ParamsFromFile reads the file. A video does not take its frame from here but from
  // the LoadFromAVI call below.
  if (code == fmtGIF || code == fmtTIFF || code == fmtICO || code == fmtDCX) params.SetFrameIndex(sourceIndex_);
  if (code == fmtAVI) {
    // A parameters-only read knows no video format: the size and frame delay come from the
    // stream and one decoded frame.
    const int frames = AIO.OpenAVIFile(path);
    // An index past the end takes the last frame: 12 in a video of 10 frames reads frame 9. The
    // test for frames also keeps clamp from getting an upper bound of -1.
    if (frames > 0) AIO.LoadFromAVI(std::clamp(sourceIndex_, 0, frames - 1));
    const bool read = frames > 0 && !AIO.Aborting();
    AIO.CloseAVIFile();
    // Set by hand, because this branch skips ParamsFromFile; a failed read then ends at the test
    // below like any unknown file.
    params.FileFormat = read ? fmtAVI : fmtUnknown;
  } else {
    AIO.ParamsFromFile(path);
  }
  if (params.FileFormat == fmtUnknown) return;

  const QString prefix = QString::fromLatin1(TTabbedListBox::kGroupPrefix);
  ListBoxGeneral->Add(prefix + lang::Msg("MS_Pro_8"));
  int shownWidth = 0, shownHeight = 0;
  ShownSize(params, shownWidth, shownHeight);
  ListBoxGeneral->Add(Line("MS_Pro_9", QString::number(shownWidth) + QStringLiteral(" PIX")));
  ListBoxGeneral->Add(Line("MS_Pro_10", QString::number(shownHeight) + QStringLiteral(" PIX")));
  ListBoxGeneral->Add(QStringLiteral("DPI X\t") + QString::number(params.ResolutionX) + QStringLiteral(" DPI"));
  ListBoxGeneral->Add(QStringLiteral("DPI Y\t") + QString::number(params.ResolutionY) + QStringLiteral(" DPI"));
  ListBoxGeneral->Add(Line("MS_Pro_11", QString::number(FileFrameCount(path))));
  // The index is listed as it was given, counted from 0 and not clamped, even if a video was read
  // at another frame.
  ListBoxGeneral->Add(Line("MS_Pro_19", QString::number(sourceIndex_)));
  // GIF counts delays in hundredths of a second, so 7 is shown as 70msec; widening to 64 bits
  // first keeps the product from overflowing. Formats other than GIF and AVI get no delay line.
  if (params.FileFormat == fmtGIF)
    ListBoxGeneral->Add(Line("MS_Pro_20", QString::number(int64_t(params.GifDelay) * 10) + QStringLiteral("msec")));
  else if (params.FileFormat == fmtAVI)
    ListBoxGeneral->Add(Line("MS_Pro_20", QString::number(params.AviFrameDelay) + QStringLiteral("msec")));

  // Listed for every recognised format; an empty tag leaves its label without a value.
  ListBoxGeneral->Add(prefix + lang::Msg("MS_Pro_12"));
  ListBoxGeneral->Add(Line("MS_Pro_13", Utf8(params.TagArtist)));
  ListBoxGeneral->Add(Line("MS_Pro_14", Utf8(params.TagXPTitle)));
  ListBoxGeneral->Add(Line("MS_Pro_15", Utf8(params.TagXPComment)));
  ListBoxGeneral->Add(Line("MS_Pro_16", Utf8(params.TagXPAuthor)));
  ListBoxGeneral->Add(Line("MS_Pro_17", Utf8(params.TagXPKeywords)));
  ListBoxGeneral->Add(Line("MS_Pro_18", Utf8(params.TagXPSubject)));
}

}  // namespace vantrel::app
