// Camera RAW identification and decoding through LibRaw (reentrant build).
// LibRaw reports failures by result codes; its messages are swallowed. The file is read
// through a datastream over our own stream, so identification reads only what it needs.
#include <libraw.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "imaging/core/glue_limits.h"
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

void QuietDataError(void*, const char*, const int) {}
void QuietMemError(void*, const char*, const char*) {}

int CancelOnAbort(void* data, enum LibRaw_progress, int, int) {
  auto* progress = static_cast<ProgressRecord*>(data);
  return progress && progress->Aborted() ? 1 : 0;
}

std::unique_ptr<LibRaw> NewDecoder(ProgressRecord* progress) {
  auto raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
  raw->set_dataerror_handler(QuietDataError, nullptr);
  raw->set_memerror_handler(QuietMemError, nullptr);
  if (progress) raw->set_progress_handler(CancelOnAbort, progress);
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

void FillRecord(LibRaw& raw, TIOParamsVals& params) {
  params.RawMake = raw.imgdata.idata.make;
  params.RawModel = raw.imgdata.idata.model;
  params.RawThumbnailWidth = raw.imgdata.thumbnail.twidth;
  params.RawThumbnailHeight = raw.imgdata.thumbnail.theight;
  params.SampleBits = 8;
  params.ChannelCount = 3;
  params.SetFrameCount(1);
  params.Palette.clear();
  params.SetResolutionX(kDefaultDpi);
  params.SetResolutionY(kDefaultDpi);
  params.StoredWidth = raw.imgdata.sizes.raw_width;
  params.StoredHeight = raw.imgdata.sizes.raw_height;
}

// The embedded preview into bitmap; false when there is none or it cannot be decoded.
bool LoadEmbeddedPreview(LibRaw& raw, TIEBitmap& bitmap, TIOParamsVals& params) {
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

void ReadRawImpl(TIEStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, bool paramsOnly,
                 ProgressRecord& progress) {
  params.RawLoadedEmbeddedThumbnail = false;
  StreamDatastream ds(stream);
  std::unique_ptr<LibRaw> raw = NewDecoder(&progress);
  raw->imgdata.params.use_camera_wb = params.RawUseCameraWB ? 1 : 0;
  raw->imgdata.params.output_bps = 8;
  if (raw->open_datastream(&ds) != LIBRAW_SUCCESS) {
    progress.Abort();
    return;
  }
  FillRecord(*raw, params);
  const libraw_image_sizes_t& sz = raw->imgdata.sizes;
  if (!WithinDecodeLimits(sz.raw_width, sz.raw_height, 2) || !WithinDecodeLimits(sz.width, sz.height, 8)) {
    progress.Abort();
    return;
  }
  params.ImageWidth = (sz.flip & 4) ? sz.height : sz.width;
  params.ImageHeight = (sz.flip & 4) ? sz.width : sz.height;
  if (paramsOnly) {
    // The exact output size (pixel aspect, rotation) without decoding.
    if (raw->adjust_sizes_info_only() == LIBRAW_SUCCESS) {
      params.ImageWidth = raw->imgdata.sizes.iwidth;
      params.ImageHeight = raw->imgdata.sizes.iheight;
    }
    return;
  }

  if (params.RawUseEmbeddedThumbnail && LoadEmbeddedPreview(*raw, bitmap, params)) {
    params.RawLoadedEmbeddedThumbnail = true;
    return;
  }
  if (progress.Aborted()) return;
  if (raw->unpack() != LIBRAW_SUCCESS || raw->dcraw_process() != LIBRAW_SUCCESS) {
    progress.Abort();
    return;
  }
  int err = 0;
  ProcessedImage img;
  img.p = raw->dcraw_make_mem_image(&err);
  if (!img.p || err != LIBRAW_SUCCESS || !CopyProcessed(img.p, bitmap, progress)) {
    progress.Abort();
    return;
  }
  params.ImageWidth = bitmap.Width();
  params.ImageHeight = bitmap.Height();
}

}  // namespace

void ReadRawStream(TIEStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, bool paramsOnly,
                   ProgressRecord& progress, std::unique_ptr<TIEMask>*) {
  try {
    ReadRawImpl(stream, bitmap, params, paramsOnly, progress);
  } catch (...) {
    progress.Abort();
  }
}

bool RawIdentifyStream(TIEStream& stream) {
  try {
    const int64_t start = stream.Position();
    bool ok = false;
    {
      StreamDatastream ds(stream);
      std::unique_ptr<LibRaw> raw = NewDecoder(nullptr);
      ok = raw->open_datastream(&ds) == LIBRAW_SUCCESS && raw->imgdata.idata.raw_count > 0;
    }
    stream.SetPosition(start);
    return ok;
  } catch (...) {
    return false;
  }
}

}  // namespace vantrel
