// The metafile loader: declared sizes, the raster size rules, and drawing a WMF or EMF onto a
// 24-bit picture through our own record players (optionally a second time onto a key colour
// to find the pixels the metafile leaves untouched).
#include "imaging/core/metafile.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "imaging/core/glue_limits.h"
#include "imaging/core/imageio.h"
#include "imaging/core/readers.h"
#include "imaging/formats/metafile_player.h"

namespace vantrel {

namespace {

// Metafiles larger than this are refused rather than read into memory.
constexpr int64_t kMaxMetafileBytes = int64_t(256) << 20;

// The key colour of the transparency pass: a colour metafiles practically never draw.
constexpr TBGR kTransparencyKey{1, 2, 3};

constexpr uint16_t kWmfSetWindowExt = 0x020C;

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
int16_t Le16s(const uint8_t* p) { return int16_t(Le16(p)); }

// A metafile without a placeable header declares no size; the first window extent it sets is
// what it draws into, so that is taken as its size in pixels.
bool PlainWmfWindowExtent(const uint8_t* data, size_t size, int& width, int& height) {
  if (size < 18 || (Le16(data) != 1 && Le16(data) != 2) || Le16(data + 2) != 9) return false;
  size_t pos = 18;
  while (pos + 6 <= size) {
    const uint64_t words = Le32(data + pos);
    const uint16_t function = Le16(data + pos + 4);
    if (words < 3 || words * 2 > size - pos || function == 0) return false;
    if (function == kWmfSetWindowExt && words >= 5) {
      // Parameters in reverse order: y extent, then x extent.
      width = std::abs(Le16s(data + pos + 8));
      height = std::abs(Le16s(data + pos + 6));
      return width > 0 && height > 0;
    }
    pos += size_t(words * 2);
  }
  return false;
}

bool ReadAll(TIEStream& stream, std::vector<uint8_t>& bytes) {
  bytes.clear();
  uint8_t chunk[1 << 15];
  for (;;) {
    const int64_t n = stream.Read(chunk, sizeof chunk);
    if (n <= 0) return true;
    if (int64_t(bytes.size()) + n > kMaxMetafileBytes) return false;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
}

TMetafilePlay Play(const std::vector<uint8_t>& bytes, bool enhanced, TMetaCanvas& canvas) {
  return enhanced ? PlayEmf(bytes.data(), bytes.size(), canvas) : PlayWmf(bytes.data(), bytes.size(), canvas);
}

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
    const int64_t inch = Le16(h + 14);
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

bool MetafileSizeOfBytes(const uint8_t* data, size_t size, int& width, int& height, bool& enhanced) {
  TIEMemoryStream stream(data, int64_t(size));
  if (MetafileSize(stream, width, height, enhanced)) return true;
  if (enhanced) return false;
  return PlainWmfWindowExtent(data, size, width, height);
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

TLoadOutcome RasterizeMetafile(const std::vector<uint8_t>& bytes, const TMetafileRequest& request, TIEBitmap* bitmap,
                               TIOParamsVals& params) {
  int mw = 0, mh = 0, w = 0, h = 0;
  bool enhanced = false;
  if (!MetafileSizeOfBytes(bytes.data(), bytes.size(), mw, mh, enhanced)) return TLoadOutcome::NotFormat;
  if (!MetafileRasterSize(mw, mh, request.Width, request.Height, w, h)) return TLoadOutcome::BadHeader;
  if (!WithinDecodeLimits(w, h, 4)) return TLoadOutcome::OverLimits;  // the drawing surface holds 4 bytes a pixel
  params.FileFormat = enhanced ? fmtEMF : fmtWMF;
  params.SampleBits = 8;
  params.ChannelCount = 3;
  params.ImageWidth = params.StoredWidth = w;
  params.ImageHeight = params.StoredHeight = h;
  params.SetResolutionX(300);
  params.SetResolutionY(300);
  if (!bitmap) return TLoadOutcome::Done;

  TMetafilePlay outcome;
  {
    TMetaCanvas canvas(w, h, request.Background);
    if (!canvas.Ok()) return TLoadOutcome::OutOfMemory;
    outcome = Play(bytes, enhanced, canvas);
    if (outcome == TMetafilePlay::NotMetafile) return TLoadOutcome::NotFormat;
    if (!canvas.CopyTo(*bitmap)) return TLoadOutcome::OutOfMemory;
  }
  if (request.Transparency) {
    TMetaCanvas keyed(w, h, kTransparencyKey);
    if (!keyed.Ok()) return TLoadOutcome::OutOfMemory;
    Play(bytes, enhanced, keyed);
    TIEBitmap key;
    if (!keyed.CopyTo(key)) return TLoadOutcome::OutOfMemory;
    TIEBitmap& alpha = bitmap->AlphaPlane();
    for (int y = 0; y < h; ++y) {
      const uint8_t* k = key.RowPointer(y);
      uint8_t* a = alpha.RowPointer(y);
      for (int x = 0; x < w; ++x, k += 3)
        a[x] = (k[0] == kTransparencyKey.b && k[1] == kTransparencyKey.g && k[2] == kTransparencyKey.r) ? 0 : 255;
    }
  }
  // A metafile that stops early keeps what it drew, but the load reports it as incomplete.
  return outcome == TMetafilePlay::Played ? TLoadOutcome::Done : TLoadOutcome::Truncated;
}

namespace {

// Reads and draws a metafile stream: the outcome, and a detail for a failure.
TLoadOutcome LoadMetafileBytes(TIEStream& stream, const TMetafileRequest& request, TIEBitmap* bitmap,
                               TIOParamsVals& params, std::string& detail) {
  std::vector<uint8_t> bytes;
  if (!ReadAll(stream, bytes)) {
    detail = "metafile: more than " + std::to_string(kMaxMetafileBytes >> 20) + " MiB";
    return TLoadOutcome::OverLimits;
  }
  const TLoadOutcome outcome = RasterizeMetafile(bytes, request, bitmap, params);
  if (outcome == TLoadOutcome::Truncated) detail = "metafile: a record stopped playback";
  else if (outcome == TLoadOutcome::NotFormat) detail = "metafile: no header or picture size";
  return outcome;
}

}  // namespace

void ReadMetafileStream(TIEStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, bool paramsOnly,
                        ProgressRecord& progress, std::unique_ptr<TIEMask>*) {
  std::string detail;
  const TLoadOutcome outcome =
      LoadMetafileBytes(stream, TMetafileRequest{}, paramsOnly ? nullptr : &bitmap, params, detail);
  if (outcome != TLoadOutcome::Done) progress.Fail(outcome, detail);
}

void TImageIO::LoadMetaFile(const std::filesystem::path& file) {
  aborting_ = false;
  SetLoadOutcome(TLoadOutcome::Done);
  if (!bitmap_) {
    DoFinishWork();
    return;
  }
  params_.ClearInfo();
  bitmap_->DropAlphaPlane();
  TLoadOutcome outcome = TLoadOutcome::IoError;
  std::string detail;
  try {
    TIEFileStream stream(file, TIEFileStream::Mode::Read);
    TMetafileRequest request{RequestedWidth, RequestedHeight, Background, MetafileTransparency};
    outcome = LoadMetafileBytes(stream, request, bitmap_, params_, detail);
  } catch (const std::bad_alloc&) {
    outcome = TLoadOutcome::OutOfMemory;
  } catch (const std::exception&) {
    outcome = TLoadOutcome::IoError;
  }
  SetLoadOutcome(outcome, std::move(detail));
  params_.LastFileName = file.string();
  DoFinishWork();
}

}  // namespace vantrel
