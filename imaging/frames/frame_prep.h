// Loading one frame of a source file into a view and bringing it to the output size, the
// output options, and the size and delay a source file suggests.
#pragma once

#include <filesystem>
#include <memory>

#include "imaging/core/params/palette_params.h"
#include "imaging/frames/work_view.h"

namespace vantrel {

// Resize modes (the window's radio group index).
enum TSizeMode : int {
  smStretch = 0,  // scale to exactly the output size
  smFit = 1,      // scale to fit inside, pad with transparent background
  smCut = 2,      // scale to cover, crop the overflow equally from both sides
};

// Output sizes the options allow.
inline constexpr int kMinOutputSide = 1;
inline constexpr int kMaxOutputSide = 2000;
inline constexpr int kMinDelayMs = 10;
inline constexpr int kMaxDelayMs = 1000000;

// How true-colour frames get their palettes.
enum class TQuality : uint8_t {
  Best,     // variance-splitting palettes, nearest colours by euclidean distance
  Classic,  // the neural net (the standard quantizer below 128 colours), as files were always made
};

struct TOutputOptions {
  int Width = 1;
  int Height = 1;
  int SizeMode = smStretch;
  bool RemoveAlpha = false;
  int DelayMs = 200;  // for frames whose source gives no delay and that have none of their own
  TQuality Quality = TQuality::Best;
  TDither Dither = TDither::None;
  // Frames after the first store only what changed (best quality only; classic writes whole frames).
  bool Optimise = true;
};

// Keeps what sequential loads of one animated GIF have composed so far, so that loading
// frames 0, 1, 2 ... in order costs one decode per frame instead of recomposing from frame 0.
// The pictures and records are exactly those of a plain load. Not thread-safe.
class TFrameSourceCache {
 public:
  explicit TFrameSourceCache(int maxSources = 4);
  ~TFrameSourceCache();
  TFrameSourceCache(const TFrameSourceCache&) = delete;
  TFrameSourceCache& operator=(const TFrameSourceCache&) = delete;
  void Clear();

  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// Loads frame `sourceIndex` of the file into the view's raster through its I/O object: TIFF,
// DCX and ICO pages and GIF frames (composed on the logical screen) by their index, AVI frames
// through the video calls, anything else as the file's single image. Returns true when a
// picture was loaded; on failure the I/O object's Aborting is set and the view's picture
// must not be used. `cache` (optional) makes sequential GIF frame access linear.
bool LoadFrame(TWorkView& view, const std::filesystem::path& file, int sourceIndex,
               TFrameSourceCache* cache = nullptr);

// Asks readers that can decode at a reduced scale (JPEG at 1/2, 1/4 or 1/8) to do so as long as
// the picture stays at least twice width x height on both sides: the box reduction that follows
// still averages enough source pixels, and a large photograph decodes several times faster.
// The export, the preview and playback ask the same, so they show the same pixels.
void RequestDecodeScaleFor(TIOParamsVals& params, int width, int height);

// Brings the view's picture to width x height in the given mode; `removeAlpha` blends the
// alpha plane over the view's background (white) and drops it. `restore` first goes back to
// the picture as loaded (the oldest undo entry), for a preview whose options changed.
void PrepareFrame(TWorkView& view, int width, int height, int sizeMode, bool removeAlpha, bool restore);

// Milliseconds to GIF hundredths of a second, rounded half to even (150 -> 15, 25 -> 2, 35 -> 4).
int GifDelayFromMs(int ms);

// Round to nearest, halves to even.
int RoundHalfEven(double v);

// What a frame's source file suggests for the output: its size and, for an animated GIF
// frame with a delay (or a video), the frame delay in milliseconds (0 when it has none).
struct TSizeAndDelay {
  int Width = 0;
  int Height = 0;
  int DelayMs = 0;
  int FileFormat = 0;
};

// The size a picture is shown at: a GIF frame's animation screen (what an export of it writes),
// else the picture's own size.
void ShownSize(const TIOParamsVals& params, int& width, int& height);

// Reads the source's parameters (no pixels) into the view's record. False when the file
// cannot be read; `out` is then untouched. The size is the shown size.
bool GetSizeAndDelay(TWorkView& view, const std::filesystem::path& file, int sourceIndex, TSizeAndDelay& out);

}  // namespace vantrel
