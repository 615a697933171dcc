// Portable bitmap, graymap and pixmap images: ASCII (P1-P3) and binary (P4-P6), up to 16 bits.
#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "imaging/core/ioparams.h"
#include "imaging/core/readers.h"
#include "imaging/formats/still_reader_support.h"

namespace vantrel {

namespace {

// Only short tokens mean anything here; longer ones are read through but not kept whole.
constexpr size_t kMaxTokenChars = 32;
constexpr size_t kMaxCommentChars = 64 * 1024;

inline bool IsAlnum(int c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Characters other than digits and letters separate tokens; "#" starts a comment running to the
// end of the line, returned as "#" followed by its trimmed text. The character ending a token is
// consumed. False at the end of the stream.
bool NextToken(still::TByteSource& src, std::string& token) {
  token.clear();
  for (;;) {
    int c = src.Get();
    if (c < 0) return false;
    if (c == '#') {
      std::string text;
      while ((c = src.Get()) >= 0 && c != '\n' && c != '\r')
        if (text.size() < kMaxCommentChars) text.push_back(char(c));
      const auto blank = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\v' || ch == '\f'; };
      size_t b = 0, e = text.size();
      while (b < e && blank(text[b])) ++b;
      while (e > b && blank(text[e - 1])) --e;
      token.push_back('#');
      token.append(text, b, e - b);
      return true;
    }
    if (IsAlnum(c)) {
      token.push_back(char(c));
      while ((c = src.Get()) >= 0 && IsAlnum(c))
        if (token.size() < kMaxTokenChars) token.push_back(char(c));
      return true;
    }
  }
}

// A token's integer value, or -1 when it is not a (representable) non-negative integer.
int TokenInt(const std::string& token) {
  if (token.empty() || token.size() >= kMaxTokenChars) return -1;
  int64_t v = 0;
  for (char c : token) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
    if (v > INT_MAX) return -1;
  }
  return int(v);
}

// trunc(v / maxval x top) with v limited to maxval, in integers.
inline uint32_t Scale(int64_t v, int64_t maxval, int64_t top) {
  if (v <= 0) return 0;
  if (v >= maxval) return uint32_t(top);
  return uint32_t(v * top / maxval);
}

void ReadPnmImpl(TIEStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, bool paramsOnly,
                 ProgressRecord& progress) {
  params.PnmComments.clear();
  still::TByteSource src(stream);
  std::string magic, token;
  int width = 0, height = 0, maxval = 0;
  int field = 0;  // 0 magic, 1 width, 2 height, 3 maxval, 4 done
  while (field < 4 && NextToken(src, token)) {
    if (token[0] == '#') {
      params.PnmComments.push_back(token.substr(1));
      continue;
    }
    switch (field) {
      case 0:
        magic = token;
        if (magic == "P1" || magic == "P4") maxval = 1;
        field = 1;
        break;
      case 1:
        width = TokenInt(token);
        field = 2;
        break;
      case 2:
        height = TokenInt(token);
        field = maxval != 0 ? 4 : 3;
        break;
      case 3:
        maxval = TokenInt(token);
        field = 4;
        break;
    }
  }
  if (width <= 0 || height <= 0) {
    progress.Abort();
    return;
  }

  params.Palette.clear();
  params.ImageWidth = params.StoredWidth = width;
  params.ImageHeight = params.StoredHeight = height;
  params.SetResolutionX(kDefaultDpi);
  params.SetResolutionY(kDefaultDpi);
  progress.SetWorkUnits(height);

  const int kind = (magic.size() == 2 && magic[0] == 'P' && magic[1] >= '1' && magic[1] <= '6') ? magic[1] - '0' : 0;
  // A maxval of 0 (or one that is no number) would divide by zero.
  if (kind == 0 || maxval > 65535 || maxval < 1) {
    progress.Abort();
    return;
  }
  const bool wide = maxval > 255;
  const bool native = params.NativePixelFormat;
  TPixelFormatId format = ie24RGB;
  int channels = 1;
  switch (kind) {
    case 1:
    case 4:
      params.SampleBits = 1;
      params.ChannelCount = 1;
      format = ie1g;
      break;
    case 2:
      params.SampleBits = 8;
      params.ChannelCount = 1;
      break;
    case 3:
      params.SampleBits = 8;
      params.ChannelCount = 3;
      channels = 3;
      break;
    case 5:
      params.SampleBits = wide ? 16 : 8;
      params.ChannelCount = 1;
      if (wide && native) format = ie16gray;
      break;
    case 6:
      params.SampleBits = wide ? 16 : 8;
      params.ChannelCount = 3;
      channels = 3;
      if (wide && native) format = ieRGB48;
      break;
  }
  if (paramsOnly) return;

  // The fewest file bytes that could hold every sample: one character per P1 pixel, a digit and a
  // separator per ASCII sample, the sample size in the binary variants.
  const uint64_t pixels = uint64_t(width) * uint64_t(height);
  uint64_t minBytes = 0;
  switch (kind) {
    case 1: minBytes = pixels; break;
    case 2: minBytes = pixels * 2; break;
    case 3: minBytes = pixels * 6; break;
    case 4: minBytes = uint64_t((int64_t(width) + 7) / 8) * uint64_t(height); break;
    default: minBytes = pixels * uint64_t(channels) * (wide ? 2 : 1); break;
  }
  if (!still::RasterAllowed(still::RasterBytes(width, height, format), minBytes, uint64_t(src.Remaining()) + 1)) {
    progress.Abort();
    return;
  }
  if (!bitmap.Reallocate(width, height, format)) {
    progress.Abort();
    return;
  }

  const size_t rowBytes = size_t(bitmap.RowBytes());
  std::vector<uint8_t> row(rowBytes);
  int y = 0;
  bool ended = false;

  if (kind == 1) {
    for (; y < height && !ended; ++y) {
      std::fill(row.begin(), row.end(), uint8_t(0));
      for (int x = 0; x < width;) {
        const int c = src.Get();
        if (c < 0) {
          ended = true;
          break;
        }
        if (c == '0') row[size_t(x >> 3)] |= uint8_t(0x80 >> (x & 7));  // 0 is white
        if (c == '0' || c == '1') ++x;
      }
      std::memcpy(bitmap.RowPointer(y), row.data(), rowBytes);
      if (y < height - 1) progress.Report(y + 1);
      if (progress.Aborted()) {
        ++y;
        break;
      }
    }
  } else if (kind == 2 || kind == 3) {
    uint8_t lut[256];
    for (int v = 0; v < 256; ++v) lut[v] = uint8_t(Scale(v, maxval, 255));
    for (; y < height && !ended; ++y) {
      std::fill(row.begin(), row.end(), uint8_t(0));
      for (int x = 0; x < width && !ended; ++x) {
        uint8_t s[3] = {0, 0, 0};
        for (int c = 0; c < channels; ++c) {
          if (!NextToken(src, token)) {
            ended = true;
            break;
          }
          // A stray comment among the samples counts as 0, as does anything that is no number.
          const int v = token[0] == '#' ? 0 : TokenInt(token);
          s[c] = v <= 255 ? lut[std::max(v, 0)] : uint8_t(Scale(v, maxval, 255));
        }
        if (ended) break;
        uint8_t* d = row.data() + size_t(x) * 3;
        if (channels == 1) {
          d[0] = d[1] = d[2] = s[0];
        } else {
          d[0] = s[2];
          d[1] = s[1];
          d[2] = s[0];
        }
      }
      std::memcpy(bitmap.RowPointer(y), row.data(), rowBytes);
      progress.Report(y + 1);
      if (progress.Aborted()) {
        ++y;
        break;
      }
    }
  } else if (kind == 4) {
    // In the file 1 is black; the raster's 1 is white.
    const size_t n = size_t((width + 7) / 8);
    for (; y < height && !ended; ++y) {
      std::fill(row.begin(), row.end(), uint8_t(0));
      const size_t got = src.Read(row.data(), n);
      for (size_t i = 0; i < got; ++i) row[i] = uint8_t(~row[i]);
      if (got < n) ended = true;
      std::memcpy(bitmap.RowPointer(y), row.data(), rowBytes);
      progress.Report(y + 1);
      if (progress.Aborted()) {
        ++y;
        break;
      }
    }
  } else {
    const size_t sampleBytes = wide ? 2 : 1;
    const size_t samplesPerRow = size_t(width) * size_t(channels);
    std::vector<uint8_t> raw(samplesPerRow * sampleBytes);
    uint8_t lut[256];
    for (int v = 0; v < 256; ++v) lut[v] = uint8_t(maxval >= 255 ? v : Scale(v, maxval, 255));
    for (; y < height && !ended; ++y) {
      std::fill(row.begin(), row.end(), uint8_t(0));
      const size_t got = src.Read(raw.data(), raw.size());
      if (got < raw.size()) ended = true;
      const size_t whole = got / (sampleBytes * size_t(channels));  // complete pixels
      const uint8_t* s = raw.data();
      uint8_t* d = row.data();
      if (!wide) {
        if (channels == 1) {
          for (size_t x = 0; x < whole; ++x, d += 3) d[0] = d[1] = d[2] = lut[s[x]];
        } else {
          for (size_t x = 0; x < whole; ++x, d += 3, s += 3) {
            d[0] = lut[s[2]];
            d[1] = lut[s[1]];
            d[2] = lut[s[0]];
          }
        }
      } else if (format == ie24RGB) {
        for (size_t x = 0; x < whole; ++x, d += 3) {
          uint8_t v[3];
          for (int c = 0; c < channels; ++c, s += 2) v[c] = uint8_t(Scale((s[0] << 8) | s[1], maxval, 255));
          if (channels == 1) {
            d[0] = d[1] = d[2] = v[0];
          } else {
            d[0] = v[2];
            d[1] = v[1];
            d[2] = v[0];
          }
        }
      } else {
        // ie16gray, or ieRGB48 with its words in red, green, blue order: the file's order.
        for (size_t i = 0; i < whole * size_t(channels); ++i, s += 2) {
          const uint32_t v = Scale((s[0] << 8) | s[1], maxval, 65535);
          d[i * 2] = uint8_t(v);
          d[i * 2 + 1] = uint8_t(v >> 8);
        }
      }
      std::memcpy(bitmap.RowPointer(y), row.data(), rowBytes);
      progress.Report(y + 1);
      if (progress.Aborted()) {
        ++y;
        break;
      }
    }
  }
  still::ZeroRowsFrom(bitmap, y);
}

}  // namespace

void ReadPnmStream(TIEStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, bool paramsOnly,
                   ProgressRecord& progress, std::unique_ptr<TIEMask>*) {
  try {
    ReadPnmImpl(stream, bitmap, params, paramsOnly, progress);
  } catch (const std::exception&) {
    progress.Abort();
  }
}

}  // namespace vantrel
