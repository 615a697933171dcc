// The JPEG and PNG glue against the same libraries driven directly: a 4000 x 3000 JPEG at full
// size and at thumbnail scale (120 x 120 asked, fast DCT), and a 2000 x 2000 RGBA PNG.
// The glue should cost little more than the library call it wraps.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imaging/core/imageio.h"

namespace {

using Bytes = std::vector<uint8_t>;

const Bytes& BigJpeg() {
  // Encoded once on first use and then shared by the glue and library runs, so both decode
  // identical bytes.
  static const Bytes data = [] {
    const int w = 4000, h = 3000;
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    // Starting from a null buffer and size 0, libjpeg allocates the memory itself and leaves it to
    // the caller to free.
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = w;
    c.image_height = h;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first; the quality comes after, or the
    // defaults would replace it.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(size_t(w) * 3);
    // jpeg_write_scanlines advances next_scanline, which ends the loop.
    while (c.next_scanline < c.image_height) {
      const int y = int(c.next_scanline);
      for (int x = 0; x < w; ++x) {
        // Two smooth ramps, for example x = 2000 gives 127, while the XOR below adds fine detail.
        row[size_t(x) * 3] = uint8_t(x * 255 / w);
        row[size_t(x) * 3 + 1] = uint8_t(y * 255 / h);
        row[size_t(x) * 3 + 2] = uint8_t((x ^ y) & 0xFF);
      }
      JSAMPROW r = row.data();
      jpeg_write_scanlines(&c, &r, 1);
    }
    // mem and size are final only after this call, so the copy follows it, and the buffer is freed
    // after the copy.
    jpeg_finish_compress(&c);
    Bytes out(mem, mem + size);
    std::free(mem);
    jpeg_destroy_compress(&c);
    return out;
  }();
  return data;
}

void PngWrite(png_structp png, png_bytep d, size_t n) {
  // The pointer is the vector given to png_set_write_fn; libpng delivers the file in pieces,
  // appended in order.
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), d, d + n);
}
// Nothing to flush, as PngWrite stores the bytes at once.
void PngFlush(png_structp) {}

const Bytes& BigPng() {
  static const Bytes data = [] {
    const int w = 2000, h = 2000;
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, PngWrite, PngFlush);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(size_t(w) * 4);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        uint8_t* p = row.data() + size_t(x) * 4;
        // The casts wrap modulo 256: x = 300 gives 44. For alpha, x = y = 100 gives 10000 >> 4 =
        // 625, stored as 113.
        p[0] = uint8_t(x);
        p[1] = uint8_t(y);
        p[2] = uint8_t(x + y);
        p[3] = uint8_t((x * y) >> 4);
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
  }();
  return data;
}

// ---- through the glue ----

void GlueJpeg(benchmark::State& state, bool thumbnail) {
  // The data is fetched before the loop to keep encoding out of the timing. Bitmap and reader are
  // created inside it, just as the library version allocates its pixels per iteration.
  const Bytes& data = BigJpeg();
  for (auto _ : state) {
    vantrel::TIEBitmap bmp;
    vantrel::TImageIO io(&bmp);
    if (thumbnail) {
      // Only a wanted size is given here and the glue picks the scale, whereas LibJpeg sets its
      // scale by hand.
      io.Params().JpegScale = vantrel::ioJPEG_AUTOCALC;
      io.Params().JpegRequestedWidth = 120;
      io.Params().JpegRequestedHeight = 120;
      io.Params().JpegDCTMethod = vantrel::ioJPEG_IFAST;
    }
    vantrel::TIEMemoryStream s(data.data(), data.size());
    io.LoadJpegStream(s);
    if (io.Aborting()) state.SkipWithError("glue failed");
    benchmark::DoNotOptimize(bmp.RowPointer(0));
  }
}
void BM_GlueJpegFull(benchmark::State& s) { GlueJpeg(s, false); }
void BM_GlueJpegThumb(benchmark::State& s) { GlueJpeg(s, true); }

void BM_GluePngRgba(benchmark::State& state) {
  const Bytes& data = BigPng();
  for (auto _ : state) {
    vantrel::TIEBitmap bmp;
    vantrel::TImageIO io(&bmp);
    vantrel::TIEMemoryStream s(data.data(), data.size());
    io.LoadPNGStream(s);
    if (io.Aborting()) state.SkipWithError("glue failed");
    benchmark::DoNotOptimize(bmp.RowPointer(0));
  }
}

// ---- the libraries alone, same output layout ----

void LibJpeg(benchmark::State& state, bool thumbnail) {
  const Bytes& data = BigJpeg();
  for (auto _ : state) {
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, data.data(), data.size());
    jpeg_read_header(&d, TRUE);
    // Must come after jpeg_read_header, which fills in default output settings, and before
    // jpeg_start_decompress, which acts on them. The BGR order is a libjpeg-turbo extension.
    d.out_color_space = JCS_EXT_BGR;
    if (thumbnail) {
      // One eighth turns 4000 x 3000 into 500 x 375, still larger than the 120 x 120 asked of the
      // glue.
      d.scale_num = 1;
      d.scale_denom = 8;
      d.dct_method = JDCT_IFAST;
    }
    jpeg_start_decompress(&d);
    // output_width is known only after the start call. Rows are rounded up to a multiple of 4
    // bytes: a width of 501 would need 1503 and get 1504, while the widths 4000 and 500 used here
    // need no padding.
    const size_t stride = (size_t(d.output_width) * 3 + 3) & ~size_t(3);
    std::vector<uint8_t> pixels(stride * d.output_height);
    while (d.output_scanline < d.output_height) {
      JSAMPROW r = pixels.data() + stride * d.output_scanline;
      jpeg_read_scanlines(&d, &r, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    benchmark::DoNotOptimize(pixels.data());
  }
}
void BM_LibJpegFull(benchmark::State& s) { LibJpeg(s, false); }
void BM_LibJpegThumb(benchmark::State& s) { LibJpeg(s, true); }

// A read position over bytes it does not own; the vector must outlive the decoding.
struct PngMem {
  const Bytes* data;
  size_t pos;
};
void PngRead(png_structp png, png_bytep out, size_t n) {
  auto* m = static_cast<PngMem*>(png_get_io_ptr(png));
  // png_error does not return, so the copy below never runs past the end of the data.
  if (m->pos + n > m->data->size()) png_error(png, "eof");
  std::memcpy(out, m->data->data() + m->pos, n);
  m->pos += n;
}

void BM_LibPngRgba(benchmark::State& state) {
  const Bytes& data = BigPng();
  for (auto _ : state) {
    // Created anew in each iteration, so every decode starts at byte 0.
    PngMem m{&data, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_read_fn(png, &m, PngRead);
    png_read_info(png, info);
    // Requested before png_read_update_info, which puts the transformation into effect; the rows
    // then arrive as BGRA.
    png_set_bgr(png);
    png_read_update_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    // The whole picture in memory, as the glue delivers it.
    std::vector<uint8_t> pixels(size_t(w) * 4 * h);
    // Rows are packed without padding, 8000 bytes each, 16,000,000 in total.
    for (png_uint_32 y = 0; y < h; ++y) png_read_row(png, pixels.data() + size_t(w) * 4 * y, nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    benchmark::DoNotOptimize(pixels.data());
  }
}

// Each glue run is registered next to its library counterpart, so the pairs stand together in the
// report.
BENCHMARK(BM_GlueJpegFull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibJpegFull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlueJpegThumb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibJpegThumb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GluePngRgba)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibPngRgba)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
