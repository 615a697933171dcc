// Small helpers of the windows: placing a control under its component name, colours written
// as 0xBBGGRR, and the plain push button of the dialogs.
#pragma once

#include <QColor>
#include <QPushButton>
#include <QString>

#include "app/chrome/design_properties.h"

namespace vantrel::app {

// Gives a widget its component name, position and size in one call.
void Place(QWidget* w, const char* name, int left, int top, int width, int height);

// Colour from a value in the form 0xBBGGRR.
QColor ColorFromBGR(unsigned value);

class TButton : public QPushButton, public chrome::TDesignProperties<TButton> {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
  Q_PROPERTY(int Left READ Left WRITE SetLeft)
  Q_PROPERTY(int Top READ Top WRITE SetTop)
  Q_PROPERTY(int Width READ Width WRITE SetWidth)
  Q_PROPERTY(int Height READ Height WRITE SetHeight)
 public:
  explicit TButton(QWidget* parent = nullptr) : QPushButton(parent) {}
  QString Caption() const { return text(); }
  void SetCaption(const QString& s) { setText(s); }
};

}  // namespace vantrel::app
