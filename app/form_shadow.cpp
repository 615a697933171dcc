/*
 * Builds the shadow picture pixel by pixel and keeps the window showing it lined up with the one
 * it follows. That window's events reach eventFilter(), which leads to WindowPosChanged(); this
 * either hides the shadow or lets Rebuild() renew the bitmap and then moves and shows it. A
 * picture is built only while shown_ is set, and only when dirty_ is set or the size differs. In
 * BuildBitmap() the order matters: silhouette, blurs, clearing, then colouring, which turns the
 * blurred brightness into alpha.
 */
#include "app/form_shadow.h"

#include "app/desktop_compositing.h"

#include <QEvent>
#include <QPainter>
#include <algorithm>

namespace vantrel::app {

namespace {

// The division rounds down: 161 * 128 / 255 gives 80. The largest entry is 255 * 255 / 255 = 255,
// so the byte never overflows.
TMulTable MakeMulTable() {
  TMulTable t{};
  for (int i = 0; i < 256; ++i)
    for (int j = 0; j < 256; ++j) t[i][j] = uint8_t(i * j / 255);
  return t;
}

const TMulTable g_mulTable = MakeMulTable();

// Pixels are handled as 0xAARRGGBB words (blue in the low byte, as the bitmap stores them).
inline uint32_t* Row(QImage& image, int y) { return reinterpret_cast<uint32_t*>(image.scanLine(y)); }

// Rectangles are cut to the image first; one lying wholly outside becomes empty, with its bottom
// above its top, and the row loop does not run.
void FillRegion(QImage& image, const QRegion& region, uint32_t value) {
  const QRect bounds = image.rect();
  for (const QRect& r : region) {
    const QRect c = r.intersected(bounds);
    for (int y = c.top(); y <= c.bottom(); ++y) std::fill_n(Row(image, y) + c.left(), c.width(), value);
  }
}

}  // namespace

const TMulTable& MulTable = g_mulTable;

namespace {

// Built on first use, so a probe can be set whatever the order in which other static objects are
// initialised.
std::function<bool()>& CompositingProbe() {
  static std::function<bool()> probe;
  return probe;
}

}  // namespace

bool TFormShadow::CompositingAvailable() {
  if (CompositingProbe()) return CompositingProbe()();
  return DesktopComposites();
}

void TFormShadow::SetCompositingProbe(std::function<bool()> probe) { CompositingProbe() = std::move(probe); }

QRegion TFormShadow::UnderWindow(const QSize& windowSize, const QRegion& windowRegion) {
  const QRegion region = windowRegion.isEmpty() ? QRegion(QRect(QPoint(0, 0), windowSize)) : windowRegion;
  return region.translated(kMargin, kMargin);
}

TFormShadow::TFormShadow(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                         Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint) {
  setObjectName(QStringLiteral("FormShadow"));
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  // One transparent pixel keeps painting and recolouring valid until the first Rebuild().
  bitmap_ = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
  bitmap_.fill(0);
}

TFormShadow::~TFormShadow() { Detach(); }

TFormShadow* TFormShadow::AttachTo(QWidget* window) {
  auto* shadow = new TFormShadow(window);
  // Nothing is drawn yet, as shown_ is still false; the window's next Show event or SetShown(true)
  // builds the first picture.
  shadow->Attach(window);
  shadow->SetColor(kWindowShadowColor);
  return shadow;
}

void TFormShadow::Detach() {
  if (form_) form_->removeEventFilter(this);
  form_ = nullptr;
}

void TFormShadow::Attach(QWidget* form) {
  if (form == form_) return;
  Detach();
  form_ = form;
  if (!form_) {
    HideShadow();
    return;
  }
  form_->installEventFilter(this);
  dirty_ = true;
  WindowPosChanged();
}

void TFormShadow::SetShown(bool value) {
  if (value == shown_) return;
  shown_ = value;
  WindowPosChanged();
}

void TFormShadow::SetColor(uint32_t value) {
  if (value == color_) return;
  color_ = value;
  // The alpha already holds the blurred shape, so a new colour needs no new blur. Taking alpha
  // from the blue channel again would read coloured data.
  Recolor(bitmap_, color_, false);
  update();
}

bool TFormShadow::FormInNormalState() const {
  return form_ && !(form_->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
}

void TFormShadow::HideShadow() {
  if (isVisible()) hide();
}

bool TFormShadow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == form_) {
    switch (event->type()) {
      case QEvent::Show:
        compositing_ = CompositingAvailable();
        SetShown(true);
        break;
      case QEvent::Hide:
        // Hidden at once: the window may be on its way out.
        shown_ = false;
        HideShadow();
        break;
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::WindowStateChange:
        WindowPosChanged();
        break;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TFormShadow::WindowPosChanged() {
  if (!form_) return;
  const bool normal = FormInNormalState();
  if (!normal || !shown_ || !form_->isVisible() || !compositing_) {
    HideShadow();
    // A maximised window would need a large picture that is not displayed, so none is built; the
    // size check in Rebuild() catches up once it is restored.
    if (!(form_->windowState() & Qt::WindowMaximized)) Rebuild();
    return;
  }
  Rebuild();
  // With offset_ at 0, a window at (100, 200) gets its shadow at (84, 184).
  const QPoint at = form_->frameGeometry().topLeft() + QPoint(offset_ - kMargin, offset_ - kMargin);
  setGeometry(QRect(at, bitmap_.size()));
  if (!isVisible()) show();
}

void TFormShadow::Rebuild() {
  if (!shown_ || !form_) return;
  const QSize want = form_->size() + QSize(2 * kMargin, 2 * kMargin);
  // A window of 300 x 200 wants a bitmap of 332 x 232.
  if (bitmap_.size() != want) dirty_ = true;
  if (!dirty_) return;
  dirty_ = false;
  bitmap_ = BuildBitmap(form_->size(), form_->mask(), color_);
  // The part under the window is left out of the shadow window altogether, so that the window
  // shows there whatever the stacking order and whether or not the desktop blends translucent
  // windows.
  setMask(QRegion(bitmap_.rect()).subtracted(UnderWindow(form_->size(), form_->mask())));
  // The window's own translucency applies to its shadow as a whole.
  setWindowOpacity(form_->windowOpacity());
  update();
}

QImage TFormShadow::BuildBitmap(const QSize& windowSize, const QRegion& windowRegion, uint32_t color) {
  QImage image(windowSize + QSize(2 * kMargin, 2 * kMargin), QImage::Format_ARGB32_Premultiplied);
  image.fill(0);
  const QRegion region = UnderWindow(windowSize, windowRegion);
  // A white silhouette of the window on black, softened outwards.
  FillRegion(image, region, 0x00FFFFFFu);
  Blur(image, 1);
  Blur(image, 2);
  Blur(image, 3);
  // Nothing under the window itself: it covers that part.
  FillRegion(image, region, 0);
  Recolor(image, color, true);
  return image;
}

void TFormShadow::Blur(QImage& image, int d) {
  const int w = image.width(), h = image.height();
  if (w <= 0 || h <= 0) return;
  // Neighbours beyond the border are replaced by the nearest edge pixel, so no read leaves the
  // image.
  auto clampX = [w](int x) { return std::clamp(x, 0, w - 1); };
  auto clampY = [h](int y) { return std::clamp(y, 0, h - 1); };
  for (int y = 0; y < h; ++y) {
    // Reads what the image holds now: pixels above and to the left are already blurred.
    const uint32_t* above = Row(image, clampY(y - d));
    const uint32_t* below = Row(image, clampY(y + d));
    uint32_t* row = Row(image, y);
    for (int x = 0; x < w; ++x) {
      const int xl = clampX(x - d), xr = clampX(x + d);
      const uint32_t p[4] = {above[xl], above[xr], below[xl], below[xr]};
      uint32_t b = 0, g = 0, r = 0;
      for (uint32_t v : p) {
        b += v & 0xFF;
        g += (v >> 8) & 0xFF;
        r += (v >> 16) & 0xFF;
      }
      // Corners of 255, 255, 0 and 0 add up to 510 and give 127. The top byte is kept as it was.
      row[x] = (row[x] & 0xFF000000u) | ((r >> 2) << 16) | ((g >> 2) << 8) | (b >> 2);
    }
  }
}

void TFormShadow::Recolor(QImage& image, uint32_t color, bool recomputeAlpha) {
  const uint8_t sb = uint8_t(color >> 16), sg = uint8_t(color >> 8), sr = uint8_t(color);
  const auto& mb = g_mulTable[sb];
  const auto& mg = g_mulTable[sg];
  const auto& mr = g_mulTable[sr];
  for (int y = 0; y < image.height(); ++y) {
    uint32_t* row = Row(image, y);
    for (int x = 0; x < image.width(); ++x) {
      const uint32_t v = row[x];
      const uint8_t a = recomputeAlpha ? uint8_t(v & 0xFF) : uint8_t(v >> 24);
      // Colour 0xA1794A at alpha 128 gives 0x80253C50, that is red 37, green 60 and blue 80. The
      // premultiplied format needs channels no larger than alpha, which the table ensures.
      row[x] = (uint32_t(a) << 24) | (uint32_t(mr[a]) << 16) | (uint32_t(mg[a]) << 8) | mb[a];
    }
  }
}

void TFormShadow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Source mode replaces the alpha too; the default mode would blend the picture over what the
  // surface already held.
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.drawImage(0, 0, bitmap_);
}

}  // namespace vantrel::app
