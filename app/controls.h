// Small controls of the windows. Each keeps the component name it is addressed by as its
// objectName and exposes the properties the language files set (Caption, Hint, Left, Top,
// Width, Height, Items) as Qt properties; Tag is the program's own per-control integer.
#pragma once

#include <QAction>
#include <QCheckBox>
#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QWidget>

// Only pointers to QToolButton appear below, so this declaration is enough; code that works on the
// spin edit's buttons needs the full Qt header.
class QToolButton;

namespace vantrel::app {

// Geometry helpers shared by the controls' Left/Top/Width/Height properties.
void SetLeft(QWidget* w, int v);
void SetTop(QWidget* w, int v);
void SetWidthPx(QWidget* w, int v);
void SetHeightPx(QWidget* w, int v);

// Gives a widget its component name, position and size in one call.
void Place(QWidget* w, const char* name, int left, int top, int width, int height);

// A QLabel that adds the mouse signals QLabel lacks and remembers whether it may size itself to
// its text. Position, size, text and tooltip stay in the Qt base and are read from there on each
// call, so the properties cannot drift from the widget's real state. The geometry writers go
// through free helpers that accept any QWidget, as the controls derive from different Qt classes
// and share no base of their own.
class TLabel : public QLabel {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
  Q_PROPERTY(int Left READ Left WRITE SetLeftProp)
  Q_PROPERTY(int Top READ Top WRITE SetTopProp)
  Q_PROPERTY(int Width READ Width WRITE SetWidthProp)
  Q_PROPERTY(int Height READ Height WRITE SetHeightProp)
  Q_PROPERTY(int Tag READ Tag WRITE SetTag)
 public:
  explicit TLabel(QWidget* parent = nullptr);
  QString Caption() const { return text(); }
  void SetCaption(const QString& s);
  QString Hint() const { return toolTip(); }
  void SetHint(const QString& s) { setToolTip(s); }
  // x() counts from the parent's left edge, not the window's: a label with Left 20 in a panel with
  // Left 100 sits 120 pixels into whatever holds the panel.
  int Left() const { return x(); }
  int Top() const { return y(); }
  int Width() const { return width(); }
  int Height() const { return height(); }
  // A member named SetLeft would hide the free function, because name lookup stops at class scope,
  // and this two-argument call would no longer compile. The same holds for SetTop.
  void SetLeftProp(int v) { SetLeft(this, v); }
  void SetTopProp(int v) { SetTop(this, v); }
  // An explicit size ends self-sizing, and one dimension is enough: writing Width alone clears the
  // flag for the height too. The flag is cleared first, so that nothing set off by the resize
  // still finds a self-sizing label. A later SetAutoSize(true) only sets the flag again and does
  // not resize by itself.
  void SetWidthProp(int v) { autoSize_ = false; SetWidthPx(this, v); }
  void SetHeightProp(int v) { autoSize_ = false; SetHeightPx(this, v); }
  int Tag() const { return tag_; }
  void SetTag(int v) { tag_ = v; }
  // A label that sizes itself to its text (the default) or keeps the size it was given.
  void SetAutoSize(bool v) { autoSize_ = v; }
  void SetTextColor(const QColor& c);

 signals:
  void clicked();
  // The event belongs to Qt and lives only while it is being delivered. Receivers must connect
  // directly, use it inside the slot and not keep the pointer.
  void pressed(QMouseEvent* event);

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  // Qt reports font, style and enabled-state changes here. A new font alters the room the text
  // needs although the caption stays the same.
  void changeEvent(QEvent* e) override;

 private:
  int tag_ = 0;
  bool autoSize_ = true;
  bool pressedInside_ = false;
};

// Keeps nothing but the tag itself; the checked state remains in QCheckBox and has no property
// among those declared here.
class TCheckBox : public QCheckBox {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
  Q_PROPERTY(int Left READ Left WRITE SetLeftProp)
  Q_PROPERTY(int Top READ Top WRITE SetTopProp)
  Q_PROPERTY(int Width READ Width WRITE SetWidthProp)
  Q_PROPERTY(int Height READ Height WRITE SetHeightProp)
  Q_PROPERTY(int Tag READ Tag WRITE SetTag)
 public:
  explicit TCheckBox(QWidget* parent = nullptr);
  QString Caption() const { return text(); }
  // Qt takes a single ampersand in the text as the mark of a keyboard shortcut: "&Save" shows Save
  // with S as its key, and a literal ampersand has to be written twice.
  void SetCaption(const QString& s) { setText(s); }
  QString Hint() const { return toolTip(); }
  void SetHint(const QString& s) { setToolTip(s); }
  int Left() const { return x(); }
  int Top() const { return y(); }
  int Width() const { return width(); }
  int Height() const { return height(); }
  void SetLeftProp(int v) { SetLeft(this, v); }
  void SetTopProp(int v) { SetTop(this, v); }
  void SetWidthProp(int v) { SetWidthPx(this, v); }
  void SetHeightProp(int v) { SetHeightPx(this, v); }
  int Tag() const { return tag_; }
  void SetTag(int v) { tag_ = v; }

 private:
  int tag_ = 0;
};

// Carries no tag: inside a TRadioGroup a button is known by its position in the group's list. Qt
// makes radio buttons with the same parent exclude each other by default, so separate sets need
// separate parents.
class TRadioButton : public QRadioButton {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
  Q_PROPERTY(int Left READ Left WRITE SetLeftProp)
  Q_PROPERTY(int Top READ Top WRITE SetTopProp)
  Q_PROPERTY(int Width READ Width WRITE SetWidthProp)
  Q_PROPERTY(int Height READ Height WRITE SetHeightProp)
 public:
  explicit TRadioButton(QWidget* parent = nullptr);
  QString Caption() const { return text(); }
  void SetCaption(const QString& s) { setText(s); }
  QString Hint() const { return toolTip(); }
  void SetHint(const QString& s) { setToolTip(s); }
  int Left() const { return x(); }
  int Top() const { return y(); }
  int Width() const { return width(); }
  int Height() const { return height(); }
  void SetLeftProp(int v) { SetLeft(this, v); }
  void SetTopProp(int v) { SetTop(this, v); }
  void SetWidthProp(int v) { SetWidthPx(this, v); }
  void SetHeightProp(int v) { SetHeightPx(this, v); }
};

// A flat group of radio buttons laid out in columns. Changing the item index, by a click or
// from the program, emits clicked() (as the group's click event runs in both cases).
class TRadioGroup : public QFrame {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
  Q_PROPERTY(QStringList Items READ Items WRITE SetItems)
  Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
  Q_PROPERTY(int Left READ Left WRITE SetLeftProp)
  Q_PROPERTY(int Top READ Top WRITE SetTopProp)
  Q_PROPERTY(int Width READ Width WRITE SetWidthProp)
  Q_PROPERTY(int Height READ Height WRITE SetHeightProp)
  Q_PROPERTY(int Tag READ Tag WRITE SetTag)
 public:
  explicit TRadioGroup(QWidget* parent = nullptr);
  QString Caption() const { return caption_; }
  void SetCaption(const QString& s);
  QString Hint() const { return toolTip(); }
  void SetHint(const QString& s) { setToolTip(s); }
  QStringList Items() const;
  void SetItems(const QStringList& items);
  void SetItem(int i, const QString& text);
  int ItemIndex() const { return index_; }
  // Since a change made by the program also runs the click handlers, a slot on clicked() that
  // picks a different item is entered again from inside itself and has to settle. Callers that
  // only want to display a stored choice can block the signals around the call.
  void SetItemIndex(int i);
  void SetColumns(int n);
  int Left() const { return x(); }
  int Top() const { return y(); }
  int Width() const { return width(); }
  int Height() const { return height(); }
  void SetLeftProp(int v) { SetLeft(this, v); }
  void SetTopProp(int v) { SetTop(this, v); }
  void SetWidthProp(int v) { SetWidthPx(this, v); }
  void SetHeightProp(int v) { SetHeightPx(this, v); }
  int Tag() const { return tag_; }
  void SetTag(int v) { tag_ = v; }
  // value() yields null for an index outside the list instead of asserting as at() does. With
  // nothing chosen the index is -1, so Button(ItemIndex()) is null and callers have to check for
  // that.
  TRadioButton* Button(int i) const { return buttons_.value(i); }
  void SetFrameColors(const QColor& flat, const QColor& itemFrame);

 signals:
  void clicked();

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

 private:
  void Relayout();

  QString caption_;
  // The item texts have no string list of their own among the fields; a button's place in this
  // list is its item index.
  QList<TRadioButton*> buttons_;
  int index_ = -1;
  int columns_ = 1;
  int tag_ = 0;
  // The channels stand in red, green, blue order, the reverse of the packed form ColorFromBGR()
  // takes: this colour would be 0xD08130 there.
  QColor flatColor_{0x30, 0x81, 0xD0};
  QColor itemFrameColor_{0x65, 0xA0, 0xDC};
};

class TButton : public QPushButton {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
  Q_PROPERTY(int Left READ Left WRITE SetLeftProp)
  Q_PROPERTY(int Top READ Top WRITE SetTopProp)
  Q_PROPERTY(int Width READ Width WRITE SetWidthProp)
  Q_PROPERTY(int Height READ Height WRITE SetHeightProp)
 public:
  explicit TButton(QWidget* parent = nullptr) : QPushButton(parent) {}
  QString Caption() const { return text(); }
  void SetCaption(const QString& s) { setText(s); }
  QString Hint() const { return toolTip(); }
  void SetHint(const QString& s) { setToolTip(s); }
  int Left() const { return x(); }
  int Top() const { return y(); }
  int Width() const { return width(); }
  int Height() const { return height(); }
  void SetLeftProp(int v) { SetLeft(this, v); }
  void SetTopProp(int v) { SetTop(this, v); }
  void SetWidthProp(int v) { SetWidthPx(this, v); }
  void SetHeightProp(int v) { SetHeightPx(this, v); }
};


// A frame that holds its caption and colours as plain fields for paintEvent(). Both colours are
// default-constructed and so start out invalid, which is the case without fill or border.
class TPanel : public QFrame {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
  Q_PROPERTY(int Left READ Left WRITE SetLeftProp)
  Q_PROPERTY(int Top READ Top WRITE SetTopProp)
  Q_PROPERTY(int Width READ Width WRITE SetWidthProp)
  Q_PROPERTY(int Height READ Height WRITE SetHeightProp)
 public:
  explicit TPanel(QWidget* parent = nullptr);
  QString Caption() const { return caption_; }
  // QFrame has no text of its own, so the caption is stored here. update() only queues a repaint,
  // so setting caption, fill and border in a row normally costs one paint.
  void SetCaption(const QString& s) { caption_ = s; update(); }
  QString Hint() const { return toolTip(); }
  void SetHint(const QString& s) { setToolTip(s); }
  int Left() const { return x(); }
  int Top() const { return y(); }
  int Width() const { return width(); }
  int Height() const { return height(); }
  void SetLeftProp(int v) { SetLeft(this, v); }
  void SetTopProp(int v) { SetTop(this, v); }
  void SetWidthProp(int v) { SetWidthPx(this, v); }
  void SetHeightProp(int v) { SetHeightPx(this, v); }
  // Fill colour; an invalid colour leaves the panel transparent.
  void SetColor(const QColor& c) { color_ = c; update(); }
  // One-pixel flat border; an invalid colour draws none.
  void SetBorderColor(const QColor& c) { border_ = c; update(); }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QString caption_;
  QColor color_;
  QColor border_;
};

// A picture control: shows a pixmap, stretched to its size when asked to.
class TImageControl : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
  Q_PROPERTY(int Left READ Left WRITE SetLeftProp)
  Q_PROPERTY(int Top READ Top WRITE SetTopProp)
  Q_PROPERTY(int Width READ Width WRITE SetWidthProp)
  Q_PROPERTY(int Height READ Height WRITE SetHeightProp)
 public:
  explicit TImageControl(QWidget* parent = nullptr);
  QString Hint() const { return toolTip(); }
  void SetHint(const QString& s) { setToolTip(s); }
  int Left() const { return x(); }
  int Top() const { return y(); }
  int Width() const { return width(); }
  int Height() const { return height(); }
  void SetLeftProp(int v) { SetLeft(this, v); }
  void SetTopProp(int v) { SetTop(this, v); }
  void SetWidthProp(int v) { SetWidthPx(this, v); }
  void SetHeightProp(int v) { SetHeightPx(this, v); }
  void SetPicture(const QPixmap& p, bool autoSize);
  // The reference is to the member itself: it shows whatever picture is set later and must not
  // outlive the control. To keep the present picture take a copy, which is cheap because QPixmap
  // shares its data.
  const QPixmap& Picture() const { return picture_; }
  void SetStretch(bool v) { stretch_ = v; update(); }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QPixmap picture_;
  bool stretch_ = false;
};

// The spin edit: free typing, up/down buttons by one step. The value is the text read as a
// number, rounded to the nearest integer (halves to even); blank text reads as 1 and text that
// is not a number as the minimum, without limiting. A value stored is limited to the range.
// Every change of the text, typed or stored, emits changed().
class TSpinEdit : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
  Q_PROPERTY(QString Text READ Text WRITE SetText)
  Q_PROPERTY(int Value READ Value WRITE SetValue)
  Q_PROPERTY(int Left READ Left WRITE SetLeftProp)
  Q_PROPERTY(int Top READ Top WRITE SetTopProp)
  Q_PROPERTY(int Width READ Width WRITE SetWidthProp)
  Q_PROPERTY(int Height READ Height WRITE SetHeightProp)
  Q_PROPERTY(int Tag READ Tag WRITE SetTag)
 public:
  explicit TSpinEdit(QWidget* parent = nullptr);
  QString Hint() const { return toolTip(); }
  void SetHint(const QString& s) { setToolTip(s); }
  QString Text() const;
  void SetText(const QString& s);
  // The text is the only state; there is no field for the number. With the default range a typed
  // 250 therefore reads as 250, although a stored 250 would become 100, so limit the result before
  // using it as an index or size. Halves go to the even side: 2.5 reads as 2 and 3.5 as 4.
  int Value() const;
  void SetValue(int v);
  // Only records the bounds: the present text is neither limited nor reported through changed().
  // Set the range before the value, since under the default range SetValue(500) is cut to 100 and
  // a following SetRange(0, 1000) does not bring the 500 back.
  void SetRange(int min, int max) { min_ = min; max_ = max; }
  int Min() const { return min_; }
  int Max() const { return max_; }
  void SetIncrement(int step) { step_ = step; }
  int Left() const { return x(); }
  int Top() const { return y(); }
  int Width() const { return width(); }
  int Height() const { return height(); }
  void SetLeftProp(int v) { SetLeft(this, v); }
  void SetTopProp(int v) { SetTop(this, v); }
  void SetWidthProp(int v) { SetWidthPx(this, v); }
  void SetHeightProp(int v) { SetHeightPx(this, v); }
  int Tag() const { return tag_; }
  void SetTag(int v) { tag_ = v; }
  QLineEdit* Editor() const { return edit_; }
  void SetColors(const QColor& frame, const QColor& buttons);

  // Reads a text by the rules above.
  static int ReadValue(const QString& text, int min);

 signals:
  // Typing 125 passes through 1 and 12, so handlers see unfinished numbers. A handler that stores
  // a different value causes the signal again from within itself.
  void changed();

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  void Step(int direction);

  // These three pointers have no initialiser, so the constructor has to set them before anything
  // else touches the control.
  QLineEdit* edit_;
  QToolButton* up_;
  QToolButton* down_;
  // The lower bound is also what unreadable text turns into: after SetRange(5, 50) the text "abc"
  // reads as 5, while blank text still reads as 1, below the range.
  int min_ = 0;
  int max_ = 100;
  int step_ = 1;
  int tag_ = 0;
  QColor frame_{0x65, 0xA0, 0xDC};
  QColor buttons_{0x8D, 0xD2, 0xF3};
};

// Parts complete out of total parts, drawn flat without a percentage.
class TProgressBar : public QWidget {
  Q_OBJECT
  Q_PROPERTY(int Left READ Left WRITE SetLeftProp)
  Q_PROPERTY(int Top READ Top WRITE SetTopProp)
  Q_PROPERTY(int Width READ Width WRITE SetWidthProp)
  Q_PROPERTY(int Height READ Height WRITE SetHeightProp)
 public:
  explicit TProgressBar(QWidget* parent = nullptr);
  int Left() const { return x(); }
  int Top() const { return y(); }
  int Width() const { return width(); }
  int Height() const { return height(); }
  void SetLeftProp(int v) { SetLeft(this, v); }
  void SetTopProp(int v) { SetTop(this, v); }
  void SetWidthProp(int v) { SetWidthPx(this, v); }
  void SetHeightProp(int v) { SetHeightPx(this, v); }
  int TotalParts() const { return total_; }
  int PartsComplete() const { return done_; }
  // Stored as given, without comparing it to done_. Total and count may be set in either order,
  // and drawing has to expect a total of zero or a count above the total in between.
  void SetTotalParts(int n) { total_ = n; update(); }
  void SetPartsComplete(int n) { done_ = n; update(); }
  void SetColors(const QColor& background, const QColor& bar);

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  // With this default the completed count works as a percentage until SetTotalParts() is called.
  int total_ = 100;
  int done_ = 0;
  QColor background_{0xF7, 0xF5, 0xF8};
  QColor bar_{0x3C, 0xA8, 0xD2};
};

// A menu item; its Tag carries a value for its handler (a thumbnail index, a language).
class TMenuItem : public QAction {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
  Q_PROPERTY(int Tag READ Tag WRITE SetTag)
 public:
  TMenuItem(const char* name, const QString& caption, QObject* parent);
  QString Caption() const { return text(); }
  void SetCaption(const QString& s) { setText(s); }
  // QAction falls back to its own text when no tooltip was set, so an item without a hint reports
  // its caption here, where the widgets would report an empty string.
  QString Hint() const { return toolTip(); }
  void SetHint(const QString& s) { setToolTip(s); }
  int Tag() const { return tag_; }
  void SetTag(int v) { tag_ = v; }

 private:
  int tag_ = 0;
};

// Colour from a value in the form 0xBBGGRR.
QColor ColorFromBGR(unsigned value);

}  // namespace vantrel::app
