// DIB decoding for the metafile canvas (see metafile_canvas_dib.h).
#include "imaging/formats/metafile_canvas_dib.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "imaging/core/imageio.h"
#include "imaging/core/readers.h"

namespace vantrel::metacanvas {

namespace {

// Turns the device-independent bitmaps of metafile records into rasters and cairo surfaces.
// DecodeDib has DibDimensions vet the header, wraps header and bits as a BMP file in memory and
// lets ReadBmpStream do the parsing; SurfaceFromRaster then copies a block of the 24-bit result
// for cairo. For packed DIBs, PackedDibInfoSize tells where the bits start and DibFallbackColour
// gives a plain colour. Header fields are assembled byte by byte, so neither alignment nor host
// byte order matters.
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// More than this many source bytes is not a picture a metafile record could sensibly hold.
constexpr uint64_t kMaxDibBytes = uint64_t(512) << 20;

}  // namespace

bool DibDimensions(const uint8_t* info, size_t infoSize, int64_t& width, int64_t& height) {
  if (!info || infoSize < 12) return false;
  const uint32_t headerSize = Le32(info);
  if (headerSize == 12) {
    width = Le16(info + 4), height = Le16(info + 6);
  } else {
    if (headerSize < 16 || infoSize < 16) return false;
    width = int32_t(Le32(info + 4));
    height = int32_t(Le32(info + 8));
    // A negative height marks rows stored top-down. The value is already 64 bits wide here, so
    // negating even -2147483648 cannot overflow.
    if (height < 0) height = -height;
  }
  return width > 0 && height > 0;
}

size_t PackedDibInfoSize(const uint8_t* dib, size_t size) {
  if (!dib || size < 12) return size;
  const uint64_t headerSize = Le32(dib);
  if (headerSize == 12) {
    const int bits = Le16(dib + 10);
    // The table has three-byte entries after this header: 8 bits per pixel gives 12 + 256 * 3 =
    // 780 bytes.
    const uint64_t colours = bits <= 8 ? (uint64_t(1) << bits) : 0;
    return size_t(std::min<uint64_t>(size, 12 + colours * 3));
  }
  if (headerSize < 40 || size < 40) return size_t(std::min<uint64_t>(size, headerSize));
  const int bits = Le16(dib + 14);
  const uint32_t compression = Le32(dib + 16);
  const uint64_t used = Le32(dib + 32);
  uint64_t colours = used ? used : (bits <= 8 ? (uint64_t(1) << bits) : 0);
  uint64_t masks = 0;
  // Masks are added only for the 40-byte header, where they follow it; larger headers hold them
  // inside. With 16 bits, compression 3 and no colours used, the result is 40 + 12 = 52.
  if (headerSize == 40 && compression == 3) masks = 12;  // BI_BITFIELDS
  if (headerSize == 40 && compression == 6) masks = 16;  // BI_ALPHABITFIELDS
  return size_t(std::min<uint64_t>(size, headerSize + masks + colours * 4));
}

TBGR DibFallbackColour(const uint8_t* dib, size_t size) {
  const TBGR gray{128, 128, 128};
  if (!dib || size < 12) return gray;
  const uint64_t headerSize = Le32(dib);
  const int bits = headerSize == 12 ? Le16(dib + 10) : size >= 16 ? Le16(dib + 14) : 0;
  // Only depths up to 8 imply a colour table. The sum is 64-bit, so a huge header size cannot wrap
  // past this bound on the three bytes read below.
  if (bits < 1 || bits > 8 || headerSize + 3 > size) return gray;
  const uint8_t* c = dib + headerSize;
  return TBGR{c[0], c[1], c[2]};
}

bool DecodeDib(const uint8_t* info, size_t infoSize, const uint8_t* bits, size_t bitsSize, TIEBitmap& out) {
  int64_t w = 0, h = 0;
  if (!DibDimensions(info, infoSize, w, h)) return false;
  // Checked before allocating; it also keeps the file size and bits offset within their 32-bit
  // fields.
  if (uint64_t(infoSize) + bitsSize > kMaxDibBytes) return false;
  // A BMP file in memory: 14-byte file header, then the information part, then the bits.
  std::vector<uint8_t> file(14 + infoSize + bitsSize);
  file[0] = 'B', file[1] = 'M';
  Put32(&file[2], uint32_t(file.size()));
  Put32(&file[10], uint32_t(14 + infoSize));
  std::memcpy(&file[14], info, infoSize);
  if (bitsSize) std::memcpy(&file[14 + infoSize], bits, bitsSize);

  TIEMemoryStream stream(file.data(), file.size());
  TIOParamsVals params;
  std::atomic<bool> aborting{false};
  ProgressRecord progress;
  progress.aborting = &aborting;
  out.SetLocation(ieInMemory);
  ReadBmpStream(stream, out, params, false, progress, nullptr);
  // A reader that gave up part way still leaves the rows it decoded.
  if (!out.HasPixels() || out.Width() <= 0 || out.Height() <= 0) return false;
  // SurfaceFromRaster steps three bytes per pixel, so other formats must be converted first.
  if (out.PixelFormat() != ie24RGB) out.ChangePixelFormat(ie24RGB);
  return out.PixelFormat() == ie24RGB && out.HasPixels();
}

cairo_surface_t* SurfaceFromRaster(const TIEBitmap& raster, int x, int y, int w, int h) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  // Cairo requires a flush before its pixels are touched directly, and the mark_dirty call
  // afterwards.
  cairo_surface_flush(surface);
  uint8_t* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int row = 0; row < h; ++row) {
    const uint8_t* s = raster.RowPointer(y + row) + size_t(x) * 3;
    auto* d = reinterpret_cast<uint32_t*>(data + size_t(row) * size_t(stride));
    // Raster bytes run blue, green, red; bytes 1, 2, 3 become 0xFF030201.
    for (int i = 0; i < w; ++i, s += 3) d[i] = 0xFF000000u | (uint32_t(s[2]) << 16) | (uint32_t(s[1]) << 8) | s[0];
  }
  cairo_surface_mark_dirty(surface);
  return surface;
}

}  // namespace vantrel::metacanvas
