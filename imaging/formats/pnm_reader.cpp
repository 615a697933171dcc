// Portable bitmap, graymap and pixmap images: ASCII (P1-P3) and binary (P4-P6), up to 16 bits, and
// arbitrary maps (P7) of grey or RGB samples with or without alpha.
#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "imaging/core/ioparams.h"
#include "imaging/core/readers.h"
#include "imaging/formats/pnm_header.h"
#include "imaging/formats/reader_failure.h"
#include "imaging/formats/still_reader_support.h"

namespace vantrel {

namespace {

using pnm::NextToken;
using pnm::THeader;
using pnm::TokenInt;
using pnm::TTuple;

// trunc(v / maxval x top) with v limited to maxval, in integers.
inline uint32_t Scale(int64_t v, int64_t maxval, int64_t top) {
  if (v <= 0) return 0;
  if (v >= maxval) return uint32_t(top);
  return uint32_t(v * top / maxval);
}

// Rows are decoded into `row` and copied into the raster; each function returns the number of
// rows it stored (fewer than the height when the data ended or the read was cancelled).
struct TRowTarget {
  TIEBitmap& bitmap;
  TIEBitmap* alpha;  // the alpha plane, for tuples with alpha
  ProgressRecord& progress;
  std::vector<uint8_t> row;

  // Stores row y; false when the read was cancelled.
  bool Store(int y, bool report = true) {
    std::memcpy(bitmap.RowPointer(y), row.data(), row.size());
    if (report) progress.Report(y + 1);
    return !progress.Aborted();
  }
};

// P1: characters "0" (white) and "1" (black); anything else between them is skipped.
int ReadAsciiBits(still::TByteSource& src, TRowTarget& t, int width, int height) {
  int y = 0;
  for (bool ended = false; y < height && !ended; ++y) {
    std::fill(t.row.begin(), t.row.end(), uint8_t(0));
    for (int x = 0; x < width;) {
      const int c = src.Get();
      if (c < 0) {
        ended = true;
        break;
      }
      if (c == '0') t.row[size_t(x >> 3)] |= uint8_t(0x80 >> (x & 7));  // 0 is white
      if (c == '0' || c == '1') ++x;
    }
    if (!t.Store(y, y < height - 1)) return y + 1;
  }
  return y;
}

// P2, P3: one numeric token per sample.
int ReadAsciiSamples(still::TByteSource& src, TRowTarget& t, const THeader& h) {
  const int channels = h.depth;
  uint8_t lut[256];
  for (int v = 0; v < 256; ++v) lut[v] = uint8_t(Scale(v, h.maxval, 255));
  std::string token;
  int y = 0;
  for (bool ended = false; y < h.height && !ended; ++y) {
    std::fill(t.row.begin(), t.row.end(), uint8_t(0));
    for (int x = 0; x < h.width && !ended; ++x) {
      uint8_t s[3] = {0, 0, 0};
      for (int c = 0; c < channels; ++c) {
        if (!NextToken(src, token)) {
          ended = true;
          break;
        }
        // A stray comment among the samples counts as 0, as does anything that is no number.
        const int v = token[0] == '#' ? 0 : TokenInt(token);
        s[c] = v <= 255 ? lut[std::max(v, 0)] : uint8_t(Scale(v, h.maxval, 255));
      }
      if (ended) break;
      uint8_t* d = t.row.data() + size_t(x) * 3;
      if (channels == 1) {
        d[0] = d[1] = d[2] = s[0];
      } else {
        d[0] = s[2];
        d[1] = s[1];
        d[2] = s[0];
      }
    }
    if (!t.Store(y)) return y + 1;
  }
  return y;
}

// P4: rows of packed bits, 1 for black.
int ReadPackedBits(still::TByteSource& src, TRowTarget& t, int width, int height) {
  // In the file 1 is black; the raster's 1 is white.
  const size_t n = size_t((width + 7) / 8);
  int y = 0;
  for (bool ended = false; y < height && !ended; ++y) {
    std::fill(t.row.begin(), t.row.end(), uint8_t(0));
    const size_t got = src.Read(t.row.data(), n);
    for (size_t i = 0; i < got; ++i) t.row[i] = uint8_t(~t.row[i]);
    if (got < n) ended = true;
    if (!t.Store(y)) return y + 1;
  }
  return y;
}

// P5, P6, P7: `depth` samples per pixel of one byte, or two big-endian bytes when maxval is above
// 255; colour samples first, then alpha.
int ReadBinarySamples(still::TByteSource& src, TRowTarget& t, const THeader& h) {
  const TPixelFormatId format = t.bitmap.PixelFormat();
  const bool wide = h.maxval > 255;
  const size_t sampleBytes = wide ? 2 : 1;
  const size_t stride = size_t(h.depth);  // samples per pixel
  const int colours = pnm::ColourSamples(h.tuple);
  std::vector<uint8_t> raw(size_t(h.width) * stride * sampleBytes);
  uint8_t lut[256];
  for (int v = 0; v < 256; ++v) lut[v] = uint8_t(h.maxval >= 255 ? v : Scale(v, h.maxval, 255));
  const auto sample8 = [&](const uint8_t* s) {
    return wide ? uint8_t(Scale((s[0] << 8) | s[1], h.maxval, 255)) : lut[s[0]];
  };
  int y = 0;
  for (bool ended = false; y < h.height && !ended; ++y) {
    std::fill(t.row.begin(), t.row.end(), uint8_t(0));
    const size_t got = src.Read(raw.data(), raw.size());
    if (got < raw.size()) ended = true;
    const size_t whole = got / (sampleBytes * stride);  // complete pixels
    const size_t pixelBytes = sampleBytes * stride;
    const uint8_t* s = raw.data();
    uint8_t* d = t.row.data();
    if (format == ie1g) {
      // Black and white samples: 1 is white, as in the raster.
      for (size_t x = 0; x < whole; ++x)
        if (s[x * stride]) d[x >> 3] |= uint8_t(0x80 >> (x & 7));
    } else if (!wide) {
      if (colours == 1) {
        for (size_t x = 0; x < whole; ++x, d += 3, s += stride) d[0] = d[1] = d[2] = lut[s[0]];
      } else {
        for (size_t x = 0; x < whole; ++x, d += 3, s += stride) {
          d[0] = lut[s[2]];
          d[1] = lut[s[1]];
          d[2] = lut[s[0]];
        }
      }
    } else if (format == ie24RGB) {
      for (size_t x = 0; x < whole; ++x, d += 3, s += pixelBytes) {
        if (colours == 1) {
          d[0] = d[1] = d[2] = sample8(s);
        } else {
          d[0] = sample8(s + 4);
          d[1] = sample8(s + 2);
          d[2] = sample8(s);
        }
      }
    } else {
      // ie16gray, or ieRGB48 with its words in red, green, blue order: the file's order.
      for (size_t x = 0; x < whole; ++x, s += pixelBytes) {
        for (int c = 0; c < colours; ++c, d += 2) {
          const uint32_t v = Scale((s[2 * c] << 8) | s[2 * c + 1], h.maxval, 65535);
          d[0] = uint8_t(v);
          d[1] = uint8_t(v >> 8);
        }
      }
    }
    if (uint8_t* a = t.alpha ? t.alpha->RowPointer(y) : nullptr) {
      const uint8_t* as = raw.data() + size_t(colours) * sampleBytes;
      for (size_t x = 0; x < whole; ++x, as += pixelBytes) a[x] = sample8(as);
      // Pixels the data did not reach stay opaque black, like the rest of a short file.
      std::fill(a + whole, a + h.width, uint8_t(255));
    }
    if (!t.Store(y)) return y + 1;
  }
  return y;
}

TPixelFormatId RasterFormat(const THeader& h, bool native) {
  if (h.tuple == TTuple::BlackAndWhite) return ie1g;
  if (h.kind == 2 || h.kind == 3 || h.maxval <= 255 || !native) return ie24RGB;
  return pnm::ColourSamples(h.tuple) == 1 ? ie16gray : ieRGB48;
}

// The fewest file bytes that could hold every sample: one character per P1 pixel, a digit and a
// separator per ASCII sample, the sample size in the binary variants.
uint64_t MinimumDataBytes(const THeader& h) {
  const uint64_t pixels = uint64_t(h.width) * uint64_t(h.height);
  switch (h.kind) {
    case 1: return pixels;
    case 2: return pixels * 2;
    case 3: return pixels * 6;
    case 4: return uint64_t((int64_t(h.width) + 7) / 8) * uint64_t(h.height);
    default: return pixels * uint64_t(h.depth) * (h.maxval > 255 ? 2 : 1);
  }
}

// The load outcome and detail of each refusal the record names.
void FailAs(TPnmFailure why, TIOParamsVals& params, ProgressRecord& progress) {
  params.PnmFailure = why;
  switch (why) {
    case TPnmFailure::None: break;
    case TPnmFailure::NotPnm: progress.Fail(TLoadOutcome::NotFormat, "no PNM magic"); break;
    case TPnmFailure::BadHeader: progress.Fail(TLoadOutcome::BadHeader, "PAM header line"); break;
    case TPnmFailure::NoEndOfHeader: progress.Fail(TLoadOutcome::Truncated, "PAM header without ENDHDR"); break;
    case TPnmFailure::NoSize: progress.Fail(TLoadOutcome::BadHeader, "PNM size"); break;
    case TPnmFailure::BadMaxval: progress.Fail(TLoadOutcome::BadHeader, "PNM maxval"); break;
    case TPnmFailure::BadDepth: progress.Fail(TLoadOutcome::BadHeader, "PAM depth"); break;
    case TPnmFailure::TupleTypeMismatch: progress.Fail(TLoadOutcome::BadHeader, "PAM tuple type and depth"); break;
    case TPnmFailure::TooLarge: progress.Fail(TLoadOutcome::OverLimits, "PNM raster"); break;
    case TPnmFailure::OutOfMemory: progress.Fail(TLoadOutcome::OutOfMemory, "PNM raster"); break;
  }
}

void ReadPnmImpl(TIEStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, bool paramsOnly,
                 ProgressRecord& progress) {
  params.PnmComments.clear();
  params.PnmFailure = TPnmFailure::None;
  const auto fail = [&](TPnmFailure why) { FailAs(why, params, progress); };
  still::TByteSource src(stream);
  const THeader h = pnm::ReadHeader(src, params.PnmComments);
  if (h.failure != TPnmFailure::None) return fail(h.failure);

  params.Palette.clear();
  params.ImageWidth = params.StoredWidth = h.width;
  params.ImageHeight = params.StoredHeight = h.height;
  params.SetResolutionX(kDefaultDpi);
  params.SetResolutionY(kDefaultDpi);
  progress.SetWorkUnits(h.height);
  const TPixelFormatId format = RasterFormat(h, params.NativePixelFormat);
  const bool ascii = h.kind == 2 || h.kind == 3;
  params.SampleBits = h.tuple == TTuple::BlackAndWhite ? 1 : (h.maxval > 255 && !ascii) ? 16 : 8;
  params.ChannelCount = h.depth;
  if (paramsOnly) return;

  const uint64_t rasterBytes = still::RasterBytes(h.width, h.height, format);
  if (!still::RasterAllowed(rasterBytes, MinimumDataBytes(h), uint64_t(src.Remaining()) + 1))
    return fail(TPnmFailure::TooLarge);
  bitmap.DropAlphaPlane();
  if (!bitmap.Reallocate(h.width, h.height, format)) return fail(TPnmFailure::OutOfMemory);
  TIEBitmap* alpha = nullptr;
  if (pnm::HasAlpha(h.tuple)) {
    alpha = &bitmap.AlphaPlane();
    if (!alpha->HasPixels()) return fail(TPnmFailure::OutOfMemory);
    alpha->SetAllOpaque(false);
    bitmap.SetAllOpaque(false);
  }

  TRowTarget target{bitmap, alpha, progress, std::vector<uint8_t>(size_t(bitmap.RowBytes()))};
  int rows = 0;
  switch (h.kind) {
    case 1: rows = ReadAsciiBits(src, target, h.width, h.height); break;
    case 2:
    case 3: rows = ReadAsciiSamples(src, target, h); break;
    case 4: rows = ReadPackedBits(src, target, h.width, h.height); break;
    default: rows = ReadBinarySamples(src, target, h); break;
  }
  still::ZeroRowsFrom(bitmap, rows);
}

}  // namespace

void ReadPnmStream(TIEStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, bool paramsOnly,
                   ProgressRecord& progress, std::unique_ptr<TIEMask>*) {
  try {
    ReadPnmImpl(stream, bitmap, params, paramsOnly, progress);
  } catch (const std::exception&) {
    FailForCurrentException(progress);
  }
}

}  // namespace vantrel
