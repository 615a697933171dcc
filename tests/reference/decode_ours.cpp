/*
 * Decodes a file with the program's own loader into plain RGBA pictures: ExpandFile lists the
 * frames, LoadFrame puts each in a work view, and ToRgba copies it out.
 */
#include "imaging/frames/frame_list.h"
#include "imaging/frames/frame_prep.h"
#include "imaging/frames/work_view.h"
#include "reference/picture.h"

namespace vantrel::test::reference {
namespace {

Picture ToRgba(TIEBitmap& bitmap) {
  Picture p{bitmap.Width(), bitmap.Height(), std::vector<uint8_t>(size_t(bitmap.Width()) * bitmap.Height() * 4)};
  const bool alpha = bitmap.HasAlphaPlane();
  uint8_t* d = p.rgba.data();
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x, d += 4) {
      const TBGR c = bitmap.ColorAt(x, y);
      d[0] = c.r;
      d[1] = c.g;
      d[2] = c.b;
      // Without an alpha plane each pixel counts as opaque.
      d[3] = alpha ? bitmap.AlphaAt(x, y) : 255;
    }
  }
  return p;
}

}  // namespace

// A maxFrames of 0 or less means no limit. If one frame fails to load, the frames already decoded
// are dropped and the result is empty.
Frames DecodeOurs(const std::filesystem::path& file, int maxFrames) {
  TExpandOptions options;
  options.MakeThumbnails = false;
  options.DecodeGifFrames = false;
  const TExpandResult expanded = ExpandFile(file, options);
  if (expanded.Aborting || expanded.Frames.empty()) return std::nullopt;
  std::vector<Picture> frames;
  TFrameSourceCache cache;
  TWorkView view;
  for (const TFrameRef& ref : expanded.Frames) {
    if (maxFrames > 0 && int(frames.size()) >= maxFrames) break;
    view.Clear();
    if (!LoadFrame(view, file, ref.SourceIndex, &cache)) return std::nullopt;
    frames.push_back(ToRgba(view.Bitmap()));
  }
  return frames;
}

}  // namespace vantrel::test::reference
