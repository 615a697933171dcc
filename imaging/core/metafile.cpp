// Metafile sizes. There is no metafile renderer on this platform yet, so the loader fails
// cleanly (Aborting); the size rules are ready for one.
#include "imaging/core/metafile.h"

#include <algorithm>

#include "imaging/core/imageio.h"

namespace vantrel {

namespace {
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }
int16_t Le16s(const uint8_t* p) { return int16_t(uint16_t(p[0] | (p[1] << 8))); }
}  // namespace

bool MetafileSize(TIEStream& stream, int& width, int& height, bool& enhanced) {
  width = height = 0;
  enhanced = false;
  uint8_t h[88];
  const int64_t start = stream.Position();
  const int64_t got = stream.Read(h, sizeof h);
  stream.SetPosition(start);
  if (got >= 22 && Le32(h) == 0x9AC6CDD7u) {
    // Placeable header: bounding box (left, top, right, bottom) and units per inch.
    const int64_t w = int64_t(Le16s(h + 10)) - Le16s(h + 6);
    const int64_t hh = int64_t(Le16s(h + 12)) - Le16s(h + 8);
    const int64_t inch = uint16_t(h[14] | (h[15] << 8));
    if (inch <= 0) return false;
    width = int(std::abs(w) * 96 / inch);
    height = int(std::abs(hh) * 96 / inch);
    return width > 0 && height > 0;
  }
  if (got >= 88 && Le32(h) == 1 && Le32(h + 40) == 0x464D4520u) {
    // EMF header: rclFrame (0.01 mm) at 24.
    enhanced = true;
    const int64_t w = int64_t(int32_t(Le32(h + 32))) - int32_t(Le32(h + 24));
    const int64_t hh = int64_t(int32_t(Le32(h + 36))) - int32_t(Le32(h + 28));
    width = int(std::min<int64_t>(std::abs(w) * 96 / 2540, INT32_MAX));
    height = int(std::min<int64_t>(std::abs(hh) * 96 / 2540, INT32_MAX));
    return width > 0 && height > 0;
  }
  return false;
}

bool MetafileRasterSize(int64_t mw, int64_t mh, int requestedWidth, int requestedHeight, int& width, int& height) {
  if (mw <= 0 || mh <= 0) return false;
  int64_t w = mw, h = mh;
  if (requestedWidth > 0 && requestedHeight > 0) {
    w = requestedWidth;
    h = requestedHeight;
  } else if (requestedHeight > 0) {
    h = requestedHeight;
    w = int64_t(requestedHeight) * mw / mh;
  } else if (requestedWidth > 0) {
    w = requestedWidth;
    h = mh * requestedWidth / mw;
  }
  if (w > kMetafileMaxSide || h > kMetafileMaxSide) {
    if (w >= h) {
      h = h * kMetafileMaxSide / w;
      w = kMetafileMaxSide;
    } else {
      w = w * kMetafileMaxSide / h;
      h = kMetafileMaxSide;
    }
  }
  width = int(std::max<int64_t>(w, 1));
  height = int(std::max<int64_t>(h, 1));
  return true;
}

void TImageIO::LoadMetaFile(const std::filesystem::path&) {
  // No renderer: the picture cannot be drawn, so the load fails and the raster is left as it was.
  SetAborting(true);
  DoFinishWork();
}

}  // namespace vantrel
