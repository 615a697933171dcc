// A menu item with the language files' properties; its Tag carries a value for its handler
// (the language index of the language menu, a thumbnail index).
#pragma once

#include <QAction>
#include <QString>

namespace vantrel::app::chrome {

class TMenuItem : public QAction {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
  Q_PROPERTY(int Tag READ Tag WRITE SetTag)

 public:
  TMenuItem(const char* name, const QString& caption, QObject* parent);
  QString Caption() const { return text(); }
  void SetCaption(const QString& s) { setText(s); }
  QString Hint() const { return toolTip(); }
  void SetHint(const QString& s) { setToolTip(s); }
  int Tag() const { return tag_; }
  void SetTag(int v) { tag_ = v; }

 private:
  int tag_ = 0;
};

}  // namespace vantrel::app::chrome
