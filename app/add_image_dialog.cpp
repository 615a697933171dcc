/*
 * Builds a fixed-size, frameless dialog that asks how new frames join a list, and turns the answer
 * into one int. The constructor makes the controls first, then applies window shape, shadow and
 * language texts to them. The strip of current frames stays empty until the insert choice is first
 * clicked; the click handler then copies the source's list into frames_, which the strip shows.
 * Once the dialog has closed, the caller reads AddMode and VideoFps.
 */
#include "app/add_image_dialog.h"

#include <QButtonGroup>
#include <QMouseEvent>
#include <QPainter>

#include "app/chrome/window_chrome.h"
#include "app/form_shadow.h"
#include "app/localisation.h"
#include "app/skin.h"
#include "app/user_prompts.h"

namespace vantrel::app {

// source is kept by reference and read again on a later click, so that strip must outlive the
// dialog.
TFrmAddImage::TFrmAddImage(TThumbStrip& source, const QString& appDir, QWidget* parent, int videoFps)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), source_(source) {
  setObjectName(QStringLiteral("FrmAddImage"));
  setFixedSize(452, 286);
  QFont f(QStringLiteral("Tahoma"));
  f.setPixelSize(11);
  setFont(f);
  // Qt then erases nothing before a paint, so background_ has to cover the whole dialog.
  setAttribute(Qt::WA_OpaquePaintEvent);

  background_ = chrome::DrawDialogBackground(appDir, width(), height());

  LabelMove = new chrome::TMoveLabel(this);
  LabelMove->SetAutoSize(false);
  Place(LabelMove, "LabelMove", 0, 0, width(), 32);
  LabelMove->SetWindow(this);

  BtnSysClose = new chrome::TBmpButton(this);
  Place(BtnSysClose, "BtnSysClose", 389, 1, 47, 20);
  chrome::ApplyButtonSkin(BtnSysClose, appDir, chrome::kDialogCloseSkin);
  BtnSysClose->move(389, 1);
  BtnSysClose->SetHint(QStringLiteral("Close"));
  chrome::ConnectClose(BtnSysClose, this);

  Label1 = new chrome::TLabel(this);
  Label1->setObjectName(QStringLiteral("Label1"));
  QFont bold = font();
  bold.setBold(true);
  Label1->setFont(bold);
  Label1->move(26, 48);
  Label1->SetCaption(QStringLiteral("How do you want to add image files?"));

  auto radio = [this](const char* name, const char* caption, int top) {
    auto* b = new chrome::TRadioButton(this);
    Place(b, name, 26, top, 220, 19);
    b->SetCaption(QString::fromLatin1(caption));
    // setChecked emits no clicked, so checking the default below does not run the handler. The
    // other two choices connect as well, because leaving the insert choice must hide the panel.
    connect(b, &QRadioButton::clicked, this, &TFrmAddImage::RzRadioButton2Click);
    return b;
  };
  RzRadioButton1 = radio("RzRadioButton1", "Append at the end of the list", 76);
  RzRadioButton3 = radio("RzRadioButton3", "Replace the original images", 100);
  RzRadioButton2 = radio("RzRadioButton2", "Insert at ...", 124);
  RzRadioButton2->resize(109 - 26 - 2, 19);  // ends where the position strip begins
  RzRadioButton1->setChecked(true);

  RzPanel1 = new chrome::TPanel(this);
  Place(RzPanel1, "RzPanel1", 109, 124, 318, 114);
  RzPanel1->SetColor(Qt::white);
  RzPanel1->SetBorderColor(ColorFromBGR(0xBA7F02));
  RzPanel1->hide();

  FrameStrip = new TThumbStrip(RzPanel1);
  Place(FrameStrip, "FrameStrip", 1, 1, 316, 112);
  FrameStrip->SetThumbSize(80, 80);
  FrameStrip->SetGaps(2, 6);
  FrameStrip->SetSelection(3, ColorFromBGR(0xBA7F02));
  FrameStrip->SetShowText(true);
  FrameStrip->SetMultiSelect(false);
  FrameStrip->SetTag(0);
  FrameStrip->ItemText = [](int i) { return QString::number(i + 1); };
  connect(FrameStrip, &TThumbStrip::PictureLoaded, this,
          [this](quint64 id, std::shared_ptr<TIEBitmap> picture, bool) {
            // Pictures are matched by frame id, not by position; one whose id is not in frames_ is
            // dropped.
            if (const int i = frames_.IndexOfId(id); i >= 0) frames_[i].Thumbnail = std::move(picture);
          });

  BtnOk = new TButton(this);
  Place(BtnOk, "BtnOk", 270, 250, 75, 23);
  BtnOk->SetCaption(QStringLiteral("&Ok"));
  BtnOk->setDefault(true);
  connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
  BtnCancel = new TButton(this);
  Place(BtnCancel, "BtnCancel", 352, 250, 75, 23);
  BtnCancel->SetCaption(QStringLiteral("&Cancel"));
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

  // Frames per second of videos, under the choices (or alone, for an empty list).
  LabelFps = new chrome::TLabel(this);
  LabelFps->setObjectName(QStringLiteral("LabelFps"));
  LabelFps->move(26, 222);
  LabelFps->SetCaption(QStringLiteral("Frames per second"));
  SpinEditFps = new chrome::TSpinEdit(this);
  Place(SpinEditFps, "SpinEditFps", 26, 240, 60, 21);
  SpinEditFps->SetRange(1, 100);
  SpinEditFps->SetHoldRange(true);
  SpinEditFps->SetColors(ColorFromBGR(0xDCA065), ColorFromBGR(0xF3D28D));
  SpinEditFps->SetValue(videoFps);
  LabelFps->setVisible(videoFps > 0);
  SpinEditFps->setVisible(videoFps > 0);
  // With no frames there is nothing to choose between. RzRadioButton1 is hidden but stays checked,
  // so OK still yields kAddModeAppend.
  if (source.Count() == 0)
    for (QWidget* w : {static_cast<QWidget*>(Label1), static_cast<QWidget*>(RzRadioButton1),
                       static_cast<QWidget*>(RzRadioButton2), static_cast<QWidget*>(RzRadioButton3)})
      w->hide();

  chrome::ApplyWindowRegion(this);
  TFormShadow::AttachTo(this);
  lang::ApplyDialogTexts(this, appDir);
  // Moved only after ApplyDialogTexts, so that a position set by the language texts cannot
  // override this layout.
  if (source.Count() == 0) {
    LabelFps->move(26, 60);
    SpinEditFps->move(26, 80);
  }
}

// isVisibleTo asks whether the box would show if the dialog did. Plain isVisible is false once the
// dialog has closed, which would turn every answer into 0.
int TFrmAddImage::VideoFps() const { return SpinEditFps->isVisibleTo(this) ? SpinEditFps->Value() : 0; }

void TFrmAddImage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawPixmap(0, 0, background_);
}

void TFrmAddImage::RzRadioButton2Click() {
  // Tag 0 means not filled yet. Filling once keeps the position picked in the strip when the user
  // tries another choice and comes back.
  if (RzRadioButton2->isChecked() && FrameStrip->Tag() == 0) {
    FrameStrip->SetTag(1);
    FillPositionStrip(source_);
  }
  RzPanel1->setVisible(RzRadioButton2->isChecked());
}

void TFrmAddImage::FillPositionStrip(TThumbStrip& source) {
  // A source without a model gives an empty list, and the strip then has no selection.
  frames_ = source.Model() ? *source.Model() : TFrameList();
  FrameStrip->SetModel(&frames_);
  if (FrameStrip->Count() > 0) {
    const int sel = source.SelectedIndex();
    // Starts at the source's selected frame, or at the first one when nothing is selected there
    // (-1 becomes 0).
    FrameStrip->SelectOnly(sel >= 0 ? sel : 0);
    FrameStrip->ScrollIntoView(FrameStrip->SelectedIndex());
  }
}

int TFrmAddImage::AddMode() const {
  if (result() != QDialog::Accepted) return kAddModeCancelled;
  if (RzRadioButton1->isChecked()) return kAddModeAppend;
  // The position counts from 0 while the strip's captions count from 1: picking the frame labelled
  // 3 returns 2.
  if (RzRadioButton2->isChecked()) return FrameStrip->SelectedIndex();
  if (RzRadioButton3->isChecked()) return kAddModeReplace;
  return kAddModeCancelled;
}

}  // namespace vantrel::app
