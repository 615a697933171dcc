// The soft drop shadow of a borderless window: a separate frameless, translucent window that
// never takes input or focus, 16 pixels larger than the window on every side, following the
// window it serves through an event filter.
#pragma once

#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>

namespace vantrel::app {

// MulTable[i][j] = i * j / 255: a colour channel multiplied by an alpha value.
using TMulTable = std::array<std::array<uint8_t, 256>, 256>;
extern const TMulTable& MulTable;

class TFormShadow : public QWidget {
  Q_OBJECT
 public:
  // Margin around the window on each side; the bitmap is the window's size plus twice this.
  static constexpr int kMargin = 16;
  // The shadow colour of the program's windows, 0xBBGGRR.
  static constexpr uint32_t kWindowShadowColor = 0xA1794A;

  // The shadow is a tool window of its owner (or of nothing), so that it goes with it.
  explicit TFormShadow(QWidget* owner = nullptr);
  ~TFormShadow() override;

  // Whether the desktop draws translucent windows (a compositing manager runs); without one a
  // shadow would show as a black band, so none is shown. Tests may replace the question.
  static bool CompositingAvailable();
  static void SetCompositingProbe(std::function<bool()> probe);

  // Creates a shadow for the window, attaches it and gives it the windows' shadow colour.
  // The shadow is deleted with the window.
  static TFormShadow* AttachTo(QWidget* window);

  // Starts following the window (null: follows nothing).
  void Attach(QWidget* form);
  QWidget* Form() const { return form_; }

  bool Shown() const { return shown_; }
  void SetShown(bool value);

  // Colour as 0xBBGGRR (blue in the low byte, as the windows give it).
  uint32_t Color() const { return color_; }
  void SetColor(uint32_t value);

  int Offset() const { return offset_; }
  bool Dirty() const { return dirty_; }
  // The shadow picture (premultiplied BGRA), window size + 32 in both directions.
  const QImage& Bitmap() const { return bitmap_; }

  // Places and shows or hides the shadow after the window moved, resized, showed or hid.
  void WindowPosChanged();
  // Rebuilds the picture when the window's size changed or the picture is dirty.
  void Rebuild();

  // The picture for a window of the given size and region (in window coordinates; an empty
  // region means the whole window): a silhouette blurred by 1, 2 and 3 pixels, cleared under the
  // window and coloured with premultiplied alpha.
  // The window's region in the picture's coordinates.
  static QRegion UnderWindow(const QSize& windowSize, const QRegion& windowRegion);
  static QImage BuildBitmap(const QSize& windowSize, const QRegion& windowRegion, uint32_t color);
  // In-place four-corner average with distance d, rows top to bottom, pixels left to right.
  static void Blur(QImage& image, int d);
  // Colours every pixel with the colour times its alpha; with recomputeAlpha the alpha is first
  // taken from the pixel's blue channel.
  static void Recolor(QImage& image, uint32_t color, bool recomputeAlpha);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  // A hidden window has nothing to show; a minimised or maximised one gets no shadow.
  bool FormInNormalState() const;
  void HideShadow();
  void Detach();

  QPointer<QWidget> form_;
  bool shown_ = false;
  bool compositing_ = true;  // asked again each time the window is shown
  int offset_ = 0;
  uint32_t color_ = 0;
  bool dirty_ = true;
  QImage bitmap_;
};

}  // namespace vantrel::app
