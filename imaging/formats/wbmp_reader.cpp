// Wireless bitmaps (type 0): black-and-white rows, most significant bit leftmost, 1 = white.
#include <algorithm>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "imaging/core/ioparams.h"
#include "imaging/core/readers.h"
#include "imaging/formats/reader_failure.h"
#include "imaging/formats/still_reader_support.h"

namespace vantrel {

namespace {

// Up to four bytes of 7 bits each, most significant first; a set top bit means another byte
// follows. False when the stream ends inside the number.
bool ReadMultiByte(still::TByteSource& src, uint32_t& value) {
  value = 0;
  // Four bytes carry at most 28 bits, so the shift cannot overflow and the result also fits an
  // int. For example, 0x81 0x20 gives 1, then (1 << 7) | 32 = 160. The loop also ends after a
  // fourth byte whose top bit is set.
  for (int i = 0; i < 4; ++i) {
    const int b = src.Get();
    if (b < 0) return false;
    value = (value << 7) | uint32_t(b & 127);
    if ((b & 0x80) == 0) break;
  }
  return true;
}

// Reads the type, the fixed header byte and the size; only type 0 has a known layout.
bool ReadHeader(still::TByteSource& src, uint32_t& width, uint32_t& height, ProgressRecord& progress) {
  uint32_t type = 0, fixedHeader = 0;
  if (!ReadMultiByte(src, type) || !ReadMultiByte(src, fixedHeader) || !ReadMultiByte(src, width) ||
      !ReadMultiByte(src, height)) {
    progress.Fail(TLoadOutcome::Truncated, "WBMP header");
    return false;
  }
  if (type != 0) {
    progress.Fail(TLoadOutcome::Unsupported, "WBMP type " + std::to_string(type));
    return false;
  }
  if (fixedHeader != 0 || width == 0 || height == 0) {
    progress.Fail(TLoadOutcome::BadHeader, "WBMP fixed header " + std::to_string(fixedHeader) + ", size " +
                                               std::to_string(width) + "x" + std::to_string(height));
    return false;
  }
  return true;
}

// Fills params from the header before anything is allocated, so a call with paramsOnly set needs
// no more than the header bytes and leaves the bitmap alone.
void ReadWbmpImpl(TIEStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, bool paramsOnly,
                  ProgressRecord& progress) {
  still::TByteSource src(stream);
  uint32_t width = 0, height = 0;
  if (!ReadHeader(src, width, height, progress)) return;
  params.SampleBits = 1;
  params.ChannelCount = 1;
  params.ImageWidth = params.StoredWidth = int(width);
  params.ImageHeight = params.StoredHeight = int(height);
  params.SetResolutionX(kDefaultDpi);
  params.SetResolutionY(kDefaultDpi);
  params.Palette.clear();
  if (paramsOnly) return;

  // Rows start on whole bytes: a width of 10 takes (10 + 7) / 8 = 2 bytes.
  const size_t rowBytes = (size_t(width) + 7) / 8;
  const std::string size = still::SizeText("WBMP", width, height);
  // Runs before Reallocate, so a size the header merely claims is weighed against the bytes left
  // in the stream first.
  if (!still::AllowRaster(still::RasterBytes(width, height, ie1g), uint64_t(rowBytes) * height,
                          uint64_t(src.Remaining()), size, progress))
    return;
  if (!bitmap.Reallocate(int(width), int(height), ie1g)) {
    progress.Fail(TLoadOutcome::OutOfMemory, size);
    return;
  }
  progress.SetWorkUnits(height);
  const size_t stored = size_t(bitmap.RowBytes());
  int y = 0;
  for (; y < int(height); ++y) {
    uint8_t* row = bitmap.RowPointer(y);
    const size_t got = src.Read(row, rowBytes);
    // Clears whatever the read did not fill: the bitmap's extra bytes past rowBytes and, after a
    // short read, the missing end of the row.
    std::memset(row + got, 0, stored - got);
    progress.Report(y);
    if (got < rowBytes || progress.Aborted()) {
      // Steps past the current row, which holds the data just read, so that ZeroRowsFrom clears
      // only the rows after it.
      ++y;
      break;
    }
  }
  still::ZeroRowsFrom(bitmap, y);
}

}  // namespace

// Turns standard exceptions from the reader into a failure on progress, so they do not reach the
// caller. The mask argument is ignored.
void ReadWbmpStream(TIEStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, bool paramsOnly,
                    ProgressRecord& progress, std::unique_ptr<TIEMask>*) {
  try {
    ReadWbmpImpl(stream, bitmap, params, paramsOnly, progress);
  } catch (const std::exception&) {
    FailForCurrentException(progress);
  }
}

}  // namespace vantrel
