// PNG reading through libpng 1.6.
//
// libpng leaves errors by longjmp to the setjmp of the calling frame. Every function that
// calls libpng after setjmp ("phase" functions) holds only trivially destructible locals and
// reaches C++ objects through pointers; buffers and record fields are handled between phases.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/core/glue_limits.h"
#include "imaging/core/readers.h"

namespace vantrel {

namespace {

constexpr const char* kShortRead = "data ends early";

struct PngContext {
  png_structp png = nullptr;
  png_infop info = nullptr;
  TIEStream* stream = nullptr;
  bool nativeFormat = false;
  bool paramsOnly = false;

  // From the header.
  png_uint_32 width = 0, height = 0;
  int depth = 0, colorType = 0, interlace = 0;
  // After the transformations.
  int passes = 1;
  int channels = 0;
  size_t rowBytes = 0;
  bool native = false;
  bool oneBitTransparent = false;  // 1 bit per pixel with a tRNS chunk
  TPixelFormatId format = ieNoFormat;
  char message[96] = {};  // libpng's text for the error that stopped it
};

void ErrorFn(png_structp png, png_const_charp message) {
  auto* ctx = static_cast<PngContext*>(png_get_error_ptr(png));
  if (ctx && message && ctx->message[0] == 0) std::snprintf(ctx->message, sizeof ctx->message, "%s", message);
  png_longjmp(png, 1);
}

// Ends the load for the error libpng stopped with; `fallback` when its text names no reason.
void FailForLibrary(ProgressRecord& progress, const PngContext& ctx, TLoadOutcome fallback) {
  const std::string_view m = ctx.message;
  TLoadOutcome why = fallback;
  if (m == kShortRead) why = TLoadOutcome::Truncated;
  else if (m.find("Not a PNG file") != m.npos) why = TLoadOutcome::NotFormat;
  else if (m.find("exceeds user limit") != m.npos) why = TLoadOutcome::OverLimits;
  else if (m.find("CRC error") != m.npos) why = TLoadOutcome::BadData;
  progress.Fail(why, m.empty() ? std::string("PNG") : "PNG: " + std::string(m));
}

// libpng allocates a chunk's buffer from its declared length before reading it, so a short
// file can ask for up to 2 GiB. Its real needs are rows and zlib state: refuse anything larger
// than a fraction of the picture limit (libpng then skips the chunk or fails cleanly).
png_voidp MallocFn(png_structp, png_alloc_size_t size) {
  const uint64_t cap = std::max<uint64_t>(DecodeLimits().MaxPixelBytes / 16, uint64_t(1) << 20);
  return size > cap ? nullptr : std::malloc(size);
}
void FreeFn(png_structp, png_voidp p) { std::free(p); }
void WarningFn(png_structp, png_const_charp) {}

bool ReadAll(TIEStream* stream, png_bytep data, size_t length) {
  try {
    return stream->ReadExact(data, int64_t(length));
  } catch (...) {
    return false;
  }
}

void ReadFn(png_structp png, png_bytep data, size_t length) {
  auto* ctx = static_cast<PngContext*>(png_get_io_ptr(png));
  if (!ReadAll(ctx->stream, data, length)) png_error(png, kShortRead);
}

// Phase 1: header, and the transformations for the rows. False on a library error.
bool HeaderPhase(PngContext* ctx) {
  png_structp png = ctx->png;
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, ctx, ReadFn);
  const TDecodeLimits& lim = DecodeLimits();
  png_set_user_limits(png, png_uint_32(lim.MaxWidth), png_uint_32(lim.MaxHeight));
  // Bound what ancillary chunks (text, compressed text) may make libpng allocate.
  png_set_chunk_cache_max(png, 1000);
  png_set_chunk_malloc_max(png, 8u << 20);
  png_read_info(png, ctx->info);
  png_get_IHDR(png, ctx->info, &ctx->width, &ctx->height, &ctx->depth, &ctx->colorType, &ctx->interlace,
               nullptr, nullptr);
  if (ctx->paramsOnly) return true;

  const int d = ctx->depth, t = ctx->colorType;
  // 1-bit pictures with a transparent entry or grey value take the expanding path to colour
  // plus alpha, as deeper ones do.
  ctx->oneBitTransparent = d == 1 && png_get_valid(png, ctx->info, PNG_INFO_tRNS);
  ctx->native = ctx->nativeFormat && (d == 8 || d == 16) && (t == PNG_COLOR_TYPE_GRAY || t == PNG_COLOR_TYPE_PALETTE);
  if (ctx->native) {
    if (d == 16) png_set_swap(png);  // little-endian ie16gray samples
  } else if (d > 1 || ctx->oneBitTransparent) {
    if ((t == PNG_COLOR_TYPE_PALETTE) || (t == PNG_COLOR_TYPE_GRAY && d < 8)) png_set_expand(png);
    if (d == 16) png_set_strip_16(png);
    if (d < 8) png_set_packing(png);
    if (t == PNG_COLOR_TYPE_GRAY || t == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_set_bgr(png);
    if (png_get_valid(png, ctx->info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  }
  ctx->passes = png_set_interlace_handling(png);
  png_read_update_info(png, ctx->info);
  ctx->channels = png_get_channels(png, ctx->info);
  ctx->rowBytes = png_get_rowbytes(png, ctx->info);
  return true;
}

struct RowsJob {
  TIEBitmap* bitmap;
  ProgressRecord* progress;
  uint8_t* buffer;        // null: rows go straight into the raster
  size_t bufferRowBytes;
  bool wholeImage;        // buffer holds every row (interlaced images)
  bool alphaSplit;        // buffer rows are BGRA: split into raster and alpha plane
  bool bitSelect;         // buffer rows are 1-bit palette indices
  TBGR entry0, entry1;
  int64_t unitsDone;
  bool finished;          // all rows of all passes were read
};

void EmitBufferedRow(const RowsJob* job, int y, const uint8_t* src) {
  TIEBitmap* bmp = job->bitmap;
  const int w = bmp->Width();
  uint8_t* dst = bmp->RowPointer(y);
  if (!dst) return;
  if (job->alphaSplit) {
    for (int x = 0; x < w; ++x) {
      dst[3 * x] = src[4 * x];
      dst[3 * x + 1] = src[4 * x + 1];
      dst[3 * x + 2] = src[4 * x + 2];
    }
    if (uint8_t* a = bmp->AlphaPlane().RowPointer(y))
      for (int x = 0; x < w; ++x) a[x] = src[4 * x + 3];
  } else if (job->bitSelect) {
    for (int x = 0; x < w; ++x, dst += 3) {
      const TBGR c = (src[x >> 3] & (0x80 >> (x & 7))) ? job->entry1 : job->entry0;
      dst[0] = c.b;
      dst[1] = c.g;
      dst[2] = c.r;
    }
  }
}

// Phase 2: all passes of all rows. False on a library error.
bool RowsPhase(PngContext* ctx, RowsJob* job) {
  png_structp png = ctx->png;
  if (setjmp(png_jmpbuf(png))) return false;
  TIEBitmap* bmp = job->bitmap;
  const int h = int(ctx->height);
  for (int pass = 0; pass < ctx->passes; ++pass) {
    for (int y = 0; y < h; ++y) {
      if (job->progress->Aborted()) return true;
      png_bytep row;
      if (!job->buffer) row = bmp->RowPointer(y);
      else if (job->wholeImage) row = job->buffer + size_t(y) * job->bufferRowBytes;
      else row = job->buffer;
      if (!row) return false;
      png_read_row(png, row, nullptr);
      if (job->buffer && !job->wholeImage) EmitBufferedRow(job, y, row);
      job->progress->Report(++job->unitsDone);
    }
  }
  job->finished = true;
  png_read_end(png, nullptr);
  return true;
}

struct PngStructs {
  PngContext* ctx;
  ~PngStructs() {
    if (ctx->png) png_destroy_read_struct(&ctx->png, ctx->info ? &ctx->info : nullptr, nullptr);
  }
};

TBGR BackgroundOf(png_structp png, png_infop info, int depth, int colorType) {
  png_color_16p bg = nullptr;
  if (!png_get_bKGD(png, info, &bg) || !bg) return TBGR{};
  // bKGD values are in the image's sample depth (palette images: the entry's 8-bit colour).
  auto to8 = [&](unsigned v) -> uint8_t {
    if (colorType == PNG_COLOR_TYPE_PALETTE || depth == 8) return uint8_t(v);
    if (depth == 16) return uint8_t(v >> 8);
    const unsigned maxv = (1u << depth) - 1;
    return uint8_t((v & maxv) * 255 / maxv);
  };
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
    const uint8_t g = to8(bg->gray);
    return TBGR{g, g, g};
  }
  return TBGR{to8(bg->blue), to8(bg->green), to8(bg->red)};
}

void ReadPngImpl(TIEStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, bool paramsOnly,
                 ProgressRecord& progress) {
  auto ctx = std::make_unique<PngContext>();
  ctx->stream = &stream;
  ctx->nativeFormat = params.NativePixelFormat;
  ctx->paramsOnly = paramsOnly;
  ctx->png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, ctx.get(), ErrorFn, WarningFn, nullptr, MallocFn,
                                      FreeFn);
  if (!ctx->png) {
    progress.Fail(TLoadOutcome::OutOfMemory);
    return;
  }
  PngStructs guard{ctx.get()};
  ctx->info = png_create_info_struct(ctx->png);
  if (!ctx->info) {
    progress.Fail(TLoadOutcome::OutOfMemory);
    return;
  }
  if (!HeaderPhase(ctx.get())) {
    FailForLibrary(progress, *ctx, TLoadOutcome::BadHeader);
    return;
  }
  png_structp png = ctx->png;
  png_infop info = ctx->info;
  const int d = ctx->depth, t = ctx->colorType;

  params.PngTextKeys.clear();
  params.PngTextValues.clear();
  png_textp texts = nullptr;
  int textCount = 0;
  if (png_get_text(png, info, &texts, &textCount) > 0 && texts) {
    for (int i = 0; i < textCount; ++i) {
      params.PngTextKeys.emplace_back(texts[i].key ? texts[i].key : "");
      params.PngTextValues.emplace_back(texts[i].text ? std::string(texts[i].text, texts[i].text_length) : "");
    }
  }
  if (png_get_valid(png, info, PNG_INFO_bKGD)) params.PngBackground = BackgroundOf(png, info, d, t);

  params.SetFrameCount(1);
  params.ImageWidth = params.StoredWidth = int(ctx->width);
  params.ImageHeight = params.StoredHeight = int(ctx->height);
  params.SampleBits = d;
  params.ChannelCount = t == PNG_COLOR_TYPE_RGB ? 3 : t == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                        : t == PNG_COLOR_TYPE_RGB_ALPHA                              ? 4
                                                                                     : 1;
  png_uint_32 resX = 0, resY = 0;
  int unit = 0;
  int dpiX = 0, dpiY = 0;
  if (png_get_pHYs(png, info, &resX, &resY, &unit) && unit == PNG_RESOLUTION_METER) {
    dpiX = int(std::nearbyint(double(resX) / 100.0 * 2.54));
    dpiY = int(std::nearbyint(double(resY) / 100.0 * 2.54));
  }
  params.SetResolutionX(dpiX > 0 ? dpiX : kDefaultDpi);
  params.SetResolutionY(dpiY > 0 ? dpiY : kDefaultDpi);
  params.Palette.clear();
  if (t == PNG_COLOR_TYPE_PALETTE) {
    png_colorp pal = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &pal, &count) && pal) {
      for (int i = 0; i < count; ++i) params.Palette.push_back(TBGR{pal[i].blue, pal[i].green, pal[i].red});
    }
  }
  params.PngInterlaced = ctx->interlace != PNG_INTERLACE_NONE;
  if (paramsOnly) return;

  // Raster format.
  TPixelFormatId fmt = ie24RGB;
  if (d == 1 && t != PNG_COLOR_TYPE_PALETTE && !ctx->oneBitTransparent) fmt = ie1g;
  else if (ctx->native && ctx->channels == 1)
    fmt = t == PNG_COLOR_TYPE_PALETTE ? ie8p : d == 16 ? ie16gray : ie8g;
  const int w = int(ctx->width), h = int(ctx->height);
  const bool alpha = ctx->channels == 4;
  const bool bitSelect = fmt == ie24RGB && d == 1 && t == PNG_COLOR_TYPE_PALETTE && !ctx->oneBitTransparent;
  const bool interlaced = ctx->passes > 1;
  if (!WithinDecodeLimits(w, h, alpha ? 4 : (kBitsPerPixelOf[fmt] + 7) / 8)) {
    progress.Fail(TLoadOutcome::OverLimits, "PNG: " + std::to_string(w) + "x" + std::to_string(h));
    return;
  }
  if (!bitmap.Reallocate(w, h, fmt)) {
    progress.Fail(TLoadOutcome::OutOfMemory);
    return;
  }
  if (fmt == ie8p) {
    const int n = 1 << d;
    for (int i = 0; i < n && i < params.PaletteSize(); ++i) bitmap.SetPaletteEntry(i, params.Palette[size_t(i)]);
  }

  RowsJob job{};
  job.bitmap = &bitmap;
  job.progress = &progress;
  job.alphaSplit = alpha;
  job.bitSelect = bitSelect;
  if (bitSelect) {
    job.entry0 = params.PaletteSize() > 0 ? params.Palette[0] : TBGR{};
    job.entry1 = params.PaletteSize() > 1 ? params.Palette[1] : TBGR{};
  }
  std::vector<uint8_t> buffer;
  if (alpha || bitSelect) {
    // Interlaced passes each add to earlier rows, so they need the whole picture at once.
    job.bufferRowBytes = ctx->rowBytes;
    job.wholeImage = interlaced;
    buffer.assign(interlaced ? ctx->rowBytes * size_t(h) : ctx->rowBytes, 0);
    job.buffer = buffer.data();
  } else if (ctx->rowBytes > size_t(bitmap.RowBytes())) {
    progress.Fail(TLoadOutcome::Unsupported, "PNG: rows wider than the raster");
    return;
  } else if (interlaced) {
    bitmap.FillWith(0);  // early passes leave gaps; an aborted read must not expose old memory
  }
  if (alpha) {
    if (!bitmap.AlphaPlane().HasPixels()) {
      progress.Fail(TLoadOutcome::OutOfMemory);
      return;
    }
    bitmap.AlphaPlane().SetAllOpaque(false);
    bitmap.SetAllOpaque(false);
  }
  progress.SetWorkUnits(int64_t(h) * ctx->passes);
  const bool ok = RowsPhase(ctx.get(), &job);
  if (job.buffer && job.wholeImage) {
    for (int y = 0; y < h; ++y) EmitBufferedRow(&job, y, job.buffer + size_t(y) * job.bufferRowBytes);
  }
  if (!ok) FailForLibrary(progress, *ctx, TLoadOutcome::BadData);
  else if (!job.finished && !progress.Aborted()) progress.Fail(TLoadOutcome::BadData, "PNG: rows missing");
}

}  // namespace

void ReadPngStream(TIEStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, bool paramsOnly,
                   ProgressRecord& progress, std::unique_ptr<TIEMask>*) {
  try {
    ReadPngImpl(stream, bitmap, params, paramsOnly, progress);
  } catch (...) {
    FailForCurrentException(progress, "PNG");
  }
}

}  // namespace vantrel
