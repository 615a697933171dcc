#include "glue_fixtures.h"

#include <jpeglib.h>
#include <openjpeg.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "imaging/core/stream.h"

namespace vantrel::test {

// ---------------------------------------------------------------- JPEG

namespace {
// A fixture that cannot be encoded is a broken test: stop loudly.
void JpegEncodeError(j_common_ptr cinfo) {
  char msg[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, msg);
  std::fprintf(stderr, "jpeg encode: %s\n", msg);
  std::abort();
}
}  // namespace

Bytes EncodeJpeg(const JpegSpec& spec) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  err.error_exit = JpegEncodeError;
  jpeg_create_compress(&c);
  unsigned char* tablesMem = nullptr;
  unsigned long tablesSize = 0;
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  c.image_width = JDIMENSION(spec.width);
  c.image_height = JDIMENSION(spec.height);
  c.input_components = spec.components;
  c.in_color_space = J_COLOR_SPACE(spec.inColorSpace);
  jpeg_set_defaults(&c);
  if (spec.jpegColorSpace >= 0) jpeg_set_colorspace(&c, J_COLOR_SPACE(spec.jpegColorSpace));
  jpeg_set_quality(&c, spec.quality, TRUE);
  if (spec.progressive) jpeg_simple_progression(&c);
  c.write_JFIF_header = spec.writeJfif ? TRUE : FALSE;
  c.density_unit = UINT8(spec.densityUnit);
  c.X_density = UINT16(spec.xDensity);
  c.Y_density = UINT16(spec.yDensity);
  if (spec.abbreviated) {
    jpeg_mem_dest(&c, &tablesMem, &tablesSize);
    jpeg_write_tables(&c);
    if (spec.tablesOut) spec.tablesOut->assign(tablesMem, tablesMem + tablesSize);
    std::free(tablesMem);
    jpeg_mem_dest(&c, &mem, &size);
    jpeg_start_compress(&c, FALSE);
  } else {
    jpeg_mem_dest(&c, &mem, &size);
    jpeg_start_compress(&c, TRUE);
  }
  for (const auto& [marker, payload] : spec.markers)
    jpeg_write_marker(&c, marker, payload.data(), unsigned(payload.size()));
  Bytes row(size_t(spec.width) * size_t(spec.components));
  while (c.next_scanline < c.image_height) {
    const int y = int(c.next_scanline);
    for (int x = 0; x < spec.width; ++x) {
      if (spec.pixel) spec.pixel(x, y, row.data() + size_t(x) * size_t(spec.components));
      else std::memset(row.data() + size_t(x) * size_t(spec.components), 128, size_t(spec.components));
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  Bytes out(mem, mem + size);
  std::free(mem);
  jpeg_destroy_compress(&c);
  return out;
}

Bytes SolidJpeg(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
  JpegSpec s;
  s.width = width;
  s.height = height;
  s.pixel = [=](int, int, uint8_t* o) {
    o[0] = r;
    o[1] = g;
    o[2] = b;
  };
  return EncodeJpeg(s);
}

Bytes ExifWithThumbnail(const Bytes& thumbnail) {
  // "Exif\0\0", little-endian TIFF header, IFD0 with no entries -> IFD1 with offset/length.
  Bytes t = {'I', 'I', 42, 0, 8, 0, 0, 0};
  auto u16 = [&](uint16_t v) {
    t.push_back(uint8_t(v));
    t.push_back(uint8_t(v >> 8));
  };
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) t.push_back(uint8_t(v >> (8 * i)));
  };
  u16(0);      // IFD0: no entries
  u32(14);     // next IFD at 14
  u16(2);      // IFD1: two entries
  const uint32_t dataOffset = 14 + 2 + 2 * 12 + 4;
  u16(0x0201); u16(4); u32(1); u32(dataOffset);
  u16(0x0202); u16(4); u32(1); u32(uint32_t(thumbnail.size()));
  u32(0);
  t.insert(t.end(), thumbnail.begin(), thumbnail.end());
  Bytes out = {'E', 'x', 'i', 'f', 0, 0};
  out.insert(out.end(), t.begin(), t.end());
  return out;
}

// ---------------------------------------------------------------- PNG

namespace {
void PngWrite(png_structp png, png_bytep data, size_t len) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + len);
}
void PngFlush(png_structp) {}
}  // namespace

Bytes EncodePng(const PngSpec& spec) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("png encode failed");
  }
  png_set_write_fn(png, &out, PngWrite, PngFlush);
  png_set_IHDR(png, info, png_uint_32(spec.width), png_uint_32(spec.height), spec.bitDepth, spec.colorType,
               spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> pal;
  for (const TBGR& c : spec.palette) pal.push_back(png_color{c.r, c.g, c.b});
  if (!pal.empty()) png_set_PLTE(png, info, pal.data(), int(pal.size()));
  png_color_16 trnsColour{};
  if (!spec.trnsAlpha.empty())
    png_set_tRNS(png, info, spec.trnsAlpha.data(), int(spec.trnsAlpha.size()), nullptr);
  if (spec.trnsGrey >= 0) {
    trnsColour.gray = png_uint_16(spec.trnsGrey);
    png_set_tRNS(png, info, nullptr, 0, &trnsColour);
  }
  std::vector<png_text> texts;
  for (const auto& [k, v] : spec.texts) {
    png_text t{};
    t.compression = PNG_TEXT_COMPRESSION_NONE;
    t.key = const_cast<char*>(k.c_str());
    t.text = const_cast<char*>(v.c_str());
    t.text_length = v.size();
    texts.push_back(t);
  }
  if (!texts.empty()) png_set_text(png, info, texts.data(), int(texts.size()));
  if (spec.hasBackground) {
    png_color_16 bk{};
    bk.index = spec.bkIndex;
    bk.red = spec.bkR;
    bk.green = spec.bkG;
    bk.blue = spec.bkB;
    bk.gray = spec.bkGrey;
    png_set_bKGD(png, info, &bk);
  }
  if (spec.hasPhys) png_set_pHYs(png, info, spec.physX, spec.physY, spec.physUnit);
  png_write_info(png, info);
  std::vector<png_bytep> rows;
  for (const Bytes& r : spec.rows) rows.push_back(const_cast<png_bytep>(r.data()));
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// ---------------------------------------------------------------- JPEG 2000

namespace {
struct MemOut {
  Bytes data;
  size_t pos = 0;
};
OPJ_SIZE_T OpjWrite(void* buf, OPJ_SIZE_T n, void* user) {
  auto* m = static_cast<MemOut*>(user);
  if (m->pos + n > m->data.size()) m->data.resize(m->pos + n);
  std::memcpy(m->data.data() + m->pos, buf, n);
  m->pos += n;
  return n;
}
OPJ_OFF_T OpjSkip(OPJ_OFF_T n, void* user) {
  auto* m = static_cast<MemOut*>(user);
  m->pos += size_t(n);
  if (m->pos > m->data.size()) m->data.resize(m->pos);
  return n;
}
OPJ_BOOL OpjSeek(OPJ_OFF_T n, void* user) {
  auto* m = static_cast<MemOut*>(user);
  m->pos = size_t(n);
  if (m->pos > m->data.size()) m->data.resize(m->pos);
  return OPJ_TRUE;
}
}  // namespace

Bytes EncodeJ2k(const J2kSpec& spec) {
  std::vector<opj_image_cmptparm_t> parms(spec.comps.size());
  for (size_t i = 0; i < spec.comps.size(); ++i) {
    const J2kComponent& c = spec.comps[i];
    opj_image_cmptparm_t& p = parms[i];
    std::memset(&p, 0, sizeof p);
    p.dx = OPJ_UINT32(c.dx);
    p.dy = OPJ_UINT32(c.dy);
    p.x0 = OPJ_UINT32(spec.x0);
    p.y0 = OPJ_UINT32(spec.y0);
    p.w = OPJ_UINT32((spec.x0 + spec.width + c.dx - 1) / c.dx - (spec.x0 + c.dx - 1) / c.dx);
    p.h = OPJ_UINT32((spec.y0 + spec.height + c.dy - 1) / c.dy - (spec.y0 + c.dy - 1) / c.dy);
    p.prec = OPJ_UINT32(c.prec);
    p.sgnd = c.sgnd ? 1 : 0;
  }
  opj_image_t* img = opj_image_create(OPJ_UINT32(parms.size()), parms.data(), OPJ_COLOR_SPACE(spec.colorSpace));
  if (!img) throw std::runtime_error("opj_image_create failed");
  img->x0 = OPJ_UINT32(spec.x0);
  img->y0 = OPJ_UINT32(spec.y0);
  img->x1 = OPJ_UINT32(spec.x0 + spec.width);
  img->y1 = OPJ_UINT32(spec.y0 + spec.height);
  for (size_t i = 0; i < spec.comps.size(); ++i) {
    const size_t n = size_t(img->comps[i].w) * img->comps[i].h;
    for (size_t k = 0; k < n && k < spec.comps[i].data.size(); ++k) img->comps[i].data[k] = spec.comps[i].data[k];
  }
  opj_cparameters_t cp;
  opj_set_default_encoder_parameters(&cp);
  cp.tcp_numlayers = 1;
  cp.tcp_rates[0] = 0;  // lossless
  cp.cp_disto_alloc = 1;
  cp.irreversible = 0;
  cp.numresolution = 2;
  cp.tcp_mct = 0;
  opj_codec_t* codec = opj_create_compress(spec.jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
  MemOut out;
  opj_stream_t* st = opj_stream_create(1 << 16, OPJ_FALSE);
  opj_stream_set_user_data(st, &out, nullptr);
  opj_stream_set_write_function(st, OpjWrite);
  opj_stream_set_skip_function(st, OpjSkip);
  opj_stream_set_seek_function(st, OpjSeek);
  const bool ok = opj_setup_encoder(codec, &cp, img) && opj_start_compress(codec, img, st) &&
                  opj_encode(codec, st) && opj_end_compress(codec, st);
  opj_stream_destroy(st);
  opj_destroy_codec(codec);
  opj_image_destroy(img);
  if (!ok) throw std::runtime_error("j2k encode failed");
  return out.data;
}

// ---------------------------------------------------------------- loading

namespace {
template <typename F>
Loaded Run(TImageIO& io, const Bytes& bytes, F load) {
  TIEMemoryStream s(bytes.data(), bytes.size());
  (io.*load)(s);
  return Loaded{io.Aborting(), io.Params().FileFormat};
}
}  // namespace

Loaded LoadJpeg(TImageIO& io, const Bytes& bytes) { return Run(io, bytes, &TImageIO::LoadJpegStream); }
Loaded LoadPng(TImageIO& io, const Bytes& bytes) { return Run(io, bytes, &TImageIO::LoadPNGStream); }
Loaded LoadJ2k(TImageIO& io, const Bytes& bytes) { return Run(io, bytes, &TImageIO::LoadJ2KStream); }

}  // namespace vantrel::test

namespace vantrel::test {

namespace {
struct TiffWriter {
  Bytes out;
  void U16(uint16_t v) { out.push_back(uint8_t(v)); out.push_back(uint8_t(v >> 8)); }
  void U32(uint32_t v) { for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i))); }
  void Put32At(size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(v >> (8 * i)); }
};
struct Entry {
  uint16_t tag, type;
  uint32_t count;
  std::vector<uint32_t> values;  // SHORT/LONG/BYTE values, or raw bytes for ASCII/BYTE
};
// Writes an IFD at the end of w (entries sorted by tag); values that do not fit go after it.
// Returns the offset of the IFD and the offset of its next-IFD field.
std::pair<uint32_t, size_t> WriteIfd(TiffWriter& w, std::vector<Entry> entries) {
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
  const uint32_t ifd = uint32_t(w.out.size());
  w.U16(uint16_t(entries.size()));
  std::vector<std::pair<size_t, const Entry*>> deferred;
  for (const Entry& e : entries) {
    w.U16(e.tag);
    w.U16(e.type);
    w.U32(e.count);
    const size_t unit = e.type == 3 ? 2 : e.type == 4 ? 4 : 1;
    if (unit * e.count <= 4) {
      const size_t start = w.out.size();
      for (uint32_t v : e.values) {
        if (unit == 2) w.U16(uint16_t(v));
        else if (unit == 4) w.U32(v);
        else w.out.push_back(uint8_t(v));
      }
      while (w.out.size() < start + 4) w.out.push_back(0);
    } else {
      deferred.emplace_back(w.out.size(), &e);
      w.U32(0);
    }
  }
  const size_t next = w.out.size();
  w.U32(0);
  for (auto& [at, e] : deferred) {
    w.Put32At(at, uint32_t(w.out.size()));
    const size_t unit = e->type == 3 ? 2 : e->type == 4 ? 4 : 1;
    for (uint32_t v : e->values) {
      if (unit == 2) w.U16(uint16_t(v));
      else if (unit == 4) w.U32(v);
      else w.out.push_back(uint8_t(v));
    }
    if (w.out.size() & 1) w.out.push_back(0);
  }
  return {ifd, next};
}
std::vector<uint32_t> Ascii(const std::string& s) {
  std::vector<uint32_t> v(s.begin(), s.end());
  v.push_back(0);
  return v;
}
}  // namespace

Bytes MakeDng(int width, int height, int previewWidth, int previewHeight, TBGR previewColour) {
  TiffWriter w;
  w.out = {'I', 'I', 42, 0};
  w.U32(8);
  const std::string model = "Vantrel Test";
  const bool preview = previewWidth > 0;
  std::vector<Entry> ifd0 = {
      {254, 4, 1, {preview ? 1u : 0u}},
      {271, 2, uint32_t(model.size() + 1), Ascii("Vantrel")},
      {272, 2, uint32_t(model.size() + 1), Ascii(model)},
      {50706, 1, 4, {1, 4, 0, 0}},
      {50708, 2, uint32_t(model.size() + 1), Ascii(model)},
  };
  std::vector<Entry> rawIfd = {
      {254, 4, 1, {0}},
      {256, 4, 1, {uint32_t(width)}},
      {257, 4, 1, {uint32_t(height)}},
      {258, 3, 1, {16}},
      {259, 3, 1, {1}},
      {262, 3, 1, {32803}},
      {273, 4, 1, {0}},  // strip offset, patched
      {277, 3, 1, {1}},
      {278, 4, 1, {uint32_t(height)}},
      {279, 4, 1, {uint32_t(width * height * 2)}},
      {33421, 3, 2, {2, 2}},
      {33422, 1, 4, {1, 0, 2, 1}},  // GRBG
      {50717, 4, 1, {4095}},         // WhiteLevel
  };
  if (preview) {
    ifd0.push_back({256, 4, 1, {uint32_t(previewWidth)}});
    ifd0.push_back({257, 4, 1, {uint32_t(previewHeight)}});
    ifd0.push_back({258, 3, 3, {8, 8, 8}});
    ifd0.push_back({259, 3, 1, {1}});
    ifd0.push_back({262, 3, 1, {2}});
    ifd0.push_back({273, 4, 1, {0}});
    ifd0.push_back({277, 3, 1, {3}});
    ifd0.push_back({278, 4, 1, {uint32_t(previewHeight)}});
    ifd0.push_back({279, 4, 1, {uint32_t(previewWidth * previewHeight * 3)}});
    ifd0.push_back({330, 4, 1, {0}});  // SubIFDs, patched
  } else {
    for (const Entry& e : rawIfd)
      if (e.tag != 254) ifd0.push_back(e);
  }
  auto [ifd0At, next0] = WriteIfd(w, ifd0);
  (void)next0;
  auto patch = [&](uint32_t ifdAt, uint16_t tag, uint32_t value) {
    const uint16_t n = uint16_t(w.out[ifdAt] | (w.out[ifdAt + 1] << 8));
    for (uint16_t i = 0; i < n; ++i) {
      const size_t e = ifdAt + 2 + size_t(i) * 12;
      if (uint16_t(w.out[e] | (w.out[e + 1] << 8)) == tag) w.Put32At(e + 8, value);
    }
  };
  uint32_t rawIfdAt = ifd0At;
  if (preview) {
    rawIfdAt = WriteIfd(w, rawIfd).first;
    patch(ifd0At, 330, rawIfdAt);
    patch(ifd0At, 273, uint32_t(w.out.size()));
    for (int i = 0; i < previewWidth * previewHeight; ++i) {
      w.out.push_back(previewColour.r);
      w.out.push_back(previewColour.g);
      w.out.push_back(previewColour.b);
    }
  }
  patch(rawIfdAt, 273, uint32_t(w.out.size()));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) w.U16(uint16_t((x * 61 + y * 37) % 4096));
  return w.out;
}

}  // namespace vantrel::test
