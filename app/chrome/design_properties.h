// Position, size, hint and tag of a widget under the property names the language files use.
// Widgets mix this in (class TPanel : public QFrame, public TDesignProperties<TPanel>) and list
// the Q_PROPERTY lines they expose themselves, since moc reads only the class it compiles. A
// widget that must react to one of them declares its own setter, which hides the one here.
#pragma once

#include <QString>

namespace vantrel::app::chrome {

template <class Widget>
class TDesignProperties {
 public:
  QString Hint() const { return Self().toolTip(); }
  void SetHint(const QString& s) { Self().setToolTip(s); }
  int Left() const { return Self().x(); }
  int Top() const { return Self().y(); }
  int Width() const { return Self().width(); }
  int Height() const { return Self().height(); }
  void SetLeft(int v) { Self().move(v, Self().y()); }
  void SetTop(int v) { Self().move(Self().x(), v); }
  void SetWidth(int v) { Self().resize(v, Self().height()); }
  void SetHeight(int v) { Self().resize(Self().width(), v); }
  int Tag() const { return tag_; }
  void SetTag(int v) { tag_ = v; }

 private:
  Widget& Self() { return static_cast<Widget&>(*this); }
  const Widget& Self() const { return static_cast<const Widget&>(*this); }

  int tag_ = 0;
};

}  // namespace vantrel::app::chrome
