// The add-mode dialog: append the new frames, insert them at a position chosen in the dialog's
// own strip of the current frames, or replace the list.
#pragma once

#include <QDialog>

#include "app/controls.h"
#include "app/thumb_strip.h"

namespace vantrel::app {

class TSkinButton;

class TFrmAddImage : public QDialog {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ windowTitle WRITE setWindowTitle)
 public:
  TFrmAddImage(TThumbStrip& source, QWidget* parent = nullptr, const QString& appDir = QString());

  // kAddModeCancelled unless the dialog closed with OK; then append, replace or the position
  // selected in the dialog's strip (-1 when none).
  int AddMode() const;

  // Fills the position strip with copies of the source's thumbnails numbered from 1.
  void FillPositionStrip(TThumbStrip& source);

  TRadioButton* RzRadioButton1;  // append
  TRadioButton* RzRadioButton2;  // insert at
  TRadioButton* RzRadioButton3;  // replace
  TPanel* RzPanel1;
  TThumbStrip* FrameStrip;
  TButton* BtnOk;
  TButton* BtnCancel;
  TSkinButton* BtnSysClose;
  TLabel* Label1;
  TLabel* LabelMove;

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  void RzRadioButton2Click();

  TThumbStrip& source_;
  QPixmap background_;
};

}  // namespace vantrel::app
