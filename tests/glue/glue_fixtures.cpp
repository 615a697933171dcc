/*
 * Builds small picture files in memory and feeds them to TImageIO's stream loaders. The JPEG, PNG
 * and JPEG 2000 encoders take a spec, drive the codec library with it and collect the result in a
 * Bytes, while the DNG and DICOM makers lay out their bytes by hand through a small builder.
 * Offsets and lengths not known yet are written as zero and patched later, or computed once the
 * parts are finished. An encoding error reported by libjpeg aborts the process; the PNG and JPEG
 * 2000 encoders throw std::runtime_error. The load helpers return a snapshot of the loader's
 * status, and the picture and its parameters stay with the caller's TImageIO.
 */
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
  // libjpeg expects error_exit not to return to it, so the process has to end here after the
  // message is printed.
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
  // The input colour space has to be set before jpeg_set_defaults, which derives the stored colour
  // space and the component setup from it.
  c.in_color_space = J_COLOR_SPACE(spec.inColorSpace);
  jpeg_set_defaults(&c);
  // Changing the stored colour space also resets the JFIF flag, so the header and density fields
  // are assigned further down, after this call.
  if (spec.jpegColorSpace >= 0) jpeg_set_colorspace(&c, J_COLOR_SPACE(spec.jpegColorSpace));
  jpeg_set_quality(&c, spec.quality, TRUE);
  // The progressive scan script is built from the component count and stored colour space, so both
  // must be final by now.
  if (spec.progressive) jpeg_simple_progression(&c);
  c.write_JFIF_header = spec.writeJfif ? TRUE : FALSE;
  c.density_unit = UINT8(spec.densityUnit);
  c.X_density = UINT16(spec.xDensity);
  c.Y_density = UINT16(spec.yDensity);
  // An abbreviated file is made in two passes over one compressor. jpeg_write_tables emits the
  // tables and marks them as sent, and jpeg_start_compress with FALSE then leaves them out of the
  // image. Passing TRUE, as the other branch does, writes them again.
  if (spec.abbreviated) {
    jpeg_mem_dest(&c, &tablesMem, &tablesSize);
    jpeg_write_tables(&c);
    if (spec.tablesOut) spec.tablesOut->assign(tablesMem, tablesMem + tablesSize);
    // jpeg_mem_dest allocates its buffer with malloc and leaves it to the caller, so it is freed
    // here, after the optional copy and before the second destination is set.
    std::free(tablesMem);
    jpeg_mem_dest(&c, &mem, &size);
    jpeg_start_compress(&c, FALSE);
  } else {
    jpeg_mem_dest(&c, &mem, &size);
    jpeg_start_compress(&c, TRUE);
  }
  // libjpeg accepts extra markers only between jpeg_start_compress and the first scanline.
  // Starting has already written the JFIF header, so these follow it.
  for (const auto& [marker, payload] : spec.markers)
    jpeg_write_marker(&c, marker, payload.data(), unsigned(payload.size()));
  Bytes row(size_t(spec.width) * size_t(spec.components));
  // jpeg_write_scanlines advances next_scanline, so the loop needs no counter of its own, and one
  // row buffer serves the whole picture.
  while (c.next_scanline < c.image_height) {
    const int y = int(c.next_scanline);
    for (int x = 0; x < spec.width; ++x) {
      // Without a callback, each sample is 128, which makes an RGB or grey input mid grey.
      if (spec.pixel) spec.pixel(x, y, row.data() + size_t(x) * size_t(spec.components));
      else std::memset(row.data() + size_t(x) * size_t(spec.components), 128, size_t(spec.components));
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  // The memory destination may move to a larger buffer while encoding; mem and size are final only
  // after jpeg_finish_compress.
  Bytes out(mem, mem + size);
  std::free(mem);
  jpeg_destroy_compress(&c);
  return out;
}

// Relies on the spec's defaults of three RGB samples per pixel. The encoding is lossy, so decoded
// colours may differ slightly from r, g and b.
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
  // Offsets count from the "II" of the TIFF header, not from "Exif". IFD1 starts at 14 and takes 2
  // bytes of count, two 12-byte entries and a 4-byte next-IFD field, so the thumbnail starts at
  // 44.
  const uint32_t dataOffset = 14 + 2 + 2 * 12 + 4;
  u16(0x0201); u16(4); u32(1); u32(dataOffset);
  u16(0x0202); u16(4); u32(1); u32(uint32_t(thumbnail.size()));
  u32(0);
  t.insert(t.end(), thumbnail.begin(), thumbnail.end());
  // The buffer starts out zeroed and only four letters are copied, which leaves the two NUL bytes
  // that complete the 6-byte prefix.
  Bytes out(6 + t.size(), 0);
  std::memcpy(out.data(), "Exif", 4);
  std::copy(t.begin(), t.end(), out.begin() + 6);
  return out;
}

// ---------------------------------------------------------------- PNG

namespace {
// The io pointer is the Bytes that EncodePng registers, so libpng's output is appended to it piece
// by piece.
void PngWrite(png_structp png, png_bytep data, size_t len) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + len);
}
// An empty function is given because libpng's default flush would treat the io pointer as a FILE.
void PngFlush(png_structp) {}
}  // namespace

Bytes EncodePng(const PngSpec& spec) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // No error callback was given, so libpng reports an error by jumping back here, which turns it
  // into an exception for the test.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("png encode failed");
  }
  png_set_write_fn(png, &out, PngWrite, PngFlush);
  // The header values go in first because libpng checks the palette and transparency against the
  // colour type and bit depth.
  png_set_IHDR(png, info, png_uint_32(spec.width), png_uint_32(spec.height), spec.bitDepth, spec.colorType,
               spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> pal;
  // TBGR is ordered blue first and png_color red first, so the fields are copied by name.
  for (const TBGR& c : spec.palette) pal.push_back(png_color{c.r, c.g, c.b});
  if (!pal.empty()) png_set_PLTE(png, info, pal.data(), int(pal.size()));
  png_color_16 trnsColour{};
  if (!spec.trnsAlpha.empty())
    png_set_tRNS(png, info, spec.trnsAlpha.data(), int(spec.trnsAlpha.size()), nullptr);
  // Zero is a valid transparent grey, so a negative value stands for none.
  if (spec.trnsGrey >= 0) {
    trnsColour.gray = png_uint_16(spec.trnsGrey);
    png_set_tRNS(png, info, nullptr, 0, &trnsColour);
  }
  std::vector<png_text> texts;
  for (const auto& [k, v] : spec.texts) {
    png_text t{};
    t.compression = PNG_TEXT_COMPRESSION_NONE;
    // png_text takes non-const pointers, but png_set_text copies the strings, so the spec is not
    // modified.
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
  // Writes the header and the ancillary data gathered in info, so the setters above have to come
  // before it.
  png_write_info(png, info);
  std::vector<png_bytep> rows;
  // Rows reach libpng without a swap or packing step: 16-bit samples must already be big-endian
  // and small depths already packed. png_write_image reads one pointer per picture row, so rows
  // needs at least height entries; it also runs the Adam7 passes itself.
  for (const Bytes& r : spec.rows) rows.push_back(const_cast<png_bytep>(r.data()));
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// ---------------------------------------------------------------- JPEG 2000

namespace {
// A growable file for OpenJPEG's callbacks. pos may lie before the end of data, since the JP2
// writer goes back to fill in a box length after writing the code stream.
struct MemOut {
  Bytes data;
  size_t pos = 0;
};
OPJ_SIZE_T OpjWrite(void* buf, OPJ_SIZE_T n, void* user) {
  auto* m = static_cast<MemOut*>(user);
  // Grows only when the write runs past the end. With 100 bytes held and pos at 20, writing 4
  // bytes replaces bytes 20 to 23 and the size stays 100.
  if (m->pos + n > m->data.size()) m->data.resize(m->pos + n);
  std::memcpy(m->data.data() + m->pos, buf, n);
  m->pos += n;
  return n;
}
OPJ_OFF_T OpjSkip(OPJ_OFF_T n, void* user) {
  auto* m = static_cast<MemOut*>(user);
  m->pos += size_t(n);
  // Skipped space is filled with zeros, so a length field reserved this way exists before it is
  // written.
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
    // A component has samples at the multiples of dx inside the picture, so its width is ceil((x0
    // + width) / dx) - ceil(x0 / dx). With x0 = 1, width = 8 and dx = 2 that is 5 - 1 = 4. The
    // height works the same way.
    p.w = OPJ_UINT32((spec.x0 + spec.width + c.dx - 1) / c.dx - (spec.x0 + c.dx - 1) / c.dx);
    p.h = OPJ_UINT32((spec.y0 + spec.height + c.dy - 1) / c.dy - (spec.y0 + c.dy - 1) / c.dy);
    p.prec = OPJ_UINT32(c.prec);
    p.sgnd = c.sgnd ? 1 : 0;
  }
  opj_image_t* img = opj_image_create(OPJ_UINT32(parms.size()), parms.data(), OPJ_COLOR_SPACE(spec.colorSpace));
  if (!img) throw std::runtime_error("opj_image_create failed");
  // opj_image_create sizes the components but not the picture area, which is set here on the
  // reference grid; x1 and y1 are exclusive.
  img->x0 = OPJ_UINT32(spec.x0);
  img->y0 = OPJ_UINT32(spec.y0);
  img->x1 = OPJ_UINT32(spec.x0 + spec.width);
  img->y1 = OPJ_UINT32(spec.y0 + spec.height);
  for (size_t i = 0; i < spec.comps.size(); ++i) {
    const size_t n = size_t(img->comps[i].w) * img->comps[i].h;
    // Surplus values are ignored, and short data leaves the remaining samples as opj_image_create
    // made them.
    for (size_t k = 0; k < n && k < spec.comps[i].data.size(); ++k) img->comps[i].data[k] = spec.comps[i].data[k];
    img->comps[i].alpha = OPJ_UINT16(spec.comps[i].alpha);
  }
  opj_cparameters_t cp;
  opj_set_default_encoder_parameters(&cp);
  // One layer at rate 0 with the reversible wavelet keeps the samples exact, which lets tests
  // compare decoded values without a tolerance.
  cp.tcp_numlayers = 1;
  cp.tcp_rates[0] = 0;  // lossless
  cp.cp_disto_alloc = 1;
  cp.irreversible = 0;
  // Each further resolution doubles the smallest tile side OpenJPEG accepts; two resolutions still
  // allow tiles of 2 x 2.
  cp.numresolution = 2;
  // Components are stored as given, without a colour transform, so they may differ in number and
  // subsampling.
  cp.tcp_mct = 0;
  // A positive tileWidth switches tiling on for both directions, so tileHeight must then be set
  // too.
  if (spec.tileWidth > 0) {
    cp.tile_size_on = OPJ_TRUE;
    cp.cp_tdx = spec.tileWidth;
    cp.cp_tdy = spec.tileHeight;
  }
  opj_codec_t* codec = opj_create_compress(spec.jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
  MemOut out;
  opj_stream_t* st = opj_stream_create(1 << 16, OPJ_FALSE);
  opj_stream_set_user_data(st, &out, nullptr);
  opj_stream_set_write_function(st, OpjWrite);
  opj_stream_set_skip_function(st, OpjSkip);
  opj_stream_set_seek_function(st, OpjSeek);
  // The chain stops at the first step that fails. The result is checked only after the three
  // handles are released, so the exception does not leak them.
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
// load picks the TImageIO member to call. The stream reads from bytes, and the status is taken
// from io straight after the load.
template <typename F>
Loaded Run(TImageIO& io, const Bytes& bytes, F load) {
  TIEMemoryStream s(bytes.data(), bytes.size());
  (io.*load)(s);
  return Loaded{io.Aborting(), io.Params().FileFormat, io.LoadOutcome(), io.LoadDetail()};
}
}  // namespace

Loaded LoadJpeg(TImageIO& io, const Bytes& bytes) { return Run(io, bytes, &TImageIO::LoadJpegStream); }
Loaded LoadPng(TImageIO& io, const Bytes& bytes) { return Run(io, bytes, &TImageIO::LoadPNGStream); }
Loaded LoadJ2k(TImageIO& io, const Bytes& bytes) { return Run(io, bytes, &TImageIO::LoadJ2KStream); }

}  // namespace vantrel::test

namespace vantrel::test {

namespace {
// Appends little-endian values. Put32At overwrites four bytes that must already be there; it does
// not grow the buffer.
struct TiffWriter {
  Bytes out;
  void U16(uint16_t v) { out.push_back(uint8_t(v)); out.push_back(uint8_t(v >> 8)); }
  void U32(uint32_t v) { for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i))); }
  void Put32At(size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(v >> (8 * i)); }
};
// The type sets the width of each value: 3 takes two bytes, 4 takes four, and the others one.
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
  // Holds pointers into entries, so that vector must not be sorted or resized from here on.
  std::vector<std::pair<size_t, const Entry*>> deferred;
  for (const Entry& e : entries) {
    w.U16(e.tag);
    w.U16(e.type);
    w.U32(e.count);
    const size_t unit = e.type == 3 ? 2 : e.type == 4 ? 4 : 1;
    // An entry has four bytes for its values. Two SHORTs fill them exactly, while three SHORTs
    // need six and go after the IFD.
    if (unit * e.count <= 4) {
      const size_t start = w.out.size();
      for (uint32_t v : e.values) {
        if (unit == 2) w.U16(uint16_t(v));
        else if (unit == 4) w.U32(v);
        else w.out.push_back(uint8_t(v));
      }
      while (w.out.size() < start + 4) w.out.push_back(0);
    } else {
      // Remembers where the offset field is and writes zero there until the values have a place.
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
    // TIFF wants values on even offsets, so odd-sized ones are padded; whatever is written next
    // then starts even as well.
    if (w.out.size() & 1) w.out.push_back(0);
  }
  return {ifd, next};
}
// TIFF strings include their terminating NUL, so it becomes a value of its own.
std::vector<uint32_t> Ascii(const std::string& s) {
  std::vector<uint32_t> v(s.begin(), s.end());
  v.push_back(0);
  return v;
}
}  // namespace

Bytes MakeDng(int width, int height, int previewWidth, int previewHeight, TBGR previewColour) {
  TiffWriter w;
  w.out = {'I', 'I', 42, 0};
  // The header ends at byte 8, which is where the first WriteIfd call places IFD0.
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
  // The samples form one uncompressed strip holding each row, so one offset and one byte count are
  // enough. At two bytes a sample, 10 x 4 pixels give 80 bytes.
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
    // Without a preview, IFD0 describes the raw picture itself. Tag 254 is left out because ifd0
    // already has one.
    for (const Entry& e : rawIfd)
      if (e.tag != 254) ifd0.push_back(e);
  }
  auto [ifd0At, next0] = WriteIfd(w, ifd0);
  (void)next0;
  // Finds a tag by walking the 12-byte entries after the 2-byte count and overwrites the value
  // field at byte 8 of the entry. It suits single LONG values, which are stored inline, and does
  // nothing when the tag is absent.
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
    // The offset is the current end of the file, so it has to be taken before the preview bytes
    // are appended. The raw strip below follows the same order.
    patch(ifd0At, 273, uint32_t(w.out.size()));
    for (int i = 0; i < previewWidth * previewHeight; ++i) {
      w.out.push_back(previewColour.r);
      w.out.push_back(previewColour.g);
      w.out.push_back(previewColour.b);
    }
  }
  patch(rawIfdAt, 273, uint32_t(w.out.size()));
  // The pattern stays within 0..4095, the WhiteLevel. Pixel (100, 10) is (6100 + 370) % 4096 =
  // 2374.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) w.U16(uint16_t((x * 61 + y * 37) % 4096));
  return w.out;
}

}  // namespace vantrel::test

namespace vantrel::test {

namespace {

// A minimal DICOM Part 10 file, explicit VR little endian.
class DicomBuilder {
 public:
  // Elements are written in call order, so callers must add them by ascending tag. Group 2 is
  // collected apart because it goes first and its total length has to be known.
  void Element(uint16_t group, uint16_t elem, const char vr[2], Bytes value) {
    // Values must have an even length. Text is padded with a space, so "RGB" becomes "RGB " with
    // length 4, while UI and OB take a zero byte.
    if (value.size() & 1) value.push_back(std::string(vr) == "UI" || std::string(vr) == "OB" ? 0 : ' ');
    auto& out = group == 2 ? meta_ : data_;
    Put16(out, group);
    Put16(out, elem);
    out.push_back(uint8_t(vr[0]));
    out.push_back(uint8_t(vr[1]));
    const std::string v(vr, 2);
    // These types have two reserved bytes and a 32-bit length; the others have a 16-bit length, so
    // their values must stay below 65536 bytes.
    if (v == "OB" || v == "OW" || v == "UN" || v == "SQ" || v == "UT") {
      Put16(out, 0);
      Put32(out, uint32_t(value.size()));
    } else {
      Put16(out, uint16_t(value.size()));
    }
    out.insert(out.end(), value.begin(), value.end());
  }
  void Text(uint16_t g, uint16_t e, const char vr[2], const std::string& s) { Element(g, e, vr, Bytes(s.begin(), s.end())); }
  void Short(uint16_t g, uint16_t e, uint16_t v) { Element(g, e, "US", Bytes{uint8_t(v), uint8_t(v >> 8)}); }
  // Bytes go in without a header or padding, so they must already be complete, encoded elements.
  void Raw(const Bytes& bytes) { data_.insert(data_.end(), bytes.begin(), bytes.end()); }
  // Encapsulated pixel data: an empty offset table, then one fragment per entry.
  void Fragments(const std::vector<Bytes>& frags) {
    // The length 0xFFFFFFFF means undefined, so the delimiter written after the last fragment is
    // what ends the pixel data.
    Raw({0xE0, 0x7F, 0x10, 0x00, 'O', 'B', 0, 0, 0xFF, 0xFF, 0xFF, 0xFF});
    Raw({0xFE, 0xFF, 0x00, 0xE0, 0, 0, 0, 0});
    for (Bytes f : frags) {
      if (f.size() & 1) f.push_back(0);
      Raw({0xFE, 0xFF, 0x00, 0xE0});
      Bytes len;
      Put32(len, uint32_t(f.size()));
      Raw(len);
      Raw(f);
    }
    Raw({0xFE, 0xFF, 0xDD, 0xE0, 0, 0, 0, 0});
  }

  Bytes Build() const {
    // Preamble, "DICM", (0002,0000) UL with the length of the rest of the meta group, the rest.
    Bytes out(132 + 12 + meta_.size() + data_.size(), 0);
    std::memcpy(out.data() + 128, "DICM", 4);
    const uint8_t head[8] = {2, 0, 0, 0, 'U', 'L', 4, 0};
    std::memcpy(out.data() + 132, head, 8);
    // Counts the group 2 bytes after this element, not the element itself. The preamble and "DICM"
    // take 132 bytes and the element 12, so the length is at 140 and the rest starts at 144.
    const uint32_t n = uint32_t(meta_.size());
    for (int i = 0; i < 4; ++i) out[size_t(140 + i)] = uint8_t(n >> (8 * i));
    std::copy(meta_.begin(), meta_.end(), out.begin() + 144);
    std::copy(data_.begin(), data_.end(), out.begin() + 144 + long(meta_.size()));
    return out;
  }

 private:
  static void Put16(Bytes& b, uint16_t v) { b.push_back(uint8_t(v)); b.push_back(uint8_t(v >> 8)); }
  static void Put32(Bytes& b, uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i))); }
  Bytes meta_, data_;
};

}  // namespace

Bytes MakeDicom(int w, int h, int frames, int samples, int bits, const std::string& photometric, const Bytes& pixels,
                const std::string& spacing, const std::vector<Bytes>* fragments) {
  DicomBuilder b;
  b.Element(0x0002, 0x0001, "OB", Bytes{0, 1});
  b.Text(0x0002, 0x0002, "UI", "1.2.840.10008.5.1.4.1.1.7");
  b.Text(0x0002, 0x0003, "UI", "1.2.3.4.5");
  // The transfer syntax must match how the pixel data is written at the end: JPEG fragments or
  // plain bytes.
  b.Text(0x0002, 0x0010, "UI", fragments ? "1.2.840.10008.1.2.4.50" : "1.2.840.10008.1.2.1");
  b.Text(0x0002, 0x0012, "UI", "1.2.3.4");
  b.Text(0x0008, 0x0016, "UI", "1.2.840.10008.5.1.4.1.1.7");
  b.Text(0x0008, 0x0018, "UI", "1.2.3.4.5");
  // A sequence of undefined length holding an item of undefined length, to be skipped.
  b.Raw({0x08, 0x00, 0x40, 0x11, 'S', 'Q', 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0xE0, 0xFF, 0xFF, 0xFF,
         0xFF, 0x08, 0x00, 0x50, 0x11, 'U', 'I', 2, 0, '1', 0, 0xFE, 0xFF, 0x0D, 0xE0, 0, 0, 0, 0, 0xFE, 0xFF,
         0xDD, 0xE0, 0, 0, 0, 0});
  b.Short(0x0028, 0x0002, uint16_t(samples));
  b.Text(0x0028, 0x0004, "CS", photometric);
  if (samples == 3) b.Short(0x0028, 0x0006, 0);
  // A missing frame count means a single frame, so it is written only for more than one.
  if (frames > 1) b.Text(0x0028, 0x0008, "IS", std::to_string(frames));
  b.Short(0x0028, 0x0010, uint16_t(h));
  b.Short(0x0028, 0x0011, uint16_t(w));
  if (!spacing.empty()) b.Text(0x0028, 0x0030, "DS", spacing);
  b.Short(0x0028, 0x0100, uint16_t(bits));
  b.Short(0x0028, 0x0101, uint16_t(bits));
  // The high bit is the index of the top stored bit, so 16 bits give 15.
  b.Short(0x0028, 0x0102, uint16_t(bits - 1));
  b.Short(0x0028, 0x0103, 0);
  // When fragments are given, pixels is ignored. Otherwise its bytes are stored unchanged, so
  // 16-bit samples must already be little-endian.
  if (fragments) b.Fragments(*fragments);
  else b.Element(0x7FE0, 0x0010, bits > 8 ? "OW" : "OB", pixels);
  return b.Build();
}

}  // namespace vantrel::test
