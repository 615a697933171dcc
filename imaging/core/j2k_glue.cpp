// JPEG 2000 reading (JP2 files and raw code streams) through OpenJPEG.
// OpenJPEG reports failures by its results; its messages are swallowed.
#include "imaging/core/j2k_glue.h"

#include <openjpeg.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>

#include "imaging/core/glue_limits.h"
#include "imaging/core/readers.h"

namespace vantrel {

namespace {

enum class Signature { None, Jp2, CodeStream };

Signature ReadSignature(TIEStream& stream) {
  uint8_t b[12];
  const int64_t start = stream.Position();
  const int64_t got = stream.Read(b, sizeof b);
  stream.SetPosition(start);
  static const uint8_t kJp2[12] = {0, 0, 0, 12, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
  if (got >= 12 && std::memcmp(b, kJp2, 12) == 0) return Signature::Jp2;
  if (got >= 4 && b[0] == 0xFF && b[1] == 0x4F && b[2] == 0xFF && b[3] == 0x51) return Signature::CodeStream;
  return Signature::None;
}

// YCbCr to RGB tables from Kr 0.299, Kg 0.587, Kb 0.114.
struct YccTables {
  std::array<int, 256> t1{}, t2{}, t3{}, t4{};
  YccTables() {
    const double kr = 0.299, kg = 0.587, kb = 0.114;
    for (int i = 0; i < 256; ++i) {
      const double c = i - 128;
      t1[size_t(i)] = int(std::nearbyint((2 - 2 * kr) * c));
      t4[size_t(i)] = int(std::nearbyint((2 - 2 * kb) * c));
      t3[size_t(i)] = -int(std::nearbyint(kr * (2 - 2 * kr) / kg * c));
      t2[size_t(i)] = -int(std::nearbyint(kb * (2 - 2 * kb) / kg * c));
    }
  }
};
const YccTables& Ycc() {
  static const YccTables tables;
  return tables;
}

struct StreamIo {
  TIEStream* stream;
  int64_t origin;
};

OPJ_SIZE_T ReadFn(void* buffer, OPJ_SIZE_T bytes, void* user) {
  auto* io = static_cast<StreamIo*>(user);
  try {
    const int64_t got = io->stream->Read(buffer, int64_t(bytes));
    return got > 0 ? OPJ_SIZE_T(got) : OPJ_SIZE_T(-1);
  } catch (...) {
    return OPJ_SIZE_T(-1);
  }
}

OPJ_OFF_T SkipFn(OPJ_OFF_T bytes, void* user) {
  auto* io = static_cast<StreamIo*>(user);
  try {
    const int64_t pos = io->stream->Position();
    const int64_t size = io->stream->Size();
    int64_t target = pos + bytes;
    if (target < io->origin) return -1;
    if (target > size) target = size;
    io->stream->SetPosition(target);
    return OPJ_OFF_T(target - pos);
  } catch (...) {
    return -1;
  }
}

OPJ_BOOL SeekFn(OPJ_OFF_T pos, void* user) {
  auto* io = static_cast<StreamIo*>(user);
  try {
    if (pos < 0 || pos > io->stream->Size() - io->origin) return OPJ_FALSE;
    io->stream->SetPosition(io->origin + pos);
    return OPJ_TRUE;
  } catch (...) {
    return OPJ_FALSE;
  }
}

void QuietHandler(const char*, void*) {}

uint32_t Be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }

// OpenJPEG sets up per-tile, per-component state for every tile while reading the header, so a
// hostile SIZ (many tiles of many components) can exhaust memory before any limit is checked.
// Reads the SIZ marker (inside the jp2c box for JP2) and refuses such headers. The stream
// position is kept. False only for a SIZ we can read and refuse.
bool SizAcceptable(TIEStream& stream, Signature sig) {
  const int64_t start = stream.Position();
  const int64_t size = stream.Size();
  int64_t cs = start;
  bool ok = true;
  if (sig == Signature::Jp2) {
    // Top-level boxes: 32-bit length (1: 64-bit length follows, 0: to the end) and type.
    cs = -1;
    int64_t at = start;
    for (int i = 0; i < 4096 && at + 8 <= size; ++i) {
      uint8_t h[16];
      stream.SetPosition(at);
      if (!stream.ReadExact(h, 8)) break;
      uint64_t len = Be32(h);
      int64_t header = 8;
      if (len == 1) {
        if (!stream.ReadExact(h + 8, 8)) break;
        len = (uint64_t(Be32(h + 8)) << 32) | Be32(h + 12);
        header = 16;
      } else if (len == 0) {
        len = uint64_t(size - at);
      }
      if (std::memcmp(h + 4, "jp2c", 4) == 0) {
        cs = at + header;
        break;
      }
      if (len < uint64_t(header) || len > uint64_t(size - at)) break;
      at += int64_t(len);
    }
  }
  if (cs >= 0) {
    uint8_t siz[42];
    stream.SetPosition(cs);
    if (stream.ReadExact(siz, sizeof siz) && siz[0] == 0xFF && siz[1] == 0x4F && siz[2] == 0xFF && siz[3] == 0x51) {
      const uint64_t x1 = Be32(siz + 8), y1 = Be32(siz + 12), x0 = Be32(siz + 16), y0 = Be32(siz + 20);
      const uint64_t tw = Be32(siz + 24), th = Be32(siz + 28), tx0 = Be32(siz + 32), ty0 = Be32(siz + 36);
      const uint64_t comps = (uint64_t(siz[40]) << 8) | siz[41];
      if (tw > 0 && th > 0 && x1 > tx0 && y1 > ty0 && x1 > x0 && y1 > y0) {
        const uint64_t tiles = ((x1 - tx0 + tw - 1) / tw) * ((y1 - ty0 + th - 1) / th);
        // Each tile-component costs OpenJPEG about a kilobyte before decoding starts.
        const uint64_t bound = std::max<uint64_t>(uint64_t(1) << 16, DecodeLimits().MaxPixelBytes / 4096);
        if (tiles * std::max<uint64_t>(comps, 1) > bound) ok = false;
      }
    }
  }
  stream.SetPosition(start);
  return ok;
}

struct OpjHandles {
  opj_stream_t* stream = nullptr;
  opj_codec_t* codec = nullptr;
  opj_image_t* image = nullptr;
  ~OpjHandles() {
    if (image) opj_image_destroy(image);
    if (codec) opj_destroy_codec(codec);
    if (stream) opj_stream_destroy(stream);
  }
};

enum class Family { Grey, Rgb, Ycc, Other };

Family FamilyOf(const opj_image_t* img) {
  switch (img->color_space) {
    case OPJ_CLRSPC_GRAY: return Family::Grey;
    case OPJ_CLRSPC_SRGB: return Family::Rgb;
    case OPJ_CLRSPC_SYCC:
    case OPJ_CLRSPC_EYCC: return Family::Ycc;
    case OPJ_CLRSPC_UNKNOWN:
    case OPJ_CLRSPC_UNSPECIFIED:
      // No colour specification (raw code streams): guessed from the component count.
      return img->numcomps >= 3 ? Family::Rgb : Family::Grey;
    default: return Family::Other;
  }
}

// The components of the family: colour channels (not alpha) first, in order; else by position.
int PickComponents(const opj_image_t* img, int wanted, int picked[3]) {
  int n = 0;
  for (OPJ_UINT32 i = 0; i < img->numcomps && n < wanted; ++i)
    if (!img->comps[i].alpha) picked[n++] = int(i);
  if (n < wanted) {
    n = 0;
    for (OPJ_UINT32 i = 0; i < img->numcomps && n < wanted; ++i) picked[n++] = int(i);
  }
  return n;
}

// Top 8 of the p bits of v, as ((v shl (32 - p)) shr 24) on 32 bits.
inline uint8_t Top8(int32_t v, uint32_t p) {
  if (p == 0) return 0;
  if (p > 32) return uint8_t(uint64_t(uint32_t(v)) >> (p - 8 > 63 ? 63 : p - 8));
  return uint8_t(uint32_t(uint64_t(uint32_t(v)) << (32 - p)) >> 24);
}

struct ComponentView {
  const opj_image_comp_t* c = nullptr;
  int64_t originX = 0, originY = 0;  // top-left in reference-grid coordinates
};

inline uint8_t SampleAt(const ComponentView& v, int64_t gx, int64_t gy) {
  const opj_image_comp_t* c = v.c;
  const int64_t dx = gx - v.originX, dy = gy - v.originY;
  if (dx < 0 || dy < 0) return 0;
  const int64_t i = dx / c->dx, j = dy / c->dy;
  if (i >= int64_t(c->w) || j >= int64_t(c->h)) return 0;
  return Top8(c->data[j * int64_t(c->w) + i], c->prec);
}

void ReadJ2kImpl(TIEStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, bool paramsOnly,
                 ProgressRecord& progress) {
  const Signature sig = ReadSignature(stream);
  if (sig == Signature::None) {
    progress.Abort();
    return;
  }
  if (!SizAcceptable(stream, sig)) {
    progress.Abort();
    return;
  }
  StreamIo io{&stream, stream.Position()};
  OpjHandles h;
  h.stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
  h.codec = opj_create_decompress(sig == Signature::Jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
  if (!h.stream || !h.codec) {
    progress.Abort();
    return;
  }
  opj_stream_set_user_data(h.stream, &io, nullptr);
  opj_stream_set_user_data_length(h.stream, OPJ_UINT64(stream.Size() - io.origin));
  opj_stream_set_read_function(h.stream, ReadFn);
  opj_stream_set_skip_function(h.stream, SkipFn);
  opj_stream_set_seek_function(h.stream, SeekFn);
  opj_set_error_handler(h.codec, QuietHandler, nullptr);
  opj_set_warning_handler(h.codec, QuietHandler, nullptr);
  opj_set_info_handler(h.codec, QuietHandler, nullptr);
  opj_dparameters_t dp;
  opj_set_default_decoder_parameters(&dp);
  if (!opj_setup_decoder(h.codec, &dp) || !opj_read_header(h.stream, h.codec, &h.image) || !h.image ||
      h.image->numcomps == 0 || h.image->x1 <= h.image->x0 || h.image->y1 <= h.image->y0) {
    progress.Abort();
    return;
  }
  const int64_t width = int64_t(h.image->x1) - h.image->x0;
  const int64_t height = int64_t(h.image->y1) - h.image->y0;
  if (width > INT32_MAX || height > INT32_MAX) {
    progress.Abort();
    return;
  }

  auto describe = [&](const opj_image_t* img, int picked[3]) -> int {
    const Family fam = FamilyOf(img);
    if (fam == Family::Other) return -1;
    const int wanted = fam == Family::Grey ? 1 : 3;
    if (PickComponents(img, wanted, picked) < wanted) return -1;
    params.SampleBits = int(img->comps[picked[0]].prec);
    params.ChannelCount = wanted;
    return int(fam);
  };
  int picked[3] = {0, 0, 0};
  if (describe(h.image, picked) < 0) {
    progress.Abort();
    return;
  }
  params.SetFrameCount(1);
  params.SetResolutionX(kDefaultDpi);
  params.SetResolutionY(kDefaultDpi);
  params.Palette.clear();
  params.ImageWidth = params.StoredWidth = int(width);
  params.ImageHeight = params.StoredHeight = int(height);
  if (paramsOnly) return;

  // Every component is decoded into 32-bit samples: bound that before decoding.
  uint64_t sampleBytes = 0;
  for (OPJ_UINT32 i = 0; i < h.image->numcomps; ++i) {
    const opj_image_comp_t& c = h.image->comps[i];
    if (c.dx == 0 || c.dy == 0) {
      progress.Abort();
      return;
    }
    sampleBytes += uint64_t((width + c.dx - 1) / c.dx) * uint64_t((height + c.dy - 1) / c.dy) * 4;
  }
  if (!WithinDecodeLimits(width, height, 3) || sampleBytes > DecodeLimits().MaxPixelBytes) {
    progress.Abort();
    return;
  }
  if (!opj_decode(h.codec, h.stream, h.image) || !opj_end_decompress(h.codec, h.stream)) {
    progress.Abort();
    return;
  }
  // Palettes and channel definitions may have changed the components: describe them again.
  const int fam = describe(h.image, picked);
  if (fam < 0) {
    progress.Abort();
    return;
  }
  const int readCount = h.image->numcomps == 2 ? 1 : int(h.image->numcomps);
  const TPixelFormatId fmt = params.SampleBits == 1 && params.ChannelCount == 1 ? ie1g : ie24RGB;
  if (!bitmap.Reallocate(int(width), int(height), fmt)) {
    progress.Abort();
    return;
  }
  if (readCount != 1 && readCount != 3) {
    // Colour plus alpha is not converted: the raster stays as allocated (cleared).
    bitmap.FillWith(0);
    return;
  }
  ComponentView views[3];
  const int used = params.ChannelCount;
  for (int k = 0; k < used; ++k) {
    const opj_image_comp_t* c = &h.image->comps[picked[k]];
    if (!c->data || c->dx == 0 || c->dy == 0) {
      progress.Abort();
      return;
    }
    views[k].c = c;
    views[k].originX = int64_t(c->x0) * c->dx;
    views[k].originY = int64_t(c->y0) * c->dy;
  }
  const YccTables& t = Ycc();
  auto clamp = [](int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); };
  progress.SetWorkUnits(height);
  const int64_t gx0 = h.image->x0, gy0 = h.image->y0;
  for (int y = 0; y < int(height); ++y) {
    if (progress.Aborted()) return;
    uint8_t* row = bitmap.RowPointer(y);
    if (!row) {
      progress.Abort();
      return;
    }
    const int64_t gy = gy0 + y;
    if (fmt == ie1g) {
      std::memset(row, 0, size_t(bitmap.RowBytes()));
      for (int x = 0; x < int(width); ++x)
        if (SampleAt(views[0], gx0 + x, gy)) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
    } else if (fam == int(Family::Grey)) {
      for (int x = 0; x < int(width); ++x, row += 3) row[0] = row[1] = row[2] = SampleAt(views[0], gx0 + x, gy);
    } else if (fam == int(Family::Rgb)) {
      for (int x = 0; x < int(width); ++x, row += 3) {
        row[2] = SampleAt(views[0], gx0 + x, gy);
        row[1] = SampleAt(views[1], gx0 + x, gy);
        row[0] = SampleAt(views[2], gx0 + x, gy);
      }
    } else {
      for (int x = 0; x < int(width); ++x, row += 3) {
        const int yy = SampleAt(views[0], gx0 + x, gy);
        const uint8_t cb = SampleAt(views[1], gx0 + x, gy);
        const uint8_t cr = SampleAt(views[2], gx0 + x, gy);
        row[2] = clamp(yy + t.t1[cr]);
        row[1] = clamp(yy + t.t2[cb] + t.t3[cr]);
        row[0] = clamp(yy + t.t4[cb]);
      }
    }
    progress.Report(y + 1);
  }
}

}  // namespace

int J2kStreamFormat(TIEStream& stream) {
  try {
    return ReadSignature(stream) == Signature::Jp2 ? fmtJP2 : fmtJ2K;
  } catch (...) {
    return fmtJ2K;
  }
}

void ReadJ2kStream(TIEStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, bool paramsOnly,
                   ProgressRecord& progress, std::unique_ptr<TIEMask>*) {
  try {
    ReadJ2kImpl(stream, bitmap, params, paramsOnly, progress);
  } catch (...) {
    progress.Abort();
  }
}

}  // namespace vantrel
