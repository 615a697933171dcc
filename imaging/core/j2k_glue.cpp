// JPEG 2000 reading (JP2 files and raw code streams) through OpenJPEG.
// OpenJPEG reports failures by its results; its messages are swallowed.
#include "imaging/core/j2k_glue.h"

#include <openjpeg.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "imaging/core/glue_limits.h"
#include "imaging/core/j2k_pixels.h"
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

// Where the code stream starts: the stream's position for a raw one, inside the top-level jp2c
// box for JP2; -1 when there is no such box.
int64_t CodeStreamStart(TIEStream& stream, Signature sig) {
  const int64_t start = stream.Position();
  if (sig != Signature::Jp2) return start;
  const int64_t size = stream.Size();
  // Top-level boxes: 32-bit length (1: 64-bit length follows, 0: to the end) and type.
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
    if (std::memcmp(h + 4, "jp2c", 4) == 0) return at + header;
    if (len < uint64_t(header) || len > uint64_t(size - at)) break;
    at += int64_t(len);
  }
  return -1;
}

// Every tile has at least one tile-part, whose SOT segment and SOD marker take 14 bytes. A grid
// of more tiles than the code stream could hold is not believed, beyond a few thousand that
// cost OpenJPEG little (so truncated files still decode what they have).
constexpr uint64_t kTilePartBytes = 14;
constexpr uint64_t kTilesWithoutData = 4096;

// The first bytes of a code stream of `length` bytes: SOC, then SIZ with Lsiz, Rsiz, the
// picture and tile grids (32 bits each) and Csiz. False when the picture or its tile grid is
// beyond the decode limits or the stream; anything malformed is left to OpenJPEG.
bool SizWithinLimits(const uint8_t (&siz)[42], uint64_t length) {
  const uint64_t x1 = Be32(siz + 8), y1 = Be32(siz + 12), x0 = Be32(siz + 16), y0 = Be32(siz + 20);
  const uint64_t tw = Be32(siz + 24), th = Be32(siz + 28), tx0 = Be32(siz + 32), ty0 = Be32(siz + 36);
  const uint64_t comps = (uint64_t(siz[40]) << 8) | siz[41];
  if (x1 <= x0 || y1 <= y0) return true;
  if (!WithinDecodeLimits(int64_t(x1 - x0), int64_t(y1 - y0), 4)) return false;
  if (tw == 0 || th == 0 || x1 <= tx0 || y1 <= ty0) return true;
  const uint64_t across = (x1 - tx0 + tw - 1) / tw, down = (y1 - ty0 + th - 1) / th;  // >= 1, < 2^33
  // Each tile-component costs OpenJPEG about a kilobyte before decoding starts. Compared by
  // division: the grid may start far before the picture, and the products could overflow.
  const uint64_t bound = std::max<uint64_t>(uint64_t(1) << 16, DecodeLimits().MaxPixelBytes / 4096);
  if (across > bound / down) return false;
  const uint64_t tiles = across * down;
  return tiles <= bound / std::max<uint64_t>(comps, 1) &&
         tiles <= std::max(kTilesWithoutData, length / kTilePartBytes);
}

// OpenJPEG sets up per-tile, per-component state for every tile while reading the header, so a
// hostile SIZ (a vast picture, or many tiles of many components) costs memory and time before
// any limit of ours is checked: such headers are refused first. The stream position is kept.
// False only for a SIZ we can read and refuse.
bool SizAcceptable(TIEStream& stream, Signature sig) {
  const int64_t start = stream.Position();
  const int64_t cs = CodeStreamStart(stream, sig);
  bool ok = true;
  if (cs >= 0) {
    uint8_t siz[42];
    stream.SetPosition(cs);
    if (stream.ReadExact(siz, sizeof siz) && siz[0] == 0xFF && siz[1] == 0x4F && siz[2] == 0xFF && siz[3] == 0x51)
      ok = SizWithinLimits(siz, uint64_t(stream.Size() - cs));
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

// The load outcome of each failure (a header refused for its size fails as over the limits).
TLoadOutcome OutcomeOf(TJ2kFailure why) {
  switch (why) {
    case TJ2kFailure::NotJpeg2000: return TLoadOutcome::NotFormat;
    case TJ2kFailure::HeaderRefused: return TLoadOutcome::BadHeader;
    case TJ2kFailure::UnsupportedColours: return TLoadOutcome::Unsupported;
    case TJ2kFailure::DecodeFailed: return TLoadOutcome::BadData;
    case TJ2kFailure::OutOfMemory: return TLoadOutcome::OutOfMemory;
    case TJ2kFailure::None: break;
  }
  return TLoadOutcome::Failed;
}

// Ends a read that failed for a reason of the file's.
void Fail(TIOParamsVals& params, ProgressRecord& progress, TJ2kFailure why, std::string detail = {}) {
  params.J2kFailure = why;
  progress.Fail(OutcomeOf(why), detail.empty() ? std::string() : "JPEG 2000: " + detail);
}

// A header refused for claiming more than the decode limits allow.
void FailOverLimits(TIOParamsVals& params, ProgressRecord& progress, std::string detail) {
  params.J2kFailure = TJ2kFailure::HeaderRefused;
  progress.Fail(TLoadOutcome::OverLimits, "JPEG 2000: " + detail);
}

void ReadJ2kImpl(TIEStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, bool paramsOnly,
                 ProgressRecord& progress) {
  params.J2kFailure = TJ2kFailure::None;
  params.J2kHasAlpha = false;
  const Signature sig = ReadSignature(stream);
  if (sig == Signature::None) return Fail(params, progress, TJ2kFailure::NotJpeg2000);
  if (!SizAcceptable(stream, sig)) return FailOverLimits(params, progress, "picture or tile grid too large");
  StreamIo io{&stream, stream.Position()};
  OpjHandles h;
  h.stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
  h.codec = opj_create_decompress(sig == Signature::Jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
  if (!h.stream || !h.codec) return Fail(params, progress, TJ2kFailure::OutOfMemory);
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
      h.image->numcomps == 0 || h.image->x1 <= h.image->x0 || h.image->y1 <= h.image->y0)
    return Fail(params, progress, TJ2kFailure::HeaderRefused, "header not readable");
  const int64_t width = int64_t(h.image->x1) - h.image->x0;
  const int64_t height = int64_t(h.image->y1) - h.image->y0;
  if (width > INT32_MAX || height > INT32_MAX) return FailOverLimits(params, progress, "picture too wide or tall");

  j2k::TComponentPlan plan;
  auto describe = [&]() {
    if (!j2k::PlanComponents(*h.image, plan)) return false;
    params.SampleBits = int(h.image->comps[plan.colour[0]].prec);
    params.ChannelCount = plan.colours + (plan.alpha >= 0 ? 1 : 0);
    params.J2kHasAlpha = plan.alpha >= 0;
    return true;
  };
  if (!describe()) return Fail(params, progress, TJ2kFailure::UnsupportedColours, "colour space or components");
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
    if (c.dx == 0 || c.dy == 0) return Fail(params, progress, TJ2kFailure::HeaderRefused, "component subsampling 0");
    sampleBytes += uint64_t((width + c.dx - 1) / c.dx) * uint64_t((height + c.dy - 1) / c.dy) * 4;
  }
  if (!WithinDecodeLimits(width, height, 4) || sampleBytes > DecodeLimits().MaxPixelBytes)
    return FailOverLimits(params, progress, std::to_string(width) + "x" + std::to_string(height));
  if (!opj_decode(h.codec, h.stream, h.image) || !opj_end_decompress(h.codec, h.stream))
    return Fail(params, progress, TJ2kFailure::DecodeFailed, "code stream not decodable");
  // Palettes and channel definitions may have changed the components: describe them again.
  if (!describe()) return Fail(params, progress, TJ2kFailure::UnsupportedColours, "colour space or components");
  for (int k = 0; k < plan.colours; ++k)
    if (!h.image->comps[plan.colour[k]].data) return Fail(params, progress, TJ2kFailure::DecodeFailed);
  if (plan.alpha >= 0 && !h.image->comps[plan.alpha].data) return Fail(params, progress, TJ2kFailure::DecodeFailed);

  const bool bilevel = params.SampleBits == 1 && plan.colours == 1 && plan.alpha < 0;
  if (!bitmap.Reallocate(int(width), int(height), bilevel ? ie1g : ie24RGB))
    return Fail(params, progress, TJ2kFailure::OutOfMemory);
  bitmap.DropAlphaPlane();
  j2k::TSampler samplers[3];
  for (int k = 0; k < plan.colours; ++k) samplers[k] = j2k::TSampler(h.image->comps[plan.colour[k]]);
  j2k::TSampler alphaSampler;
  if (plan.alpha >= 0) alphaSampler = j2k::TSampler(h.image->comps[plan.alpha]);
  TIEBitmap* alpha = plan.alpha >= 0 ? &bitmap.AlphaPlane() : nullptr;
  if (alpha && !alpha->HasPixels()) return Fail(params, progress, TJ2kFailure::OutOfMemory);

  progress.SetWorkUnits(height);
  for (int y = 0; y < int(height); ++y) {
    if (progress.Aborted()) return;
    uint8_t* row = bitmap.RowPointer(y);
    uint8_t* alphaRow = alpha ? alpha->RowPointer(y) : nullptr;
    if (!row || (alpha && !alphaRow)) return Fail(params, progress, TJ2kFailure::OutOfMemory);
    j2k::FillRow(plan, samplers, alpha ? &alphaSampler : nullptr, h.image->x0, int64_t(h.image->y0) + y, int(width),
                 bilevel, row, alphaRow);
    progress.Report(y + 1);
  }
  if (alpha) bitmap.AlphaPlane().CheckAllOpaque();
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
    params.J2kFailure = TJ2kFailure::OutOfMemory;  // only allocations throw here
    progress.Fail(TLoadOutcome::OutOfMemory);
  }
}

}  // namespace vantrel
