// A small Photoshop document builder for the PSD reader tests and fuzz seeds, and helpers that
// run the reader on bytes and read back pixels.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/readers.h"
#include "imaging/formats/psd_reader.h"

namespace vantrel::test {

using Bytes = std::vector<uint8_t>;

// Serialises a PsdSpec into the bytes of a PSD or large document, runs the reader on bytes and
// reads pixels back for comparison. A test fills the spec with uncompressed planes; MakePsd writes
// the header, palette, resources, layer section and composite in that order, and CodeChannel
// compresses rows on the way. Since lengths come before their contents, each variable part is
// first built in a buffer of its own. Nothing checks that planes fit the stated sizes, so callers
// must keep them in step. RunPsd then decodes the bytes, and Rgb and Alpha look at the result.
inline void Be16(Bytes& b, int v) {
  b.push_back(uint8_t(v >> 8));
  b.push_back(uint8_t(v));
}
inline void Be32(Bytes& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
}
// A length of 4 bytes, or 8 in large documents.
inline void BeLength(Bytes& b, uint64_t v, bool large) {
  // The high half goes first, so the 8 bytes stay big-endian as a whole.
  if (large) Be32(b, uint32_t(v >> 32));
  Be32(b, uint32_t(v));
}
// The two arguments must be different vectors, because inserting a vector's own range into itself
// is undefined.
inline void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
// Writes neither terminator nor length, so four-byte tags need strings of exactly four characters.
inline void AppendText(Bytes& b, const char* s) {
  for (; *s; ++s) b.push_back(uint8_t(*s));  // (a range insert here trips a false overflow warning)
}

// One channel's rows as stored uncompressed: height rows of ceil(width x depth / 8) bytes.
inline Bytes Plane(int width, int height, int depth, const std::function<int(int x, int y)>& sample) {
  Bytes p;
  if (depth == 1) {
    for (int y = 0; y < height; ++y)
      for (int bx = 0; bx < (width + 7) / 8; ++bx) {
        // The leftmost pixel takes the highest bit, and any non-zero sample sets it. With width 7,
        // pixels 0 to 6 fill bits 7 to 1 and bit 0 stays clear; the width test comes first, so
        // sample is not called beyond the row.
        uint8_t v = 0;
        for (int i = 0; i < 8; ++i)
          if (bx * 8 + i < width && sample(bx * 8 + i, y)) v |= uint8_t(0x80 >> i);
        p.push_back(v);
      }
    return p;
  }
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int v = sample(x, y);
      // Depths other than 1 and 16 keep just the low byte, so -1 becomes 255. Float samples need
      // FloatPlane.
      if (depth == 16) Be16(p, v);
      else p.push_back(uint8_t(v));
    }
  return p;
}
// 32-bit channel rows: big-endian IEEE floats.
inline Bytes FloatPlane(int width, int height, const std::function<float(int x, int y)>& sample) {
  Bytes p;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const float f = sample(x, y);
      uint32_t bits;
      // Copying the bits avoids an aliasing violation; 1.0f becomes 3F 80 00 00 in the file.
      std::memcpy(&bits, &f, 4);
      Be32(p, bits);
    }
  return p;
}
inline Bytes FlatPlane(int width, int height, int depth, int value) {
  return Plane(width, height, depth, [value](int, int) { return value; });
}

// PackBits coding of one row: runs of 3 or more as repeats, the rest as literals.
inline Bytes PackRow(const uint8_t* row, size_t n) {
  Bytes out;
  size_t i = 0;
  while (i < n) {
    size_t run = 1;
    while (i + run < n && run < 128 && row[i + run] == row[i]) ++run;
    if (run >= 3) {
      // The repeat header is 1 - run as a signed byte: a run of 3 gives 0xFE and the longest, 128,
      // gives 0x81. The value 0x80, a no-op in PackBits, is therefore not produced.
      out.push_back(uint8_t(1 - int(run)));
      out.push_back(row[i]);
      i += run;
      continue;
    }
    size_t lit = 0;
    while (i + lit < n && lit < 128) {
      // Stops the literal where a run of 3 begins. The run test above already failed at i, so at
      // least one byte is taken, which keeps lit - 1 from wrapping and the outer loop moving. The
      // row 1 2 2 5 5 5 becomes 02 01 02 02 FE 05.
      if (i + lit + 2 < n && row[i + lit] == row[i + lit + 1] && row[i + lit] == row[i + lit + 2]) break;
      ++lit;
    }
    out.push_back(uint8_t(lit - 1));
    out.insert(out.end(), row + i, row + i + lit);
    i += lit;
  }
  return out;
}

// Channel data as stored: the compression word is written by the caller. PackBits rows are
// preceded by their byte counts.
struct CodedChannel {
  Bytes counts;  // 16-bit byte counts (PackBits only)
  Bytes rows;
};
inline CodedChannel CodeChannel(const Bytes& plane, int rowBytes, int compression, bool large = false) {
  CodedChannel c;
  // A zero row size must leave here, since the loop below would not advance. Every compression
  // value other than 0 is coded as PackBits.
  if (compression == 0 || rowBytes == 0) {
    c.rows = plane;
    return c;
  }
  for (size_t off = 0; off + size_t(rowBytes) <= plane.size(); off += size_t(rowBytes)) {
    const Bytes row = PackRow(plane.data() + off, size_t(rowBytes));
    // Large documents use 32-bit row counts, so counts then holds four bytes per row instead of
    // two.
    if (large) Be32(c.counts, uint32_t(row.size()));
    else Be16(c.counts, int(row.size()));
    Append(c.rows, row);
  }
  return c;
}

struct PsdResource {
  int id = 0;
  Bytes data;
  std::string name = {};
  // Only the pointer is kept, so the text must outlive the spec; string literals do.
  const char* signature = "8BIM";
};

struct PsdLayerChannel {
  int id = 0;
  Bytes plane = {};  // uncompressed rows of the layer's (or for -2 the mask's) rectangle
};

// Right and bottom are exclusive: the layer is right - left wide and bottom - top high. The
// default rectangle is empty, and coordinates may be negative. The name's length is written as one
// byte, so it must stay within 255.
struct PsdLayerSpec {
  int top = 0, left = 0, bottom = 0, right = 0;
  std::vector<PsdLayerChannel> channels;
  int compression = 0;
  std::string name = "Layer";
  int opacity = 255;
  int flags = 0;
  bool hasMask = false;
  int maskTop = 0, maskLeft = 0, maskBottom = 0, maskRight = 0;
  int maskDefault = 0, maskFlags = 0;
  int clipping = 0;
  const char* blendMode = "norm";
  Bytes taggedBlocks = {};  // appended to the extra data as they are
};

struct PsdSpec {
  int version = 1;
  // Goes into the header as it is, independently of planes.size(), so the two have to be set
  // together.
  int channels = 3;
  int width = 1, height = 1;
  int depth = 8;
  int mode = 3;
  Bytes colourModeData;
  std::vector<PsdResource> resources;
  std::vector<PsdLayerSpec> layers;
  bool negativeLayerCount = false;
  bool layersInTaggedBlock = false;  // the layer info in an Lr16 block after the global mask
  int compression = 0;        // composite
  std::vector<Bytes> planes;  // composite channels, uncompressed rows
  // Replaces the compression word as well, so the override must begin with its own.
  Bytes compositeOverride;    // when not empty: written instead of the coded composite
};

// Rounds up to whole bytes: 7 pixels at 1 bit take 1 byte, 9 take 2.
inline int RowBytesOf(int width, int depth) { return (width * depth + 7) / 8; }

inline Bytes LayerSection(const PsdSpec& s) {
  if (s.layers.empty()) return {};
  const bool large = s.version == 2;
  // All layer records come before any channel data, so the two grow separately in the same layer
  // and channel order and are joined at the end.
  Bytes records, data;
  for (const PsdLayerSpec& l : s.layers) {
    Be32(records, uint32_t(l.top));
    Be32(records, uint32_t(l.left));
    Be32(records, uint32_t(l.bottom));
    Be32(records, uint32_t(l.right));
    Be16(records, int(l.channels.size()));
    for (const PsdLayerChannel& c : l.channels) {
      const bool mask = c.id == -2;
      // The mask channel has its own width, and wrong row bytes would split its plane in the wrong
      // places.
      const int w = mask ? l.maskRight - l.maskLeft : l.right - l.left;
      CodedChannel coded = CodeChannel(c.plane, RowBytesOf(w, s.depth), l.compression, large);
      Bytes d;
      // The compression word counts towards the channel length. A flat 2 x 2 mask at 8 bits with
      // PackBits takes 2 + 2 x 2 + 2 x 3 = 12 bytes.
      Be16(d, l.compression);
      Append(d, coded.counts);
      Append(d, coded.rows);
      Be16(records, c.id);
      BeLength(records, d.size(), large);
      Append(data, d);
    }
    AppendText(records, "8BIM");
    AppendText(records, l.blendMode);
    records.push_back(uint8_t(l.opacity));
    records.push_back(uint8_t(l.clipping));
    records.push_back(uint8_t(l.flags));
    records.push_back(0);
    Bytes extra;
    if (l.hasMask) {
      // Length of the mask data that follows: 16 bytes of rectangle, default, flags and 2 bytes of
      // padding. A layer without a mask writes length 0.
      Be32(extra, 20);
      Be32(extra, uint32_t(l.maskTop));
      Be32(extra, uint32_t(l.maskLeft));
      Be32(extra, uint32_t(l.maskBottom));
      Be32(extra, uint32_t(l.maskRight));
      extra.push_back(uint8_t(l.maskDefault));
      extra.push_back(uint8_t(l.maskFlags));
      Be16(extra, 0);
    } else {
      Be32(extra, 0);
    }
    Be32(extra, 0);  // blending ranges
    const size_t nameStart = extra.size();  // length byte and name, padded to a multiple of 4
    extra.push_back(uint8_t(l.name.size()));
    // Padding is measured from the length byte: "Layer" takes 1 + 5 bytes and grows to 8.
    extra.insert(extra.end(), l.name.begin(), l.name.end());
    while ((extra.size() - nameStart) % 4 != 0) extra.push_back(0);
    Append(extra, l.taggedBlocks);
    Be32(records, uint32_t(extra.size()));
    Append(records, extra);
  }
  Bytes info;
  const int count = int(s.layers.size());
  // A negative count, -3 being FF FD, still means three layers but marks the first extra composite
  // channel as the merged transparency.
  Be16(info, s.negativeLayerCount ? -count : count);
  Append(info, records);
  Append(info, data);
  // Padding comes before the length is written, so the stored length includes it.
  if (info.size() & 1) info.push_back(0);
  Bytes section;
  // The ordinary layer info is left empty here, and the same info bytes follow the global mask in
  // a block. The key is Lr16 whatever the depth.
  if (s.layersInTaggedBlock) {
    BeLength(section, 0, large);  // empty layer info
    Be32(section, 0);             // global layer mask
    AppendText(section, "8BIM");
    AppendText(section, "Lr16");
    BeLength(section, info.size(), large);
    Append(section, info);
    return section;
  }
  BeLength(section, info.size(), large);
  Append(section, info);
  Be32(section, 0);  // global layer mask
  return section;
}

inline Bytes MakePsd(const PsdSpec& s) {
  Bytes b;
  AppendText(b, "8BPS");
  Be16(b, s.version);
  // Reserved bytes, which must be zero; the whole header is 26 bytes, with height before width.
  b.insert(b.end(), 6, 0);
  Be16(b, s.channels);
  Be32(b, uint32_t(s.height));
  Be32(b, uint32_t(s.width));
  Be16(b, s.depth);
  Be16(b, s.mode);
  Be32(b, uint32_t(s.colourModeData.size()));
  Append(b, s.colourModeData);

  Bytes res;
  for (const PsdResource& r : s.resources) {
    AppendText(res, r.signature);
    Be16(res, r.id);
    res.push_back(uint8_t(r.name.size()));
    res.insert(res.end(), r.name.begin(), r.name.end());
    // Length byte and name together must be even, so an empty name takes 2 bytes.
    if ((r.name.size() + 1) & 1) res.push_back(0);
    Be32(res, uint32_t(r.data.size()));
    Append(res, r.data);
    // Unlike the layer info, the stored length leaves out the pad byte: 17 bytes of data say 17
    // but occupy 18.
    if (r.data.size() & 1) res.push_back(0);
  }
  Be32(b, uint32_t(res.size()));
  Append(b, res);

  // Only the layer section's length widens here; the palette and resource lengths stay at 4 bytes.
  const bool large = s.version == 2;
  const Bytes layers = LayerSection(s);
  BeLength(b, layers.size(), large);
  Append(b, layers);

  if (!s.compositeOverride.empty()) {
    Append(b, s.compositeOverride);
    return b;
  }
  Be16(b, s.compression);
  // The composite has one compression word for all channels, then every channel's row counts, then
  // all rows. Layers instead repeat word, counts and rows per channel.
  Bytes counts, rows;
  for (const Bytes& p : s.planes) {
    CodedChannel c = CodeChannel(p, RowBytesOf(s.width, s.depth), s.compression, large);
    Append(counts, c.counts);
    Append(rows, c.rows);
  }
  Append(b, counts);
  Append(b, rows);
  return b;
}

// Resource payloads.
inline Bytes ResolutionResource(int dpiX, int dpiY) {
  Bytes d;
  // Resolution is 16.16 fixed point, so 72 is stored as 00 48 00 00.
  Be32(d, uint32_t(dpiX) << 16);
  Be16(d, 1);
  Be16(d, 1);
  Be32(d, uint32_t(dpiY) << 16);
  Be16(d, 1);
  Be16(d, 1);
  return d;
}
inline Bytes U16Resource(int v) {
  Bytes d;
  Be16(d, v);
  return d;
}
// A 768-byte indexed palette: all reds, all greens, all blues.
inline Bytes PaletteData(const std::function<uint32_t(int)>& rgbOf) {
  Bytes d(768);
  for (int i = 0; i < 256; ++i) {
    const uint32_t c = rgbOf(i);
    d[size_t(i)] = uint8_t(c >> 16);
    d[size_t(256 + i)] = uint8_t(c >> 8);
    d[size_t(512 + i)] = uint8_t(c);
  }
  return d;
}

// A 6 x 4 baseline JPEG of one colour (50, 102, 204), ours, for the thumbnail resource.
inline Bytes ThumbnailJpeg() {
  static const char* hex =
      "ffd8ffe000104a46494600010100000100010000ffdb00430002010101010102010101020202020204030202020205040403"
      "04060506060605060606070908060709070606080b08090a0a0a0a0a06080b0c0b0a0c090a0a0affdb004301020202020202"
      "050303050a0706070a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a"
      "0a0a0a0a0a0a0a0affc00011080004000603011100021101031101ffc40014000100000000000000000000000000000007ff"
      "c40014100100000000000000000000000000000000ffc40014010100000000000000000000000000000008ffc40014110100"
      "000000000000000000000000000000ffda000c03010002110311003f00073c0777ffd9";
  Bytes b;
  for (const char* p = hex; p[0] && p[1]; p += 2) b.push_back(uint8_t(std::stoi(std::string(p, 2), nullptr, 16)));
  return b;
}
inline Bytes ThumbnailResource(const Bytes& jpeg) {
  Bytes d;
  // The fixed 28-byte header describes the 6 x 4 JPEG above: 6 pixels of 24 bits are 18 bytes,
  // padded to a row of 20, and 4 rows make 80. An image of another size needs other numbers.
  Be32(d, 1);  // JPEG
  Be32(d, 6);
  Be32(d, 4);
  Be32(d, 20);
  Be32(d, 80);
  Be32(d, uint32_t(jpeg.size()));
  Be16(d, 24);
  Be16(d, 1);
  Append(d, jpeg);
  return d;
}

// ---------------------------------------------------------------- running the reader

struct PsdDecoded {
  TIEBitmap bitmap;
  TIOParamsVals params;
  TPsdLayerList layers;
  bool aborted = false;
  TLoadOutcome outcome = TLoadOutcome::Done;
};

struct PsdRun {
  bool paramsOnly = false;
  bool native = false;
  bool thumbnail = false;  // PsdUseEmbeddedThumbnail
  bool loadLayers = false;  // through the layer interface with PsdLoadLayers
};

inline std::unique_ptr<PsdDecoded> RunPsd(const Bytes& bytes, PsdRun o = {}) {
  auto d = std::make_unique<PsdDecoded>();
  d->params.NativePixelFormat = o.native;
  d->params.PsdUseEmbeddedThumbnail = o.thumbnail;
  d->params.PsdLoadLayers = o.loadLayers;
  TIEMemoryStream stream(bytes.data(), bytes.size());
  std::atomic<bool> aborting{false};
  ProgressRecord progress;
  progress.aborting = &aborting;
  // The layer overload takes a null bitmap for parameters only, while the other has a flag for it.
  if (o.loadLayers)
    ReadPsdStream(stream, o.paramsOnly ? nullptr : &d->bitmap, d->params, &d->layers, true, progress);
  else
    ReadPsdStream(stream, d->bitmap, d->params, o.paramsOnly, progress, nullptr);
  // The flag and progress record are locals, so their results are copied out before returning.
  d->aborted = aborting.load();
  d->outcome = progress.Outcome();
  return d;
}

// A pixel as 0xRRGGBB (ie24RGB, ie1g, ie8g, ie8p).
inline uint32_t Rgb(const TIEBitmap& b, int x, int y) {
  const uint8_t* row = b.RowPointer(y);
  switch (b.PixelFormat()) {
    // The highest bit is the leftmost pixel: x=10 reads byte 1 with mask 0x20.
    case ie1g: return (row[x >> 3] & (0x80 >> (x & 7))) ? 0xFFFFFF : 0;
    case ie8g: return uint32_t(row[x]) * 0x010101;
    case ie8p: {
      const TBGR c = b.GetPaletteEntry(row[x]);
      return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
    }
    // Bytes are stored blue, green, red.
    case ie24RGB: return uint32_t(row[x * 3 + 2]) << 16 | uint32_t(row[x * 3 + 1]) << 8 | row[x * 3];
    // Has bits above the low 24, so it cannot equal an expected colour and an unhandled format
    // fails the comparison.
    default: return 0xDEADBEEF;
  }
}

// Reads one byte per pixel, whatever the format of the bitmap itself.
inline uint8_t Alpha(TIEBitmap& b, int x, int y) { return b.AlphaPlane().RowPointer(y)[x]; }

}  // namespace vantrel::test
