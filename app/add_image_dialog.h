// The add-mode dialog: append the new frames, insert them at a position chosen in the dialog's
// own strip of the current frames, or replace the list.
#pragma once

#include <QDialog>
#include <QPixmap>

#include "app/chrome/bmp_button.h"
#include "app/chrome/check_box.h"
#include "app/chrome/labels.h"
#include "app/chrome/panels.h"
#include "app/chrome/spin_edit.h"
#include "app/form_util.h"
#include "app/thumb_strip.h"

namespace vantrel::app {

class TFrmAddImage : public QDialog {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ windowTitle WRITE setWindowTitle)
 public:
  // videoFps > 0: the dialog also offers the rate at which frames are taken from videos; with an
  // empty source it asks only that.
  TFrmAddImage(TThumbStrip& source, const QString& appDir, QWidget* parent = nullptr, int videoFps = 0);

  // kAddModeCancelled unless the dialog closed with OK; then append, replace or the position
  // selected in the dialog's strip (-1 when none).
  int AddMode() const;
  // The chosen frames per second of videos (0 when not asked).
  int VideoFps() const;

  // Fills the position strip with a copy of the source's frames, numbered from 1.
  void FillPositionStrip(TThumbStrip& source);

  chrome::TRadioButton* RzRadioButton1;  // append
  chrome::TRadioButton* RzRadioButton2;  // insert at
  chrome::TRadioButton* RzRadioButton3;  // replace
  chrome::TPanel* RzPanel1;
  TThumbStrip* FrameStrip;
  TButton* BtnOk;
  TButton* BtnCancel;
  chrome::TBmpButton* BtnSysClose;
  chrome::TLabel* Label1;
  chrome::TMoveLabel* LabelMove;
  chrome::TLabel* LabelFps;
  chrome::TSpinEdit* SpinEditFps;

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  void RzRadioButton2Click();

  TThumbStrip& source_;
  TFrameList frames_;  // what the position strip shows
  QPixmap background_;
};

}  // namespace vantrel::app
