// The main window's size: its controls follow the window as it is resized or maximised (the
// strip and the preview grow, the buttons and the options keep to their corners), the size and
// position are remembered, and the window is kept on the screen it opens on.
#include <QGuiApplication>
#include <QScreen>
#include <QSizeGrip>

#include "app/chrome/window_chrome.h"
#include "app/frm_vantrel.h"
#include "app/ini.h"
#include "app/skin.h"

namespace vantrel::app {

namespace {

// In the design size: the buttons of the top band right of kHeaderButtonsLeft keep their
// distance to the right edge; the options right of kRightColumnLeft keep theirs to the lower
// right corner, and the footer line to the bottom.
constexpr int kHeaderBottom = 112;
constexpr int kHeaderButtonsLeft = 430;
constexpr int kRightColumnLeft = 530;
constexpr int kLowerAreaTop = 276;
constexpr int kFooterTop = 486;

}  // namespace

void TFrmVantrel::CaptureDesignGeometry() {
  designGeometry_.clear();
  for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(PanelFrames),
                     static_cast<QWidget*>(RzPanel2), static_cast<QWidget*>(PanelBk)})
    for (QObject* o : w->children())
      if (auto* child = qobject_cast<QWidget*>(o); child && !child->isWindow()) designGeometry_[child] = child->geometry();
}

// Where a control goes in a window dw wider and dh taller than the one it was placed in.
QRect TFrmVantrel::LaidOut(QWidget* w, const QRect& g, int dw, int dh) const {
  if (w == ImageBk) return QRect(0, 0, width(), height());
  if (w == LabelMove) return g.adjusted(0, 0, dw, 0);
  if (w == PanelFrames || w == FrameStrip || w == ImageDis) return g.adjusted(0, 0, dw, 0);
  if (w == RzPanel2 || w == PanelBk) return g.adjusted(0, 0, dw, dh);
  if (w == PreviewView || w == PlayStrip) return g;  // sized with PanelBk below
  if (w == PanelState) return QRect(QPoint((width() - g.width()) / 2, (height() - g.height()) / 2), g.size());
  if (w->parentWidget() != this) return g;
  if (g.top() < kHeaderBottom && g.left() >= kHeaderButtonsLeft) return g.translated(dw, 0);
  if (g.top() >= kLowerAreaTop && g.left() >= kRightColumnLeft) return g.translated(dw, dh);
  if (g.top() >= kFooterTop) return g.translated(0, dh);
  return g;
}

void TFrmVantrel::LayoutControls() {
  if (designGeometry_.empty()) return;
  const int dw = width() - kDesignWidth, dh = height() - kDesignHeight;
  for (auto it = designGeometry_.cbegin(); it != designGeometry_.cend(); ++it)
    it.key()->setGeometry(LaidOut(it.key(), it.value(), dw, dh));
  PreviewView->setGeometry(0, 0, PanelBk->width(), PanelBk->height());
  if (!PlayStrip->isVisible()) PlayStrip->setGeometry(0, 0, PanelBk->width(), PanelBk->height());
  else LayoutPlayView();
  if (sizeGrip_) sizeGrip_->move(width() - sizeGrip_->width() - 2, height() - sizeGrip_->height() - 2);
  CentreSaveCaption();
  PlaceEstimate();
  background_ = chrome::DrawMainBackground(appDir_, width(), height());
  ImageBk->SetPicture(background_);
  chrome::ApplyWindowRegion(this);
  update();
}

// Texts of a language may move controls in the window's design coordinates: the controls are
// put back there first, and the window's size applied again afterwards.
void TFrmVantrel::WithDesignLayout(const std::function<void()>& change) {
  if (designGeometry_.empty()) {
    change();
    return;
  }
  for (auto it = designGeometry_.cbegin(); it != designGeometry_.cend(); ++it)
    it.key()->setGeometry(it.value());
  change();
  CaptureDesignGeometry();
  LayoutControls();
}

void TFrmVantrel::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  LayoutControls();
}

void TFrmVantrel::ToggleMaximized() {
  if (isMaximized()) showNormal();
  else showMaximized();
}

void TFrmVantrel::SetUpResizing() {
  setMinimumSize(kMinWidth, kMinHeight);
  sizeGrip_ = new QSizeGrip(this);
  sizeGrip_->setObjectName(QStringLiteral("SizeGrip"));
  sizeGrip_->resize(12, 12);
  connect(LabelMove, &chrome::TMoveLabel::doubleClicked, this, &TFrmVantrel::ToggleMaximized);
  CaptureDesignGeometry();
}

// The remembered place, else the design size centred; always inside the screen's work area.
void TFrmVantrel::PlaceOnScreen() {
  const TIniFile ini(optionsPath_);
  const QString section = QStringLiteral("WINDOW");
  QRect want(ini.ReadInteger(section, QStringLiteral("Left"), INT32_MIN),
             ini.ReadInteger(section, QStringLiteral("Top"), INT32_MIN),
             ini.ReadInteger(section, QStringLiteral("Width"), kDesignWidth),
             ini.ReadInteger(section, QStringLiteral("Height"), kDesignHeight));
  QScreen* screen = want.left() != INT32_MIN ? QGuiApplication::screenAt(want.center()) : nullptr;
  if (!screen) screen = QGuiApplication::primaryScreen();
  const bool remembered = want.left() != INT32_MIN && want.top() != INT32_MIN && screen;
  if (screen) {
    const QRect area = screen->availableGeometry();
    // On a screen smaller than the least size the window takes the whole screen rather than
    // reaching past it.
    setMinimumSize(QSize(kMinWidth, kMinHeight).boundedTo(area.size()));
    want.setSize(want.size().expandedTo(minimumSize()).boundedTo(area.size()));
    if (!remembered) want.moveCenter(area.center());
    want.moveLeft(std::clamp(want.left(), area.left(), area.right() + 1 - want.width()));
    want.moveTop(std::clamp(want.top(), area.top(), area.bottom() + 1 - want.height()));
  }
  resize(want.size());
  move(want.topLeft());
  LayoutControls();  // a hidden window gets its resize event only when shown
  if (ini.ReadBool(section, QStringLiteral("Maximized"), false)) setWindowState(windowState() | Qt::WindowMaximized);
}

void TFrmVantrel::SaveWindowPlace(TIniFile& ini) const {
  const QString section = QStringLiteral("WINDOW");
  const QRect normal = isMaximized() ? normalGeometry() : geometry();
  ini.WriteInteger(section, QStringLiteral("Left"), normal.left());
  ini.WriteInteger(section, QStringLiteral("Top"), normal.top());
  ini.WriteInteger(section, QStringLiteral("Width"), normal.width());
  ini.WriteInteger(section, QStringLiteral("Height"), normal.height());
  ini.WriteBool(section, QStringLiteral("Maximized"), isMaximized());
}

}  // namespace vantrel::app
