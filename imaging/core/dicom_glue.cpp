// DICOM images: the selected frame as a raster, the image count, and the record fields the
// application reads. A small parser of our own walks the data set (implicit or explicit VR,
// little or big endian, nested sequences) up to the pixel data; native pixel data (8 or 16
// bits, grey or colour) and baseline-JPEG encapsulated frames are decoded. Every length is
// checked against the stream, so hostile files fail cleanly.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/core/glue_limits.h"
#include "imaging/core/jpeg_glue.h"
#include "imaging/core/readers.h"

namespace vantrel {

namespace {

// A length with this value means the content has no stated size and runs up to a delimiter tag.
constexpr uint32_t kUndefined = 0xFFFFFFFFu;
// Limits the recursion in SkipUndefined. The outermost call uses depth 1, so 16 nested levels are
// followed and a 17th fails the parse.
constexpr int kMaxDepth = 16;

// The last two values are walked as explicit little endian, like ExplicitLE. Size and other
// parameters can therefore be read even when the pixels cannot be decoded.
enum class Syntax { ImplicitLE, ExplicitLE, ExplicitBE, JpegBaseline, Unsupported };

// Filled by ParseDicom, with defaults standing in for absent elements. A file that gives no sample
// or frame count is one grey frame, while rows and cols stay 0 and make the file unreadable.
struct PixelInfo {
  int samples = 1, rows = 0, cols = 0, frames = 1, bitsAllocated = 0, bitsStored = 0;
  int pixelRepresentation = 0, planar = 0;
  std::string photometric;
  double rowSpacing = 0, colSpacing = 0;
  bool havePixels = false;
  int64_t pixelOffset = 0;   // native: first byte of the pixel data
  int64_t pixelLength = 0;
  std::vector<std::pair<int64_t, int64_t>> fragments;  // encapsulated: offset and length of each
};

// Works at the stream's current position, so Header, Read and Skip must be called in file order.
// The end is an absolute position, not a length from where parsing began.
struct Parser {
  TIEStream& s;
  int64_t end;
  Syntax syntax = Syntax::ExplicitLE;

  bool Read(void* p, int64_t n) { return n >= 0 && s.Position() + n <= end && s.ReadExact(p, n); }
  bool Skip(int64_t n) {
    const int64_t pos = s.Position();
    // The length is compared with what is left before moving, so a huge length fails and leaves
    // the position where it was.
    if (n < 0 || n > end - pos) return false;
    s.SetPosition(pos + n);
    return true;
  }
  uint16_t U16(const uint8_t* p, bool be) const { return be ? uint16_t((p[0] << 8) | p[1]) : uint16_t(p[0] | (p[1] << 8)); }
  uint32_t U32(const uint8_t* p, bool be) const {
    return be ? (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]
              : uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
  }

  // One element header; vr is empty for implicit VR and for item tags.
  bool Header(bool explicitVr, bool be, uint16_t& group, uint16_t& elem, char vr[3], uint32_t& length) {
    uint8_t h[8];
    if (!Read(h, 8)) return false;
    group = U16(h, be);
    elem = U16(h + 2, be);
    vr[0] = vr[1] = vr[2] = 0;
    // Item and delimiter tags in group FFFE carry no VR even in explicit files, so their last four
    // bytes are always the length.
    if (group == 0xFFFE || !explicitVr) {
      length = U32(h + 4, be);
      return true;
    }
    vr[0] = char(h[4]);
    vr[1] = char(h[5]);
    // These VRs have two unused bytes after the code and then a separate 32-bit length, making a
    // 12-byte header. The others keep a 16-bit length in the last two of the 8 bytes. Leaving a
    // long-form VR off this list would misplace every element after it.
    const std::string v(vr, 2);
    if (v == "OB" || v == "OW" || v == "OF" || v == "OD" || v == "OL" || v == "OV" || v == "SQ" || v == "UC" ||
        v == "UN" || v == "UR" || v == "UT" || v == "SV" || v == "UV") {
      uint8_t l[4];
      if (!Read(l, 4)) return false;
      length = U32(l, be);
    } else {
      length = U16(h + 6, be);
    }
    return true;
  }

  // Skips the content of a sequence or item of undefined length, up to its delimiter.
  bool SkipUndefined(bool explicitVr, bool be, int depth) {
    if (depth > kMaxDepth) return false;
    for (;;) {
      uint16_t g, e;
      char vr[3];
      uint32_t len;
      if (!Header(explicitVr, be, g, e, vr, len)) return false;
      // Either delimiter closes the innermost open level. Items with a stated length are skipped
      // whole below, so only undefined lengths need recursion.
      if (g == 0xFFFE && (e == 0xE0DD || e == 0xE00D)) return true;  // sequence or item end
      if (len == kUndefined) {
        if (!SkipUndefined(explicitVr, be, depth + 1)) return false;
      } else if (!Skip(len)) {
        return false;
      }
    }
  }
};

// DICOM pads values to an even length with a space or a zero byte. Without this a padded transfer
// syntax UID would not equal the constants it is compared with.
std::string Trimmed(std::string t) {
  while (!t.empty() && (t.back() == ' ' || t.back() == '\0')) t.pop_back();
  size_t i = 0;
  while (i < t.size() && t[i] == ' ') ++i;
  return t.substr(i);
}

// Walks the file to the pixel data. False when it is not a DICOM data set we can read.
bool ParseDicom(TIEStream& stream, PixelInfo& info, Syntax& syntax) {
  Parser p{stream, stream.Size()};
  const int64_t start = stream.Position();
  uint8_t pre[132];
  int64_t first = start;
  if (stream.Read(pre, 132) == 132 && std::memcmp(pre + 128, "DICM", 4) == 0) first = start + 132;
  // Needed in both cases, because testing for the preamble has already moved the stream.
  stream.SetPosition(first);

  // File meta information: group 2, explicit VR little endian.
  std::string transfer = "1.2.840.10008.1.2";
  bool sawMeta = false;
  for (;;) {
    const int64_t at = stream.Position();
    uint8_t peek[2];
    if (!p.Read(peek, 2)) break;
    // Only the group is peeked at, then the position is put back. The first element outside group
    // 2 thus ends the loop with the stream at the start of the data set.
    stream.SetPosition(at);
    if (p.U16(peek, false) != 0x0002) break;
    uint16_t g, e;
    char vr[3];
    uint32_t len;
    if (!p.Header(true, false, g, e, vr, len) || len == kUndefined) return false;
    sawMeta = true;
    // This element names the encoding of everything after the meta group. If it is absent, the
    // implicit little endian default remains.
    if (e == 0x0010 && len < 128) {
      std::string t(len, '\0');
      if (!p.Read(t.data(), len)) return false;
      transfer = Trimmed(t);
    } else if (!p.Skip(len)) {
      return false;
    }
  }
  if (first == start && !sawMeta) {
    // No preamble and no meta group: guess the encoding from the first element.
    uint8_t h[6];
    if (!p.Read(h, 6)) return false;
    stream.SetPosition(first);
    // Explicit files have two capital letters right after the tag. The bytes 08 00 05 00 43 53
    // hold "CS" and mean explicit, while 08 00 05 00 0A 00 hold a length and mean implicit.
    const bool letters = h[4] >= 'A' && h[4] <= 'Z' && h[5] >= 'A' && h[5] <= 'Z';
    transfer = letters ? "1.2.840.10008.1.2.1" : "1.2.840.10008.1.2";
  }
  if (transfer == "1.2.840.10008.1.2") syntax = Syntax::ImplicitLE;
  else if (transfer == "1.2.840.10008.1.2.1") syntax = Syntax::ExplicitLE;
  else if (transfer == "1.2.840.10008.1.2.2") syntax = Syntax::ExplicitBE;
  else if (transfer == "1.2.840.10008.1.2.4.50") syntax = Syntax::JpegBaseline;
  else syntax = Syntax::Unsupported;
  const bool explicitVr = syntax != Syntax::ImplicitLE;
  const bool be = syntax == Syntax::ExplicitBE;

  for (;;) {
    uint16_t g, e;
    char vr[3];
    uint32_t len;
    if (!p.Header(explicitVr, be, g, e, vr, len)) break;  // end of the data set
    if (g == 0x7FE0 && e == 0x0010) {
      if (len != kUndefined) {
        info.pixelOffset = stream.Position();
        // The length is cut to what the stream holds, so a file that ends early can still give the
        // frames that are complete. Parsing stops here, so image attributes count only when they
        // precede the pixel data.
        info.pixelLength = std::min<int64_t>(len, p.end - info.pixelOffset);
        info.havePixels = true;
        return true;
      }
      // Encapsulated: items until the sequence delimiter; the first is the offset table.
      bool firstItem = true;
      for (;;) {
        uint16_t ig, ie;
        char ivr[3];
        uint32_t ilen;
        // Fragment items have a tag and a length but no VR, so they are read as implicit whatever
        // the syntax. Other tags mean a damaged sequence.
        if (!p.Header(false, be, ig, ie, ivr, ilen) || ig != 0xFFFE) return false;
        if (ie == 0xE0DD) break;
        if (ie != 0xE000 || ilen == kUndefined) return false;
        const int64_t off = stream.Position();
        if (!p.Skip(ilen)) return false;
        // Only the place of each fragment is noted, and ReadDicomImpl loads those it needs. Skip
        // has already shown that the fragment lies inside the stream.
        if (!firstItem) info.fragments.emplace_back(off, int64_t(ilen));
        firstItem = false;
      }
      info.havePixels = !info.fragments.empty();
      return true;
    }
    if (len == kUndefined) {
      if (!p.SkipUndefined(explicitVr, be, 1)) return false;
      continue;
    }
    // Only group 0028 is decoded, and the 64-byte limit matches the buffer below. Longer values
    // are skipped without failing the parse.
    const bool wanted = g == 0x0028 && len <= 64;
    if (!wanted) {
      if (!p.Skip(len)) return false;
      continue;
    }
    uint8_t v[64];
    if (!p.Read(v, len)) return false;
    const std::string text = Trimmed(std::string(reinterpret_cast<char*>(v), len));
    // The value is prepared both as text and as a 16-bit number, and the element number decides
    // which one is used. Values under two bytes give 0.
    const int us = len >= 2 ? p.U16(v, be) : 0;
    switch (e) {
      case 0x0002: info.samples = us; break;
      case 0x0004: info.photometric = text; break;
      case 0x0006: info.planar = us; break;
      // The frame count is stored as decimal text. Text that is not a number gives 0, which
      // ReadDicomImpl then refuses.
      case 0x0008: info.frames = int(std::clamp(std::strtol(text.c_str(), nullptr, 10), 0L, 1L << 30)); break;
      case 0x0010: info.rows = us; break;
      case 0x0011: info.cols = us; break;
      // Row spacing comes first in the text. If only one number is present, colSpacing stays 0 and
      // the default resolution is used for it.
      case 0x0030: std::sscanf(text.c_str(), "%lf\\%lf", &info.rowSpacing, &info.colSpacing); break;
      case 0x0100: info.bitsAllocated = us; break;
      case 0x0101: info.bitsStored = us; break;
      case 0x0103: info.pixelRepresentation = us; break;
      default: break;
    }
  }
  // Reached when the data set ends without pixel data. The size may still be known, so parameters
  // can be reported while havePixels stays false.
  return info.rows > 0 && info.cols > 0;
}

// Reads one sample of one or two bytes. The sign comes from reinterpreting the bits at that width,
// so a signed 16-bit FFFE becomes -2. The byte order matters only for two bytes.
double Sample(const uint8_t* p, int bytes, bool be, bool sgn) {
  if (bytes == 1) return sgn ? double(int8_t(*p)) : double(*p);
  const uint16_t v = be ? uint16_t((p[0] << 8) | p[1]) : uint16_t(p[0] | (p[1] << 8));
  return sgn ? double(int16_t(v)) : double(v);
}

uint8_t Clamp8(double v) { return uint8_t(v <= 0 ? 0 : v >= 255 ? 255 : int(v + 0.5)); }

void ReadDicomImpl(TIEStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, bool paramsOnly,
                   ProgressRecord& progress) {
  PixelInfo info;
  Syntax syntax;
  if (!ParseDicom(stream, info, syntax) || info.rows <= 0 || info.cols <= 0 || info.frames <= 0) {
    progress.Fail(TLoadOutcome::BadHeader, "DICOM: data set or image size not readable");
    return;
  }
  if (info.samples != 1 && info.samples != 3) {
    progress.Fail(TLoadOutcome::Unsupported, "DICOM: " + std::to_string(info.samples) + " samples per pixel");
    return;
  }
  const int w = info.cols, h = info.rows;
  params.ImageWidth = params.StoredWidth = w;
  params.ImageHeight = params.StoredHeight = h;
  params.SampleBits = info.bitsStored > 0 ? info.bitsStored : info.bitsAllocated;
  params.ChannelCount = info.samples;
  params.SetFrameCount(info.frames);
  params.Palette.clear();
  auto dpi = [](double mm) { return mm > 0.001 && mm < 25400 ? int(std::lround(25.4 / mm)) : kDefaultDpi; };
  // Spacing in millimetres becomes dots per inch. Column spacing is the horizontal distance and so
  // sets X: a text of 0.5 then 0.25 gives 25.4 / 0.25, rounded to 102, for X and 51 for Y.
  params.SetResolutionX(dpi(info.colSpacing));
  params.SetResolutionY(dpi(info.rowSpacing));
  // Parameters are complete at this point. Returning before the pixel checks lets a file with an
  // unsupported encoding still report its size and frame count.
  if (paramsOnly) return;

  const int k = params.FrameIndex;
  if (!info.havePixels) {
    progress.Fail(TLoadOutcome::Truncated, "DICOM: no pixel data");
    return;
  }
  if (k < 0 || k >= info.frames) {
    progress.Fail(TLoadOutcome::Failed, "DICOM: no frame " + std::to_string(k));
    return;
  }
  // Checked before the frame or the bitmap is allocated, since rows and columns come straight from
  // the file. The 3 is the bytes per pixel of the 24-bit result.
  if (!WithinDecodeLimits(w, h, 3)) {
    progress.Fail(TLoadOutcome::OverLimits, "DICOM: " + std::to_string(w) + "x" + std::to_string(h));
    return;
  }
  const std::string& pi = info.photometric;
  if (syntax == Syntax::JpegBaseline) {
    // One fragment per frame, or a single frame split over several fragments.
    std::vector<uint8_t> data;
    const auto& frags = info.fragments;
    auto append = [&](const std::pair<int64_t, int64_t>& f) {
      const size_t at = data.size();
      data.resize(at + size_t(f.second));
      stream.SetPosition(f.first);
      return stream.ReadExact(data.data() + at, f.second);
    };
    bool ok = true;
    // A single frame is the joined content of all its fragments. With several frames the fragment
    // count must equal the frame count, as nothing else here tells which fragment belongs to which
    // frame.
    if (info.frames == 1) {
      for (const auto& f : frags) ok = ok && append(f);
    } else if (int(frags.size()) == info.frames) {
      ok = append(frags[size_t(k)]);
    } else {
      ok = false;
    }
    if (!ok || data.empty()) {
      progress.Fail(TLoadOutcome::Truncated, "DICOM: JPEG fragments missing or cut short");
      return;
    }
    TIEMemoryStream jpeg(data.data(), data.size());
    // The JPEG decoder gets parameters of its own, so what it fills in does not replace the values
    // taken from the DICOM header.
    TIOParamsVals jp;
    TJpegDecodeOptions opt;
    opt.DataIsRGB = pi == "RGB";
    DecodeJpegStream(jpeg, bitmap, jp, false, progress, opt);
    if (!progress.Aborted() && bitmap.PixelFormat() != ie24RGB) bitmap.ChangePixelFormat(ie24RGB);
    return;
  }
  // Zero marks a sample width that is not handled and is refused below, after the transfer syntax
  // check.
  const int bytes = info.bitsAllocated == 8 ? 1 : info.bitsAllocated == 16 ? 2 : 0;
  const bool grey = info.samples == 1 && (pi == "MONOCHROME1" || pi == "MONOCHROME2");
  const bool colour = info.samples == 3 && (pi == "RGB" || pi == "YBR_FULL");
  if (syntax == Syntax::Unsupported) {
    progress.Fail(TLoadOutcome::Unsupported, "DICOM: transfer syntax");
    return;
  }
  if (bytes == 0) {
    progress.Fail(TLoadOutcome::Unsupported, "DICOM: " + std::to_string(info.bitsAllocated) + " bits allocated");
    return;
  }
  if (!grey && !colour) {
    progress.Fail(TLoadOutcome::Unsupported, "DICOM: photometric interpretation " + pi);
    return;
  }
  const uint64_t frameBytes = uint64_t(w) * uint64_t(h) * uint64_t(info.samples) * uint64_t(bytes);
  // Frames lie one after another, so frame k needs k + 1 of them. At 512x512 with 16-bit grey a
  // frame takes 524288 bytes, and frame 2 needs 1572864.
  if (frameBytes * uint64_t(k + 1) > uint64_t(info.pixelLength)) {
    progress.Fail(TLoadOutcome::Truncated, "DICOM: pixel data shorter than the frames");
    return;
  }
  std::vector<uint8_t> frame(frameBytes);
  stream.SetPosition(info.pixelOffset + int64_t(frameBytes) * k);
  if (!stream.ReadExact(frame.data(), int64_t(frameBytes))) {
    progress.Fail(TLoadOutcome::Truncated, "DICOM: pixel data cut short");
    return;
  }
  const bool be = syntax == Syntax::ExplicitBE;
  const bool sgn = info.pixelRepresentation == 1;
  const uint64_t count = uint64_t(w) * uint64_t(h);

  // Grey deeper than 8 bits is stretched from the frame's own range.
  double lo = 0, hi = 255;
  // Signed 8-bit grey takes this path too, because its negative values have no place in 0 to 255.
  // Unsigned 8-bit grey keeps lo 0 and hi 255 and passes unchanged.
  if (grey && (bytes == 2 || sgn)) {
    lo = 1e300;
    hi = -1e300;
    for (uint64_t i = 0; i < count; ++i) {
      const double v = Sample(frame.data() + i * bytes, bytes, be, sgn);
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  }
  // With lo 100 and hi 1100 the scale is 0.255, so a sample of 500 becomes 102. A frame of one
  // single value gets scale 0, which avoids dividing by zero and makes each stretched sample 0.
  const double scale = hi > lo ? 255.0 / (hi - lo) : 0;
  if (!bitmap.Reallocate(w, h, ie24RGB)) {
    progress.Fail(TLoadOutcome::OutOfMemory);
    return;
  }
  progress.SetWorkUnits(h);
  const bool planar = colour && info.planar == 1;
  // Maps 16-bit colour onto 0 to 255, as 65535 / 257 is 255. Colour uses this fixed factor and is
  // not stretched to the frame's range, which would shift its hues.
  const double colourScale = bytes == 2 ? 1.0 / 257.0 : 1.0;
  for (int y = 0; y < h; ++y) {
    if (progress.Aborted()) return;
    uint8_t* row = bitmap.RowPointer(y);
    if (!row) {
      progress.Fail(TLoadOutcome::OutOfMemory);
      return;
    }
    for (int x = 0; x < w; ++x, row += 3) {
      const uint64_t i = uint64_t(y) * uint64_t(w) + uint64_t(x);
      if (grey) {
        uint8_t g = Clamp8((Sample(frame.data() + i * bytes, bytes, be, sgn) - lo) * scale);
        // In MONOCHROME1 the lowest value is white, so the result is inverted after the stretch.
        if (pi == "MONOCHROME1") g = uint8_t(255 - g);
        row[0] = row[1] = row[2] = g;
        continue;
      }
      double c[3];
      for (int ch = 0; ch < 3; ++ch) {
        // Planar data holds one whole plane per channel, otherwise the three samples of a pixel
        // are adjacent. For a 4x2 image with 8-bit samples, channel 2 of pixel 5 is at 2 * 8 + 5 =
        // 21 in planar data and at 5 * 3 + 2 = 17 otherwise.
        const uint64_t at = planar ? (uint64_t(ch) * count + i) * bytes : (i * 3 + uint64_t(ch)) * bytes;
        c[ch] = Sample(frame.data() + at, bytes, be, false) * colourScale;
      }
      if (pi == "YBR_FULL") {
        // The samples are already on the 0 to 255 scale, so 128 is the neutral chroma for both
        // sample widths. The row is stored blue first, so red goes to index 2.
        const double cb = c[1] - 128, cr = c[2] - 128;
        row[2] = Clamp8(c[0] + 1.402 * cr);
        row[1] = Clamp8(c[0] - 0.344136 * cb - 0.714136 * cr);
        row[0] = Clamp8(c[0] + 1.772 * cb);
      } else {
        row[2] = Clamp8(c[0]);
        row[1] = Clamp8(c[1]);
        row[0] = Clamp8(c[2]);
      }
    }
    progress.Report(y + 1);
  }
}

}  // namespace

// Exceptions from parsing, allocation or decoding end here and become a failure in progress. The
// unnamed mask argument is left untouched.
void ReadDicomStream(TIEStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, bool paramsOnly,
                     ProgressRecord& progress, std::unique_ptr<TIEMask>*) {
  try {
    ReadDicomImpl(stream, bitmap, params, paramsOnly, progress);
  } catch (...) {
    FailForCurrentException(progress, "DICOM");
  }
}

// Parses only as far as the pixel data and decodes nothing. The position is put back after
// parsing, so the caller can go on to read the same stream. An unreadable data set counts as 0
// images.
int DicomImageCount(TIEStream& stream) {
  try {
    const int64_t start = stream.Position();
    PixelInfo info;
    Syntax syntax;
    const bool ok = ParseDicom(stream, info, syntax);
    stream.SetPosition(start);
    return ok && info.rows > 0 && info.cols > 0 ? info.frames : 0;
  } catch (...) {
    return 0;
  }
}

}  // namespace vantrel
