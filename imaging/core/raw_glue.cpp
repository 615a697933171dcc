// Camera RAW identification and decoding through LibRaw (reentrant build), each run in a child
// process: LibRaw parses hostile headers unsafely, and a crash must not take the program along.
// LibRaw reports failures by result codes; its messages are swallowed. The file is read
// through a datastream over our own stream, so identification reads only what it needs.
#include <libraw.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <new>
#include <cstring>
#include <memory>
#include <string>

#include "imaging/core/glue_limits.h"
#include "imaging/core/child_process.h"
#include "imaging/core/jpeg_glue.h"
#include "imaging/core/readers.h"

namespace vantrel {

namespace {

// A LibRaw datastream over a TIEStream, positions relative to where the stream stood.
class StreamDatastream : public LibRaw_abstract_datastream {
 public:
  explicit StreamDatastream(TIEStream& s) : s_(s) {
    origin_ = s_.Position();
    size_ = s_.Size() - origin_;
    if (size_ < 0) size_ = 0;
  }

  int valid() override { return 1; }

  int read(void* ptr, size_t sz, size_t nmemb) override {
    if (sz == 0 || nmemb == 0) return 0;
    if (nmemb > size_t(INT64_MAX) / sz) return 0;
    try {
      const int64_t got = s_.Read(ptr, int64_t(sz * nmemb));
      if (got <= 0) return 0;
      return int((uint64_t(got) + sz - 1) / sz);
    } catch (...) {
      return 0;
    }
  }

  int seek(INT64 offset, int whence) override {
    try {
      int64_t base = 0;
      if (whence == SEEK_CUR) base = tell();
      else if (whence == SEEK_END) base = size_;
      else if (whence != SEEK_SET) return -1;
      int64_t target = base + offset;
      if (target < 0) target = 0;
      if (target > size_) target = size_;
      s_.SetPosition(origin_ + target);
      return 0;
    } catch (...) {
      return -1;
    }
  }

  INT64 tell() override {
    try {
      return s_.Position() - origin_;
    } catch (...) {
      return size_;
    }
  }
  INT64 size() override { return size_; }

  int get_char() override {
    uint8_t c;
    try {
      return s_.Read(&c, 1) == 1 ? c : -1;
    } catch (...) {
      return -1;
    }
  }

  char* gets(char* str, int sz) override {
    if (!str || sz < 1) return nullptr;
    int n = 0;
    while (n < sz - 1) {
      const int c = get_char();
      if (c < 0) break;
      str[n++] = char(c);
      if (c == '\n') break;
    }
    str[n] = 0;
    return n > 0 ? str : nullptr;
  }

  // One number in the given format; the position moves past the token it read.
  int scanf_one(const char* fmt, void* val) override {
    const int64_t start = tell();
    char buf[64];
    int n = 0;
    while (n < int(sizeof buf) - 1) {
      const int c = get_char();
      if (c < 0) break;
      buf[n++] = char(c);
    }
    buf[n] = 0;
    if (n == 0) return -1;
    std::string f(fmt);
    f += "%n";
    int used = 0;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int r = std::sscanf(buf, f.c_str(), val, &used);
#pragma GCC diagnostic pop
    seek(start + (r > 0 ? used : 0), SEEK_SET);
    return r;
  }

  int eof() override { return tell() >= size_; }
  void* make_jas_stream() override { return nullptr; }

 private:
  TIEStream& s_;
  int64_t origin_ = 0;
  int64_t size_ = 0;
};

// Identification reads headers only: seconds mean a hang.
constexpr int64_t kIdentifyTimeoutMs = 10000;

void QuietDataError(void*, const char*, const int) {}
void QuietMemError(void*, const char*, const char*) {}

std::unique_ptr<LibRaw> NewDecoder() {
  auto raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
  raw->set_dataerror_handler(QuietDataError, nullptr);
  raw->set_memerror_handler(QuietMemError, nullptr);
  const uint64_t mb = DecodeLimits().MaxPixelBytes >> 20;
  raw->imgdata.params.max_raw_memory_mb = unsigned(mb < 1 ? 1 : mb > 2048 ? 2048 : mb);
  return raw;
}

struct ProcessedImage {
  libraw_processed_image_t* p = nullptr;
  ~ProcessedImage() {
    if (p) LibRaw::dcraw_clear_mem(p);
  }
};

// Copies a LibRaw bitmap (RGB or grey, 8 or 16 bits) into an ie24RGB raster.
bool CopyProcessed(const libraw_processed_image_t* img, TIEBitmap& bitmap, ProgressRecord& progress) {
  if (img->type != LIBRAW_IMAGE_BITMAP || (img->colors != 1 && img->colors != 3) ||
      (img->bits != 8 && img->bits != 16))
    return false;
  const int w = img->width, h = img->height;
  const uint64_t bytesPerPixel = uint64_t(img->colors) * (img->bits / 8);
  if (w <= 0 || h <= 0 || uint64_t(w) * uint64_t(h) * bytesPerPixel > img->data_size) return false;
  if (!WithinDecodeLimits(w, h, 3) || !bitmap.Reallocate(w, h, ie24RGB)) return false;
  progress.SetWorkUnits(h);
  const size_t step = size_t(bytesPerPixel);
  const size_t high = img->bits == 16 ? 1 : 0;  // samples are host-order words: the high byte
  for (int y = 0; y < h; ++y) {
    if (progress.Aborted()) return true;
    const uint8_t* s = img->data + size_t(y) * size_t(w) * step;
    uint8_t* d = bitmap.RowPointer(y);
    if (!d) return false;
    const size_t bytesPerSample = img->bits / 8;
    for (int x = 0; x < w; ++x, s += step, d += 3) {
      if (img->colors == 3) {
        d[2] = s[high];
        d[1] = s[bytesPerSample + high];
        d[0] = s[2 * bytesPerSample + high];
      } else {
        d[0] = d[1] = d[2] = s[high];
      }
    }
    progress.Report(y + 1);
  }
  return true;
}

// What LibRaw found in a file, as the child that ran it reports it through shared memory.
struct RawFacts {
  int32_t identified = 0;  // opened, with at least one raw image
  char make[64] = {};
  char model[64] = {};
  int32_t thumbWidth = 0, thumbHeight = 0;
  int32_t rawWidth = 0, rawHeight = 0;
  int32_t width = 0, height = 0, flip = 0;
  int32_t infoWidth = 0, infoHeight = 0;  // the exact output size, when LibRaw could say
};

// What a decoding child left: the picture, ie24RGB rows without padding, after the header.
struct RawPicture {
  int32_t width = 0, height = 0;
  int32_t embedded = 0;  // the embedded preview, not the developed raw data
  int32_t libraryError = 0;  // the LibRaw error that stopped the decode
};
constexpr size_t kRawPixelsAt = 64;
static_assert(sizeof(RawPicture) <= kRawPixelsAt);

void CopyName(char (&to)[64], const char* from) {
  std::snprintf(to, sizeof to, "%s", from);
}

// Runs in the child: LibRaw parses the whole header on opening, and a hostile one can crash it.
bool IdentifyRaw(TIEStream& stream, RawFacts& facts) {
  StreamDatastream ds(stream);
  std::unique_ptr<LibRaw> raw = NewDecoder();
  if (raw->open_datastream(&ds) != LIBRAW_SUCCESS) return true;
  const libraw_data_t& d = raw->imgdata;
  facts.identified = d.idata.raw_count > 0 ? 1 : 0;
  CopyName(facts.make, d.idata.make);
  CopyName(facts.model, d.idata.model);
  facts.thumbWidth = d.thumbnail.twidth;
  facts.thumbHeight = d.thumbnail.theight;
  facts.rawWidth = d.sizes.raw_width;
  facts.rawHeight = d.sizes.raw_height;
  facts.width = d.sizes.width;
  facts.height = d.sizes.height;
  facts.flip = d.sizes.flip;
  if (WithinDecodeLimits(facts.rawWidth, facts.rawHeight, 2) && WithinDecodeLimits(facts.width, facts.height, 8) &&
      raw->adjust_sizes_info_only() == LIBRAW_SUCCESS) {
    facts.infoWidth = raw->imgdata.sizes.iwidth;
    facts.infoHeight = raw->imgdata.sizes.iheight;
  }
  return true;
}

// Identification in a child process; false when the child failed, crashed or ran out of time.
bool IdentifyInChild(TIEStream& stream, RawFacts& facts, const std::function<bool()>& cancelled) {
  SharedRegion region(sizeof(RawFacts));
  if (!region.Valid()) return false;
  auto* shared = new (region.Data()) RawFacts();
  const int64_t start = stream.Position();
  const bool ran = RunInChild([&] { return IdentifyRaw(stream, *shared); }, kIdentifyTimeoutMs, cancelled);
  stream.SetPosition(start);
  if (ran) facts = *shared;
  return ran;
}

// The child's bytes are not trusted to end their names.
std::string NameOf(const char (&name)[64]) { return std::string(name, strnlen(name, sizeof name)); }

void FillRecord(const RawFacts& facts, TIOParamsVals& params) {
  params.RawMake = NameOf(facts.make);
  params.RawModel = NameOf(facts.model);
  params.RawThumbnailWidth = facts.thumbWidth;
  params.RawThumbnailHeight = facts.thumbHeight;
  params.SampleBits = 8;
  params.ChannelCount = 3;
  params.SetFrameCount(1);
  params.Palette.clear();
  params.SetResolutionX(kDefaultDpi);
  params.SetResolutionY(kDefaultDpi);
  params.StoredWidth = facts.rawWidth;
  params.StoredHeight = facts.rawHeight;
}

// The embedded preview into bitmap; false when there is none or it cannot be decoded.
bool LoadEmbeddedPreview(LibRaw& raw, TIEBitmap& bitmap, const TIOParamsVals& params) {
  if (raw.imgdata.thumbnail.tlength == 0) return false;
  if (raw.unpack_thumb() != LIBRAW_SUCCESS) return false;
  int err = 0;
  ProcessedImage img;
  img.p = raw.dcraw_make_mem_thumb(&err);
  if (!img.p || err != LIBRAW_SUCCESS) return false;
  std::atomic<bool> failed{false};
  ProgressRecord local;
  local.aborting = &failed;
  if (img.p->type == LIBRAW_IMAGE_JPEG) {
    TIEMemoryStream jpeg(img.p->data, img.p->data_size);
    TIOParamsVals jp;
    jp.JpegScale = params.JpegScale;
    jp.JpegRequestedWidth = params.JpegRequestedWidth;
    jp.JpegRequestedHeight = params.JpegRequestedHeight;
    jp.JpegDCTMethod = params.JpegDCTMethod;
    DecodeJpegStream(jpeg, bitmap, jp, false, local, TJpegDecodeOptions{});
  } else if (!CopyProcessed(img.p, bitmap, local)) {
    return false;
  }
  return !failed.load() && bitmap.HasPixels();
}

// Runs in the child: the embedded preview when asked for and present, else the developed raw
// data, written into `out` (ie24RGB rows, `capacity` bytes at most).
bool DecodeRaw(TIEStream& stream, const TIOParamsVals& params, RawPicture& picture, uint8_t* out, size_t capacity) {
  StreamDatastream ds(stream);
  std::unique_ptr<LibRaw> raw = NewDecoder();
  raw->imgdata.params.use_camera_wb = params.RawUseCameraWB ? 1 : 0;
  raw->imgdata.params.output_bps = 8;
  const auto failed = [&](int rc) {
    picture.libraryError = rc;
    return rc != LIBRAW_SUCCESS;
  };
  if (failed(raw->open_datastream(&ds))) return false;
  TIEBitmap bitmap;
  if (params.RawUseEmbeddedThumbnail && LoadEmbeddedPreview(*raw, bitmap, params)) {
    picture.embedded = 1;
  } else {
    if (failed(raw->unpack()) || failed(raw->dcraw_process())) return false;
    int err = 0;
    ProcessedImage img;
    img.p = raw->dcraw_make_mem_image(&err);
    std::atomic<bool> failed{false};
    ProgressRecord local;
    local.aborting = &failed;
    if (!img.p || err != LIBRAW_SUCCESS || !CopyProcessed(img.p, bitmap, local) || failed.load()) return false;
  }
  const size_t rowBytes = size_t(bitmap.Width()) * 3;
  if (bitmap.PixelFormat() != ie24RGB || rowBytes * size_t(bitmap.Height()) > capacity) return false;
  for (int y = 0; y < bitmap.Height(); ++y) std::memcpy(out + size_t(y) * rowBytes, bitmap.RowPointer(y), rowBytes);
  picture.width = bitmap.Width();
  picture.height = bitmap.Height();
  return true;
}

// Generous for LibRaw's development (a few megapixels a second on a slow machine), short enough
// that a hang is noticed.
int64_t DecodeTimeoutMs(int64_t width, int64_t height) { return 5000 + width * height / 1000; }

// Ends a decode the child could not finish, for the LibRaw error it reported (the child's
// number is not trusted beyond picking a text).
void FailDecode(ProgressRecord& progress, int32_t libraryError) {
  TLoadOutcome why = TLoadOutcome::BadData;
  switch (libraryError) {
    case LIBRAW_FILE_UNSUPPORTED:
    case LIBRAW_NOT_IMPLEMENTED: why = TLoadOutcome::Unsupported; break;
    case LIBRAW_UNSUFFICIENT_MEMORY:
    case LIBRAW_MEMPOOL_OVERFLOW: why = TLoadOutcome::OutOfMemory; break;
    case LIBRAW_TOO_BIG: why = TLoadOutcome::OverLimits; break;
    case LIBRAW_IO_ERROR: why = TLoadOutcome::Truncated; break;
    default: break;
  }
  const bool known = libraryError < 0 && (libraryError >= LIBRAW_NOT_IMPLEMENTED ||
                                          (libraryError <= LIBRAW_UNSUFFICIENT_MEMORY &&
                                           libraryError >= LIBRAW_MEMPOOL_OVERFLOW));
  progress.Fail(why, known ? std::string("camera RAW: ") + libraw_strerror(libraryError)
                           : std::string("camera RAW: the decoder stopped"));
}

void ReadRawImpl(TIEStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, bool paramsOnly,
                 ProgressRecord& progress) {
  params.RawLoadedEmbeddedThumbnail = false;
  const auto cancelled = [&] { return progress.Aborted(); };
  RawFacts facts;
  if (!IdentifyInChild(stream, facts, cancelled)) {
    progress.Fail(TLoadOutcome::BadHeader, "camera RAW: identification stopped");
    return;
  }
  if (!facts.identified) {
    progress.Fail(TLoadOutcome::NotFormat, "camera RAW: no raw image");
    return;
  }
  FillRecord(facts, params);
  if (!WithinDecodeLimits(facts.rawWidth, facts.rawHeight, 2) || !WithinDecodeLimits(facts.width, facts.height, 8)) {
    progress.Fail(TLoadOutcome::OverLimits,
                  "camera RAW: " + std::to_string(facts.rawWidth) + "x" + std::to_string(facts.rawHeight));
    return;
  }
  params.ImageWidth = (facts.flip & 4) ? facts.height : facts.width;
  params.ImageHeight = (facts.flip & 4) ? facts.width : facts.height;
  if (paramsOnly) {
    // The exact output size (pixel aspect, rotation) without decoding.
    if (facts.infoWidth > 0 && facts.infoHeight > 0) {
      params.ImageWidth = facts.infoWidth;
      params.ImageHeight = facts.infoHeight;
    }
    return;
  }

  // Room for the developed picture (the output size may stretch one side for the pixel
  // aspect) or a preview, whichever is larger.
  const int64_t side = std::max<int64_t>({facts.width, facts.height, facts.infoWidth, facts.infoHeight});
  const int64_t preview = int64_t(std::max(facts.thumbWidth, 0)) * std::max(facts.thumbHeight, 0);
  const int64_t pixels = std::max<int64_t>(side * side, preview);
  const uint64_t capacity = uint64_t(pixels) * 3;
  if (capacity == 0) {
    progress.Fail(TLoadOutcome::BadHeader, "camera RAW: no picture size");
    return;
  }
  if (capacity > DecodeLimits().MaxPixelBytes) {
    progress.Fail(TLoadOutcome::OverLimits, "camera RAW: picture or preview too large");
    return;
  }
  SharedRegion region(kRawPixelsAt + size_t(capacity));
  if (!region.Valid()) {
    progress.Fail(TLoadOutcome::OutOfMemory);
    return;
  }
  auto* picture = new (region.Data()) RawPicture();
  uint8_t* out = region.Data() + kRawPixelsAt;
  progress.SetWorkUnits(1);
  progress.Report(0);
  const int64_t start = stream.Position();
  const bool decoded = RunInChild([&] { return DecodeRaw(stream, params, *picture, out, size_t(capacity)); },
                                  DecodeTimeoutMs(facts.width, facts.height), cancelled);
  stream.SetPosition(start);
  const int w = picture->width, h = picture->height;
  if (progress.Aborted()) return;
  if (!decoded) return FailDecode(progress, picture->libraryError);
  if (w <= 0 || h <= 0 || uint64_t(w) * uint64_t(h) * 3 > capacity) {
    progress.Fail(TLoadOutcome::BadData, "camera RAW: developed picture of an impossible size");
    return;
  }
  if (!bitmap.Reallocate(w, h, ie24RGB)) {
    progress.Fail(TLoadOutcome::OutOfMemory);
    return;
  }
  const size_t rowBytes = size_t(w) * 3;
  for (int y = 0; y < h; ++y) {
    uint8_t* row = bitmap.RowPointer(y);
    if (!row) {
      progress.Fail(TLoadOutcome::OutOfMemory);
      return;
    }
    std::memcpy(row, out + size_t(y) * rowBytes, rowBytes);
  }
  progress.Report(1);
  params.RawLoadedEmbeddedThumbnail = picture->embedded != 0;
  params.ImageWidth = w;
  params.ImageHeight = h;
}

}  // namespace

void ReadRawStream(TIEStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, bool paramsOnly,
                   ProgressRecord& progress, std::unique_ptr<TIEMask>*) {
  try {
    ReadRawImpl(stream, bitmap, params, paramsOnly, progress);
  } catch (...) {
    FailForCurrentException(progress, "camera RAW");
  }
}

bool RawIdentifyStream(TIEStream& stream) {
  try {
    RawFacts facts;
    return IdentifyInChild(stream, facts, nullptr) && facts.identified;
  } catch (...) {
    return false;
  }
}

}  // namespace vantrel
