// JPEG reading through libjpeg(-turbo).
//
// libjpeg reports fatal errors through error_exit, which must not return. We leave it with
// longjmp, so every function that calls into libjpeg after setjmp ("phase" functions below)
// holds only trivially destructible locals and reaches C++ objects through pointers; the
// C++ work (record fields, allocations) happens between phases.
#include "imaging/core/jpeg_glue.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "imaging/core/glue_limits.h"
#include "imaging/core/readers.h"

namespace vantrel {

namespace {

constexpr int kSoiScanOffsets = 150;       // FF D8 FF may start at offsets 0..149
constexpr size_t kInputBufferSize = 65536;
constexpr int kMaxScans = 1000;            // progressive files with more scans are refused

// pub must stay the first member: libjpeg knows only the jpeg_error_mgr, and ErrorExit and Refuse
// cast cinfo->err back to this type.
struct JpegErrorMgr {
  jpeg_error_mgr pub;
  jmp_buf jump;
  // Why the decode stopped: our own refusal (set before leaving), or the library's message code.
  TLoadOutcome refusal;
  // Stays -1 until ErrorExit records a library error, so a phase that returns false by itself ends
  // up with the caller's fallback outcome.
  int code;
  char message[JMSG_LENGTH_MAX];
};

// The reason behind a library error; `fallback` for errors in the data itself.
TLoadOutcome OutcomeOfCode(int code, TLoadOutcome fallback) {
  switch (code) {
    case JERR_NO_SOI: return TLoadOutcome::NotFormat;
    case JERR_SOF_UNSUPPORTED:
    case JERR_ARITH_NOTIMPL:
    case JERR_BAD_PRECISION:
    case JERR_CONVERSION_NOTIMPL:
    case JERR_NOTIMPL: return TLoadOutcome::Unsupported;
    case JERR_OUT_OF_MEMORY: return TLoadOutcome::OutOfMemory;
    // HeaderPhase caps libjpeg's memory, so a missing backing store means the picture needs more
    // than the cap and counts as over the limits.
    case JERR_IMAGE_TOO_BIG:
    case JERR_WIDTH_OVERFLOW:
    case JERR_NO_BACKING_STORE: return TLoadOutcome::OverLimits;
    case JERR_INPUT_EOF: return TLoadOutcome::Truncated;
    default: return fallback;
  }
}

// As with JpegErrorMgr, pub must come first, because the callbacks cast cinfo->src back to this
// type.
struct JpegSourceMgr {
  jpeg_source_mgr pub;
  TIEStream* stream;
  JOCTET* buffer;
  bool hitEnd;
  // A memory stream's bytes are handed to libjpeg as they are, without copying.
  const JOCTET* direct;
  size_t directSize;
};

// Everything one decode needs; lives on the heap, owned by the calling C++ frame.
struct JpegContext {
  jpeg_decompress_struct cinfo;
  JpegErrorMgr err;
  JpegSourceMgr src;
  jpeg_progress_mgr prog;
  JOCTET inputBuffer[kInputBufferSize];
  // Set once jpeg_create_decompress has returned; DestroyContext touches cinfo only then.
  bool created = false;
  bool headerRead = false;  // the image header was parsed (its fields are valid)
};

// An end-of-image marker that FillInputBuffer serves when the stream has nothing more, so that
// libjpeg winds up the picture instead of waiting for data.
const JOCTET kFakeEoi[2] = {0xFF, JPEG_EOI};

void ErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegErrorMgr*>(cinfo->err);
  // The first reason wins: a refusal or message already recorded is not overwritten.
  if (err->refusal == TLoadOutcome::Done && err->message[0] == 0) {
    err->code = err->pub.msg_code;
    (*err->pub.format_message)(cinfo, err->message);
  }
  // Lands in the setjmp of the running phase, which then returns false. The jump buffer is dead
  // once that phase has returned, so libjpeg calls that can fail belong inside a phase.
  longjmp(err->jump, 1);
}

// Leaves the library for a reason of ours.
void Refuse(j_common_ptr cinfo, TLoadOutcome why, const char* message) {
  auto* err = reinterpret_cast<JpegErrorMgr*>(cinfo->err);
  err->refusal = why;
  std::snprintf(err->message, sizeof err->message, "%s", message);
  longjmp(err->jump, 1);
}

void OutputMessage(j_common_ptr) {}  // warnings and traces are not shown

// UseStream has prepared the source before jpeg_read_header runs, so nothing is left to do at the
// start.
void InitSource(j_decompress_ptr) {}

// Hands out a memory stream's bytes first, in one piece, then buffers read from the stream, then
// the fake end marker as often as it is asked. It returns TRUE in every case, so libjpeg never
// suspends. Exceptions are caught here because they must not travel through libjpeg's C frames.
boolean FillInputBuffer(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<JpegSourceMgr*>(cinfo->src);
  if (src->direct) {
    src->pub.next_input_byte = src->direct;
    src->pub.bytes_in_buffer = src->directSize;
    // The block is handed out once. Moving the stream to its end makes the next call find no data
    // rather than deliver the same bytes again.
    src->direct = nullptr;
    try {
      src->stream->Seek(0, SeekOrigin::End);
    } catch (...) {
    }
    if (src->pub.bytes_in_buffer > 0) return TRUE;
  }
  int64_t got = 0;
  try {
    got = src->stream->Read(src->buffer, int64_t(kInputBufferSize));
  } catch (...) {
    got = 0;
  }
  if (got <= 0) {
    // Out of data: end the image here; the caller reports the truncation.
    src->hitEnd = true;
    src->pub.next_input_byte = kFakeEoi;
    src->pub.bytes_in_buffer = 2;
    return TRUE;
  }
  src->pub.next_input_byte = src->buffer;
  src->pub.bytes_in_buffer = size_t(got);
  return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long numBytes) {
  auto* src = reinterpret_cast<JpegSourceMgr*>(cinfo->src);
  if (numBytes <= 0) return;
  // A pending memory block is not yet counted in bytes_in_buffer, so it is loaded first and the
  // skip starts from its beginning.
  if (src->direct) FillInputBuffer(cinfo);
  if (size_t(numBytes) <= src->pub.bytes_in_buffer) {
    src->pub.next_input_byte += numBytes;
    src->pub.bytes_in_buffer -= size_t(numBytes);
    return;
  }
  // What the buffer cannot cover is skipped in the stream: 5000 bytes with 1200 buffered leave
  // 3800 to seek over.
  int64_t rest = int64_t(numBytes) - int64_t(src->pub.bytes_in_buffer);
  src->pub.bytes_in_buffer = 0;
  src->pub.next_input_byte = src->buffer;
  try {
    TIEStream& s = *src->stream;
    const int64_t pos = s.Position();
    const int64_t size = s.Size();
    // A skip past the end stops at the end, and the next FillInputBuffer then notices that the
    // data has run out.
    if (pos < 0 || rest > size - pos) s.Seek(0, SeekOrigin::End);
    else s.Seek(rest, SeekOrigin::Current);
  } catch (...) {
    src->hitEnd = true;
  }
}

// Bytes read ahead into the buffer are not given back, so the stream's position after a decode
// does not tell where the picture ended.
void TermSource(j_decompress_ptr) {}

// Points the source at a stream, directly at its memory when it is a memory stream.
void UseStream(JpegSourceMgr* src, TIEStream* stream) {
  src->stream = stream;
  // Drops whatever was left over from a previous stream; otherwise bytes behind the tables would
  // be parsed as the start of the picture.
  src->pub.bytes_in_buffer = 0;
  src->pub.next_input_byte = nullptr;
  src->hitEnd = false;
  src->direct = nullptr;
  src->directSize = 0;
  if (auto* mem = dynamic_cast<TIEMemoryStream*>(stream)) {
    const int64_t pos = mem->Position(), size = mem->Size();
    if (mem->Data() && pos >= 0 && pos < size) {
      // Borrowed, not copied: the memory has to stay in place until the decode is over. An empty
      // stream, or one at its end, goes through the ordinary Read instead.
      src->direct = mem->Data() + pos;
      src->directSize = size_t(size - pos);
    }
  }
}

void ProgressMonitor(j_common_ptr cinfo) {
  if (!cinfo->is_decompressor) return;
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  // Each scan of a progressive file can mean another pass over the coefficients, so a small file
  // with very many scans could keep the decoder busy for long. Scan 1000 is still accepted, scan
  // 1001 leaves through Refuse.
  if (d->input_scan_number > kMaxScans) Refuse(cinfo, TLoadOutcome::OverLimits, "more than 1000 scans");
}

// The inputs of the header phase.
struct HeaderRequest {
  // Null when there is no separate stream of tables.
  TIEStream* tables;
  TIEStream* image;
  bool dataIsRGB;
  bool nativeFormat;
  bool paramsOnly;
  int scaleLog2;       // -1: automatic
  // Used for the automatic scale only, and only when width and height are both above 0.
  int requestedWidth;
  int requestedHeight;
  J_DCT_METHOD dct;
};

// Phase 1: create the decompressor, read the tables and the header, choose the output.
// Returns false on a library error.
bool HeaderPhase(JpegContext* ctx, const HeaderRequest* req) {
  j_decompress_ptr cinfo = &ctx->cinfo;
  // Must come before the first libjpeg call. An error in any call below returns here a second time
  // with a non-zero value.
  if (setjmp(ctx->err.jump)) return false;
  if (!ctx->created) {
    // The error manager has to be in place before jpeg_create_decompress, which already reports
    // its own errors through it.
    cinfo->err = jpeg_std_error(&ctx->err.pub);
    ctx->err.pub.error_exit = ErrorExit;
    ctx->err.pub.output_message = OutputMessage;
    jpeg_create_decompress(cinfo);
    ctx->created = true;
  }
  const TDecodeLimits& lim = DecodeLimits();
  // Virtual arrays beyond this cannot be backed by a file, so libjpeg fails instead of growing.
  cinfo->mem->max_memory_to_use = long(lim.MaxPixelBytes * 2 + (uint64_t(64) << 20));

  ctx->src.pub.init_source = InitSource;
  ctx->src.pub.fill_input_buffer = FillInputBuffer;
  ctx->src.pub.skip_input_data = SkipInputData;
  ctx->src.pub.resync_to_restart = jpeg_resync_to_restart;
  ctx->src.pub.term_source = TermSource;
  ctx->src.buffer = ctx->inputBuffer;
  cinfo->src = &ctx->src.pub;
  ctx->prog.progress_monitor = ProgressMonitor;
  cinfo->progress = &ctx->prog;

  if (req->tables) {
    UseStream(&ctx->src, req->tables);
    // FALSE accepts a stream that holds tables and no picture. The tables stay in cinfo and serve
    // the abbreviated picture read next.
    jpeg_read_header(cinfo, FALSE);
  }
  UseStream(&ctx->src, req->image);

  // Has to be asked for before the header is read. 0xFFFF is above the longest possible marker
  // payload, so comments and APP0 to APP15 are kept whole for DecodeJpegImpl to copy.
  jpeg_save_markers(cinfo, JPEG_COM, 0xFFFF);
  for (int m = 0; m < 16; ++m) jpeg_save_markers(cinfo, JPEG_APP0 + m, 0xFFFF);
  if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK) return false;
  // Set before the colour space is judged, so that DecodeJpegImpl can still fill the record from
  // the header when this phase returns false further down.
  ctx->headerRead = true;

  // Overrides libjpeg's reading of the colour space; with RGB on both sides the samples are only
  // reordered, not converted from YCbCr.
  if (req->dataIsRGB && cinfo->num_components == 3 && cinfo->jpeg_color_space == JCS_YCbCr)
    cinfo->jpeg_color_space = JCS_RGB;

  switch (cinfo->jpeg_color_space) {
    case JCS_GRAYSCALE:
      // JCS_EXT_BGR writes three bytes with blue first, the order of an ie24RGB row, so libjpeg
      // can decode straight into the raster.
      cinfo->out_color_space = req->nativeFormat ? JCS_GRAYSCALE : JCS_EXT_BGR;
      break;
    case JCS_RGB:
    case JCS_YCbCr:
      cinfo->out_color_space = JCS_EXT_BGR;
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      // libjpeg turns YCCK into CMYK but neither of them into RGB; RowsPhase does that last step
      // itself.
      cinfo->out_color_space = JCS_CMYK;
      break;
    default:
      // Other component layouts have no conversion; only the header is of use.
      if (!req->paramsOnly) {
        // No jump is needed here, as no libjpeg frame is active: the reason is noted where
        // FailForLibrary looks for it.
        ctx->err.refusal = TLoadOutcome::Unsupported;
        std::snprintf(ctx->err.message, sizeof ctx->err.message, "%d-component colour space",
                      cinfo->num_components);
        return false;
      }
      break;
  }

  int n = req->scaleLog2;
  if (n < 0) {
    n = 0;
    if (req->requestedWidth > 0 && req->requestedHeight > 0) {
      // Takes the strongest reduction that still covers the requested size. For 4000x3000 and a
      // request of 900x600, 1/8 fails since 900 * 8 is 7200, and 1/4 fits with 3600 and 2400,
      // giving 1000x750.
      for (int k = 3; k >= 1; --k) {
        if (int64_t(cinfo->image_width) >= int64_t(req->requestedWidth) << k &&
            int64_t(cinfo->image_height) >= int64_t(req->requestedHeight) << k) {
          n = k;
          break;
        }
      }
    }
  }
  cinfo->scale_num = 1;
  cinfo->scale_denom = 1u << n;
  cinfo->dct_method = req->dct;
  // Fills output_width and output_height now, so that the caller can check the limits and allocate
  // the raster before the rows are decoded.
  if (!req->paramsOnly) jpeg_calc_output_dimensions(cinfo);
  return true;
}

struct RowsRequest {
  TIEBitmap* bitmap;
  ProgressRecord* progress;
  uint8_t* cmykRow;       // width x 4 scratch row, or null when rows go straight to the raster
  bool invertCmyk;
  bool nativeCmyk;
  int maxRows;            // < 0: all
  // Kept in the request rather than in a local, so the count of finished rows survives a longjmp
  // out of the loop.
  int rowsDone;
};

// Phase 2: decode the rows into the raster. Returns false on a library error.
bool RowsPhase(JpegContext* ctx, RowsRequest* req) {
  j_decompress_ptr cinfo = &ctx->cinfo;
  // Armed anew, because the frame HeaderPhase jumped to no longer exists.
  if (setjmp(ctx->err.jump)) return false;
  // For a file of several scans this call reads all of them, and the scan limit in ProgressMonitor
  // takes effect here.
  jpeg_start_decompress(cinfo);
  TIEBitmap* bmp = req->bitmap;
  const int height = int(cinfo->output_height);
  const int width = int(cinfo->output_width);
  const int limit = req->maxRows >= 0 && req->maxRows < height ? req->maxRows : height;
  req->progress->SetWorkUnits(height);
  while (req->rowsDone < limit && int(cinfo->output_scanline) < height) {
    // An abort still returns true; DecodeJpegImpl tells it from a short picture by asking progress
    // again.
    if (req->progress->Aborted()) break;
    const int y = int(cinfo->output_scanline);
    uint8_t* row = bmp->RowPointer(y);
    if (!row) return false;
    // CMYK arrives as four bytes a pixel, more than an ie24RGB row holds, so it goes through the
    // scratch row.
    JSAMPROW target = req->cmykRow ? req->cmykRow : row;
    if (jpeg_read_scanlines(cinfo, &target, 1) != 1) break;
    if (req->cmykRow) {
      const uint8_t* s = req->cmykRow;
      if (req->nativeCmyk) {
        for (int x = 0; x < width * 4; ++x) row[x] = req->invertCmyk ? uint8_t(255 - s[x]) : s[x];
      } else {
        // CMYK rule on samples stored with 255 for no ink.
        for (int x = 0; x < width; ++x, s += 4, row += 3) {
          int c = s[0], m = s[1], yy = s[2], k = s[3];
          if (req->invertCmyk) {
            c = 255 - c;
            m = 255 - m;
            yy = 255 - yy;
            k = 255 - k;
          }
          // Each channel is the ink's complement scaled by black's: c 255, m 128 and k 128 give
          // red 128 and green 64.
          row[0] = uint8_t(yy * k / 255);
          row[1] = uint8_t(m * k / 255);
          row[2] = uint8_t(c * k / 255);
        }
      }
    }
    ++req->rowsDone;
    req->progress->Report(req->rowsDone);
  }
  // jpeg_finish_decompress is left out on purpose of the row limit: it raises an error while rows
  // are unread. Destroying the context releases everything in either case.
  return true;
}

void DestroyContext(JpegContext* ctx) {
  if (ctx->created) jpeg_destroy_decompress(&ctx->cinfo);
  // Makes a second call do nothing.
  ctx->created = false;
}

// Lets the unique_ptr in DecodeJpegImpl release libjpeg's memory on every return and on
// exceptions.
struct ContextDeleter {
  void operator()(JpegContext* ctx) const {
    DestroyContext(ctx);
    delete ctx;
  }
};

// Positions the stream at FF D8 FF found at one of the offsets 0..149; false when absent.
bool SeekStartOfImage(TIEStream& stream) {
  const int64_t start = stream.Position();
  // Two bytes longer than the range of offsets, so a marker starting at offset 149 is still seen
  // whole.
  uint8_t buf[kSoiScanOffsets + 2];
  const int64_t got = stream.Read(buf, sizeof buf);
  for (int64_t i = 0; i + 2 < got && i < kSoiScanOffsets; ++i) {
    if (buf[i] == 0xFF && buf[i + 1] == 0xD8 && buf[i + 2] == 0xFF) {
      stream.SetPosition(start + i);
      return true;
    }
  }
  stream.SetPosition(start);
  return false;
}

// Ends the load for the reason the library (or our refusal inside it) gave.
void FailForLibrary(ProgressRecord& progress, const JpegErrorMgr& err, TLoadOutcome fallback) {
  // Done stands for no refusal of ours; only then does the library's code decide.
  const TLoadOutcome why = err.refusal != TLoadOutcome::Done ? err.refusal : OutcomeOfCode(err.code, fallback);
  progress.Fail(why, err.message[0] ? std::string("JPEG: ") + err.message : std::string("JPEG"));
}

TJpegColorSpace ColorSpaceOf(J_COLOR_SPACE cs) {
  switch (cs) {
    case JCS_GRAYSCALE: return ioJPEG_GRAYLEV;
    case JCS_RGB: return ioJPEG_RGB;
    case JCS_YCbCr: return ioJPEG_YCbCr;
    case JCS_CMYK: return ioJPEG_CMYK;
    case JCS_YCCK: return ioJPEG_YCbCrK;
    default: return ioJPEG_UNKNOWN;
  }
}

// le picks the byte order: the bytes 01 02 read as 0x0201 when it is true and as 0x0102 otherwise.
uint32_t ExifU16(const uint8_t* p, bool le) { return le ? p[0] | (p[1] << 8) : (p[0] << 8) | p[1]; }
uint32_t ExifU32(const uint8_t* p, bool le) {
  return le ? uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24)
            : (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// The JPEG thumbnail of an EXIF APP1 payload (IFD1, tags 0x201/0x202), or empty.
std::vector<uint8_t> ExifThumbnail(const std::vector<uint8_t>& app1) {
  const size_t n = app1.size();
  // 14 bytes are the 6 of the Exif mark and the 8 of the TIFF header behind it.
  if (n < 14 || std::memcmp(app1.data(), "Exif\0\0", 6) != 0) return {};
  // Offsets inside the block count from the TIFF header, so t is their base and tn the number of
  // bytes they may reach. They are summed in 64 bits, where a 32-bit offset cannot wrap past the
  // checks.
  const uint8_t* t = app1.data() + 6;
  const uint64_t tn = n - 6;
  bool le;
  if (t[0] == 'I' && t[1] == 'I') le = true;
  else if (t[0] == 'M' && t[1] == 'M') le = false;
  else return {};
  uint64_t ifd0 = ExifU32(t + 4, le);
  if (ifd0 + 2 > tn) return {};
  const uint64_t count0 = ExifU16(t + ifd0, le);
  // A directory is a 2-byte count, 12 bytes an entry and the 4-byte offset of the next directory:
  // at offset 8 with 10 entries, that offset lies at 130.
  const uint64_t next = ifd0 + 2 + count0 * 12;
  if (next + 4 > tn) return {};
  const uint64_t ifd1 = ExifU32(t + next, le);
  if (ifd1 == 0 || ifd1 + 2 > tn) return {};
  const uint64_t count1 = ExifU16(t + ifd1, le);
  uint64_t offset = 0, length = 0;
  for (uint64_t i = 0; i < count1; ++i) {
    const uint64_t e = ifd1 + 2 + i * 12;
    if (e + 12 > tn) break;
    const uint32_t tag = ExifU16(t + e, le);
    const uint32_t type = ExifU16(t + e + 2, le);
    // Type 3 is a 16-bit value in the first two bytes of the field. Read as 32 bits in big-endian
    // order, 00 50 00 00 would give 0x500000 instead of 0x50.
    const uint32_t value = type == 3 ? ExifU16(t + e + 8, le) : ExifU32(t + e + 8, le);
    if (tag == 0x0201) offset = value;
    if (tag == 0x0202) length = value;
  }
  // Both tags must have been found, and the thumbnail must lie wholly inside the payload.
  if (offset == 0 || length < 4 || offset + length > tn) return {};
  if (t[offset] != 0xFF || t[offset + 1] != 0xD8) return {};
  return std::vector<uint8_t>(t + offset, t + offset + length);
}

int DecodeJpegImpl(TIEStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, bool paramsOnly,
                   ProgressRecord& progress, const TJpegDecodeOptions& options) {
  // Comes first because UseStream later takes the stream's current position as the start of the
  // picture.
  if (!SeekStartOfImage(stream)) {
    progress.Fail(TLoadOutcome::NotFormat, "JPEG: no start-of-image marker");
    return 0;
  }
  std::unique_ptr<JpegContext, ContextDeleter> ctx(new JpegContext());
  // Done, -1 and an empty message mean that no reason is known yet; ErrorExit and FailForLibrary
  // both rely on this.
  ctx->err.refusal = TLoadOutcome::Done;
  ctx->err.code = -1;
  ctx->err.message[0] = 0;

  HeaderRequest hreq{};
  hreq.tables = options.Tables;
  hreq.image = &stream;
  hreq.dataIsRGB = options.DataIsRGB;
  hreq.nativeFormat = params.NativePixelFormat;
  hreq.paramsOnly = paramsOnly;
  switch (params.JpegScale) {
    case ioJPEG_AUTOCALC: hreq.scaleLog2 = -1; break;
    case ioJPEG_HALF: hreq.scaleLog2 = 1; break;
    case ioJPEG_QUARTER: hreq.scaleLog2 = 2; break;
    case ioJPEG_EIGHTH: hreq.scaleLog2 = 3; break;
    default: hreq.scaleLog2 = 0; break;
  }
  hreq.requestedWidth = params.JpegRequestedWidth;
  hreq.requestedHeight = params.JpegRequestedHeight;
  hreq.dct = params.JpegDCTMethod == ioJPEG_IFAST ? JDCT_IFAST
             : params.JpegDCTMethod == ioJPEG_FLOAT ? JDCT_FLOAT
                                                    : JDCT_ISLOW;
  const bool headerOk = HeaderPhase(ctx.get(), &hreq);
  j_decompress_ptr cinfo = &ctx->cinfo;
  // Without a parsed header the fields of cinfo mean nothing, so the record is left alone. A
  // header that was parsed and then refused goes on, fills the record and fails below.
  if (!headerOk && !ctx->headerRead) {
    FailForLibrary(progress, ctx->err, TLoadOutcome::BadHeader);
    return 0;
  }

  // The record, from the header.
  params.SampleBits = 8;
  // Reports RGB when DataIsRGB overrode the colour space in HeaderPhase.
  params.JpegColorSpace = ColorSpaceOf(cinfo->jpeg_color_space);
  switch (cinfo->jpeg_color_space) {
    case JCS_GRAYSCALE: params.ChannelCount = 1; break;
    case JCS_RGB: case JCS_YCbCr: params.ChannelCount = 3; break;
    case JCS_CMYK: case JCS_YCCK: params.ChannelCount = 4; break;
    default: params.ChannelCount = cinfo->num_components; break;
  }
  int dpiX = cinfo->X_density, dpiY = cinfo->Y_density;
  // Unit 2 is dots per centimetre: 118 becomes 299 dots per inch, the fraction being cut off.
  if (cinfo->density_unit == 2) {
    dpiX = int(cinfo->X_density * 2.54);
    dpiY = int(cinfo->Y_density * 2.54);
  }
  params.SetResolutionX(dpiX);
  params.SetResolutionY(dpiY);
  params.JpegProgressive = cinfo->progressive_mode != 0;
  params.StoredWidth = int(cinfo->image_width);
  params.StoredHeight = int(cinfo->image_height);
  params.SetFrameCount(1);
  params.JpegMarkers.clear();
  for (jpeg_saved_marker_ptr m = cinfo->marker_list; m; m = m->next) {
    TJpegMarker km;
    km.Marker = m->marker;
    // Copied, because the marker's bytes belong to cinfo and go away with the context.
    km.Data.assign(m->data, m->data + m->data_length);
    // A file may carry several APP1 markers, not all of them EXIF; the first that yields a
    // thumbnail is kept.
    if (params.JpegUseEmbeddedThumbnail && m->marker == JPEG_APP0 + 1 && params.JpegEmbeddedThumbnail.empty())
      params.JpegEmbeddedThumbnail = ExifThumbnail(km.Data);
    params.JpegMarkers.push_back(std::move(km));
  }

  if (!headerOk) {
    FailForLibrary(progress, ctx->err, TLoadOutcome::BadHeader);
    return 0;
  }
  if (paramsOnly) {
    // A parameters-only read gives the full size, since no scaled output was worked out for it.
    params.ImageWidth = int(cinfo->image_width);
    params.ImageHeight = int(cinfo->image_height);
    return 0;
  }

  // Full-size samples bound the coefficient buffers; the output bounds the raster.
  const int outW = int(cinfo->output_width), outH = int(cinfo->output_height);
  const bool cmyk = cinfo->out_color_space == JCS_CMYK;
  const bool nativeCmyk = cmyk && params.NativePixelFormat;
  const bool grey = cinfo->out_color_space == JCS_GRAYSCALE;
  const TPixelFormatId fmt = nativeCmyk ? ieCMYK : grey ? ie8g : ie24RGB;
  // Both checks are needed: at scale 1/8 the raster has about 1/64 of the pixels, while a
  // progressive file still has all its coefficients buffered.
  if (!WithinDecodeLimits(cinfo->image_width, cinfo->image_height, cinfo->num_components) ||
      !WithinDecodeLimits(outW, outH, kBitsPerPixelOf[fmt] / 8)) {
    progress.Fail(TLoadOutcome::OverLimits, "JPEG: " + std::to_string(cinfo->image_width) + "x" +
                                                std::to_string(cinfo->image_height));
    return 0;
  }
  params.ImageWidth = outW;
  params.ImageHeight = outH;
  if (!bitmap.Reallocate(outW, outH, fmt)) {
    progress.Fail(TLoadOutcome::OutOfMemory);
    return 0;
  }
  // Lives in this frame, as a longjmp out of RowsPhase would skip a vector's destructor there.
  std::vector<uint8_t> cmykRow;
  if (cmyk) cmykRow.resize(size_t(outW) * 4);

  RowsRequest rreq{};
  rreq.bitmap = &bitmap;
  rreq.progress = &progress;
  rreq.cmykRow = cmyk ? cmykRow.data() : nullptr;
  // RowsPhase expects 255 for no ink, so samples that use 0 for it are inverted.
  rreq.invertCmyk = options.CmykZeroIsNoInk;
  rreq.nativeCmyk = nativeCmyk;
  rreq.maxRows = options.MaxRows;
  rreq.rowsDone = 0;
  const bool rowsOk = RowsPhase(ctx.get(), &rreq);
  const int wanted = options.MaxRows >= 0 && options.MaxRows < outH ? options.MaxRows : outH;
  // Running out of data is a failure only when the decoder actually missed some of it.
  const bool truncated = ctx->src.hitEnd && ctx->err.pub.num_warnings > 0;
  // One reason is reported at most, a library error before truncation and truncation before
  // missing rows. Stopping at MaxRows or on an abort is not a failure.
  if (!rowsOk) FailForLibrary(progress, ctx->err, TLoadOutcome::BadData);
  else if (truncated) progress.Fail(TLoadOutcome::Truncated, "JPEG: premature end of data");
  else if (rreq.rowsDone < wanted && !progress.Aborted())
    progress.Fail(TLoadOutcome::BadData, "JPEG: fewer rows than the header declares");
  // Rows finished before a failure are counted too.
  return rreq.rowsDone;
}

}  // namespace

int DecodeJpegStream(TIEStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, bool paramsOnly,
                     ProgressRecord& progress, const TJpegDecodeOptions& options) {
  try {
    return DecodeJpegImpl(stream, bitmap, params, paramsOnly, progress, options);
  } catch (...) {
    // Catches what the stream calls and allocations between the phases throw; the result is then 0
    // rows.
    FailForCurrentException(progress, "JPEG");
    return 0;
  }
}

void ReadJpegStream(TIEStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, bool paramsOnly,
                    ProgressRecord& progress, std::unique_ptr<TIEMask>*) {
  params.JpegLoadedEmbeddedThumbnail = false;
  if (paramsOnly || !params.JpegUseEmbeddedThumbnail) {
    DecodeJpegStream(stream, bitmap, params, paramsOnly, progress, TJpegDecodeOptions{});
    return;
  }
  // Thumbnail request: read the parameters, and return the EXIF thumbnail when it decodes.
  int64_t start = 0;
  try {
    start = stream.Position();
  } catch (...) {
    FailForCurrentException(progress, "JPEG");
    return;
  }
  // DecodeJpegImpl fills this only while it is empty, so a thumbnail left from an earlier picture
  // would be shown for this one.
  params.JpegEmbeddedThumbnail.clear();
  DecodeJpegStream(stream, bitmap, params, true, progress, TJpegDecodeOptions{});
  if (progress.Aborted()) return;
  if (!params.JpegEmbeddedThumbnail.empty()) {
    try {
      TIEMemoryStream thumb(params.JpegEmbeddedThumbnail.data(), params.JpegEmbeddedThumbnail.size());
      // A record of its own keeps the thumbnail's size and markers from replacing those just read
      // for the picture.
      TIOParamsVals thumbParams;
      thumbParams.NativePixelFormat = params.NativePixelFormat;
      thumbParams.JpegScale = params.JpegScale;
      thumbParams.JpegRequestedWidth = params.JpegRequestedWidth;
      thumbParams.JpegRequestedHeight = params.JpegRequestedHeight;
      thumbParams.JpegDCTMethod = params.JpegDCTMethod;
      std::atomic<bool> thumbAbort{false};
      // With a separate progress record and abort flag, a thumbnail that does not decode leaves
      // the load itself unfailed, and the picture is decoded instead.
      ProgressRecord thumbProgress;
      thumbProgress.aborting = &thumbAbort;
      DecodeJpegStream(thumb, bitmap, thumbParams, false, thumbProgress, TJpegDecodeOptions{});
      if (!thumbAbort.load() && bitmap.HasPixels()) {
        params.JpegLoadedEmbeddedThumbnail = true;
        progress.Report(0);
        return;
      }
    } catch (...) {
      // fall back to the picture itself
    }
  }
  try {
    // The parameter pass has moved the stream, so the full decode must start again from the saved
    // position.
    stream.SetPosition(start);
  } catch (...) {
    FailForCurrentException(progress, "JPEG");
    return;
  }
  DecodeJpegStream(stream, bitmap, params, false, progress, TJpegDecodeOptions{});
}

}  // namespace vantrel
