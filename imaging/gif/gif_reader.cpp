/*
 * Walks the block structure of a GIF, decodes single frames into bitmaps and masks, and composes
 * an animation up to a requested frame. ScanGif goes through the stream once without decoding and
 * notes where each frame's table and coded data lie; ReadScannedGifFrame then seeks back to those
 * positions, so it needs the scan's result and the same stream. ReadGifFrame delivers one raw
 * frame, while ReadGifStream feeds frames 0 up to the target to a TGifComposer, unless the file
 * holds a single frame. Failures are recorded in the ProgressRecord, which the longer loops also
 * poll for an abort.
 */
#include "imaging/gif/gif_reader.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "imaging/core/imageio.h"
#include "imaging/core/readers.h"
#include "imaging/gif/gif_common.h"
#include "imaging/gif/gif_compose.h"

namespace vantrel {

namespace {

bool ReadByte(TIEStream& s, uint8_t& b) { return s.Read(&b, 1) == 1; }

// Skips data sub-blocks up to and including the zero-length terminator; returns the data
// bytes that were actually present. Stops at the end of the stream (sets *truncated).
int64_t SkipSubBlocks(TIEStream& s, int64_t size, bool* truncated) {
  int64_t present = 0;
  for (;;) {
    uint8_t len;
    if (!ReadByte(s, len)) {
      if (truncated) *truncated = true;
      return present;
    }
    if (len == 0) return present;
    int64_t pos = s.Position();
    // With 50 bytes left, a sub-block that claims 200 counts as 50 and leaves the position at the
    // end of the stream.
    int64_t avail = std::max<int64_t>(0, size - pos);
    if (avail < len) {
      present += avail;
      s.SetPosition(size);
      if (truncated) *truncated = true;
      return present;
    }
    present += len;
    s.SetPosition(pos + len);
  }
}

// Reads 3 x 2^bits bytes of R G B entries; entries past the end of the stream stay black.
std::vector<TBGR> ReadColorTable(TIEStream& s, int bits, bool* truncated) {
  const int count = 1 << bits;
  std::vector<TBGR> table(static_cast<size_t>(count), TBGR{});
  // 768 bytes are 3 x 256, the largest table; `bits` must therefore not exceed 8.
  uint8_t raw[768];
  int64_t got = s.Read(raw, int64_t(count) * 3);
  if (got < int64_t(count) * 3 && truncated) *truncated = true;
  // Only entries that arrived whole are stored: 10 bytes fill three entries, and the tenth byte is
  // dropped.
  for (int i = 0; i < count && (i + 1) * 3 <= got; ++i) table[size_t(i)] = TBGR{raw[i * 3 + 2], raw[i * 3 + 1], raw[i * 3]};
  return table;
}

// The order counts: ReadScannedGifFrame writes such a frame as ie1g by setting a bit for index 1,
// which is right only when index 1 is white.
bool IsBlackAndWhite(const std::vector<TBGR>& pal) {
  return pal.size() == 2 && pal[0] == TBGR{0, 0, 0} && pal[1] == TBGR{255, 255, 255};
}

// A file with neither a local nor a global table gets a black-to-white ramp of the table size
// the screen descriptor names.
std::vector<TBGR> GrayRamp(int bits) {
  const int n = 1 << bits;
  std::vector<TBGR> pal(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    // The ends are exactly 0 and 255: two bits give 0, 85, 170 and 255.
    auto v = uint8_t(n > 1 ? i * 255 / (n - 1) : 0);
    pal[size_t(i)] = TBGR{v, v, v};
  }
  return pal;
}

void AddCommentLines(TIOParamsVals& params, const std::vector<std::string>& lines, size_t count) {
  // `count` is below the number of lines when reading stopped at a failed frame and later comments
  // are left out.
  count = std::min(count, lines.size());
  params.GifComments.insert(params.GifComments.end(), lines.begin(), lines.begin() + ptrdiff_t(count));
}

}  // namespace

bool GifFramePlausible(const TGifFrameInfo& f) {
  // Widened before multiplying, as two 16-bit sides can exceed a 32-bit int.
  const int64_t pixels = int64_t(f.width) * int64_t(f.height);
  // A 4000 x 4000 frame has 16,000,000 pixels, above the free allowance of 1,048,576, so it needs
  // at least 16,000,000 / 2731 = 5858 coded bytes.
  return pixels <= kGifFreeFramePixels || pixels / kGifMaxPixelsPerDataByte <= f.dataBytes;
}

bool ScanGif(TIEStream& s, TGifFileInfo& info, int keepFrames, ProgressRecord* progress) {
  info = TGifFileInfo{};
  const int64_t size = s.Size();
  info.streamSize = size;
  uint8_t h[kGifHeaderSize];
  // Only the first three letters are checked, so any version text after them is accepted. This is
  // the one place that returns false; a file that breaks off later still returns true with what
  // was found.
  if (!s.ReadExact(h, kGifHeaderSize) || std::memcmp(h, "GIF", 3) != 0) return false;
  // Set only once the signature has matched: ReadGifStream tells a foreign file from a short one
  // by an empty version.
  info.version.assign(reinterpret_cast<const char*>(h), 6);
  info.screenWidth = GetU16LE(h + 6);
  info.screenHeight = GetU16LE(h + 8);
  info.screenPacked = h[10];
  info.backgroundIndex = h[11];
  info.aspect = h[12];
  if (info.screenPacked & 0x80) {
    info.hasGlobalTable = true;
    // The low three bits hold the depth less one: 7 means 8 bits, or 256 entries.
    info.globalTableBits = (info.screenPacked & 7) + 1;
    info.globalTable = ReadColorTable(s, info.globalTableBits, nullptr);
  }
  info.endsAfterHeader = s.Position() >= size;

  // The Graphic Control Extension met since the last image applies to the next one.
  uint8_t ctlPacked = 0, ctlTrans = 0;
  uint16_t ctlDelay = 0;
  while (!(progress && progress->Aborted())) {
    uint8_t b;
    // The last byte of the stream always ends the scan, whatever it holds.
    if (!ReadByte(s, b) || s.Position() >= size) break;
    if (b == kGifExtension) {
      uint8_t label;
      if (!ReadByte(s, label)) break;
      if (label == kGifLabelControl) {
        // Sized for the longest sub-block a length byte can name, and zeroed so that fields a
        // short block lacks read as 0.
        uint8_t len = 0, v[255] = {};
        if (ReadByte(s, len) && len > 0) {
          s.Read(v, len);
          ctlPacked = v[0];
          ctlDelay = GetU16LE(v + 1);
          ctlTrans = v[3];
          // Consumes whatever follows up to the terminator. A zero length above was itself the
          // terminator, so nothing is skipped then.
          SkipSubBlocks(s, size, nullptr);
        }
      } else if (label == kGifLabelComment) {
        for (;;) {
          uint8_t len;
          if (!ReadByte(s, len) || len == 0) break;
          char text[255];
          int64_t got = s.Read(text, len);
          if (got <= 0) break;
          // A line ends at its first NUL byte, and a sub-block that starts with one adds no line.
          size_t n = strnlen(text, size_t(got));
          if (n > 0) info.comments.emplace_back(text, n);
          if (got < len) break;
        }
      } else {
        SkipSubBlocks(s, size, nullptr);
      }
    } else if (b == kGifImage) {
      TGifFrameInfo f;
      // Zeroed so that the fields of a descriptor cut short read as 0 where their bytes are
      // missing.
      uint8_t d[9] = {};
      if (s.Read(d, 9) < 9) f.truncated = true;
      f.left = GetU16LE(d);
      f.top = GetU16LE(d + 2);
      f.width = GetU16LE(d + 4);
      f.height = GetU16LE(d + 6);
      f.interlaced = (d[8] & 0x40) != 0;
      if (!f.truncated && (d[8] & 0x80)) {
        f.hasLocalTable = true;
        f.localTableBits = (d[8] & 7) + 1;
        f.localTablePos = s.Position();
        // 3 << bits is the table's size in bytes, 768 for 8 bits. The table is only stepped over
        // here and read when the frame is decoded.
        int64_t tableEnd = f.localTablePos + (int64_t(3) << f.localTableBits);
        if (tableEnd > size) f.truncated = true;
        s.SetPosition(std::min(tableEnd, size));
      }
      f.controlPacked = ctlPacked;
      f.delay = ctlDelay;
      f.transparentIndex = ctlTrans;
      // The control values belong to one image only; without this reset, a following image with no
      // control block would inherit its delay and transparency.
      ctlPacked = ctlTrans = 0;
      ctlDelay = 0;
      f.commentsBefore = int(info.comments.size());
      f.dataPos = s.Position();
      if (!f.truncated) {
        uint8_t codeSize;
        if (ReadByte(s, codeSize))
          f.dataBytes = SkipSubBlocks(s, size, &f.truncated);
        else
          f.truncated = true;
      }
      f.dataEnd = std::min(s.Position(), size);
      // The count goes on past the kept frames, so a caller that passes 0 gets the number of
      // frames without storing their details.
      if (info.frameCount < keepFrames) info.frames.push_back(f);
      ++info.frameCount;
    } else if (b == kGifTrailer) {
      break;
    }
    // Any other byte is ignored.
  }
  return true;
}

void SetGifHeaderFields(const TGifFileInfo& info, TIOParamsVals& params) {
  params.GifVersion = info.version;
  params.GifScreenWidth = info.screenWidth;
  params.GifScreenHeight = info.screenHeight;
  params.GifAspect = info.aspect;
  params.SetResolutionX(kDefaultDpi);
  params.SetResolutionY(kDefaultDpi);
  params.ChannelCount = 1;
  // A background index beyond the global table gives black; without a global table the field is
  // left as it was.
  if (info.hasGlobalTable)
    params.GifBackgroundColor =
        info.backgroundIndex < info.globalTable.size() ? info.globalTable[info.backgroundIndex] : TBGR{};
}

bool ReadScannedGifFrame(TIEStream& s, const TGifFileInfo& info, int index, TIEBitmap& image,
                         bool ignoreTransparency, std::unique_ptr<TIEMask>* mask, bool paramsOnly,
                         ProgressRecord& progress, TIOParamsVals& params) {
  // The index must lie within the kept frames, or at() throws.
  const TGifFrameInfo& f = info.frames.at(size_t(index));
  ReportPercent(progress, 30);
  if (progress.Aborted()) return false;

  std::vector<TBGR> pal;
  int sampleBits;
  if (f.hasLocalTable) {
    s.SetPosition(f.localTablePos);
    pal = ReadColorTable(s, f.localTableBits, nullptr);
    sampleBits = f.localTableBits;
  } else if (info.hasGlobalTable) {
    pal = info.globalTable;
    sampleBits = info.globalTableBits;
  } else {
    sampleBits = (info.screenPacked & 7) + 1;
    pal = GrayRamp(sampleBits);
  }

  params.GifTransparentColor = f.transparentIndex < pal.size() ? pal[f.transparentIndex] : TBGR{};
  params.GifLeft = f.left;
  params.GifTop = f.top;
  params.ImageWidth = params.StoredWidth = f.width;
  params.ImageHeight = params.StoredHeight = f.height;
  params.GifDelay = f.delay;
  params.GifTransparent = (f.controlPacked & 1) != 0;
  params.GifInterlaced = f.interlaced;
  // Bit 0 marks transparency and bits 2 to 4 hold the disposal: a packed value of 0x09 means
  // transparent with disposal 2.
  params.GifDisposal = uint8_t((f.controlPacked >> 2) & 7);

  // Held back so that Palette and SampleBits change only for a parameters-only read or once the
  // data has been decoded.
  auto setPalette = [&] {
    params.SampleBits = sampleBits;
    params.Palette = pal;
  };
  if (paramsOnly) {
    setPalette();
    return true;
  }
  // No picture can come of a frame without pixels, nor of one the data cannot fill.
  if (f.width == 0 || f.height == 0) {
    progress.Fail(TLoadOutcome::BadHeader, "GIF: frame without pixels");
    return false;
  }
  // Must come before the index buffer and the image are allocated, as both are sized from the
  // frame's stated width and height.
  if (!GifFramePlausible(f)) {
    progress.Fail(TLoadOutcome::BadHeader, "GIF: frame larger than its data could fill");
    return false;
  }
  const bool blackAndWhite = IsBlackAndWhite(pal);
  if (!blackAndWhite && (f.width > 65000 || f.height > 65000) && info.streamSize - f.dataEnd < 2000) {
    progress.Fail(TLoadOutcome::BadHeader, "GIF: frame larger than its data could fill");
    return false;
  }

  const size_t pixels = size_t(f.width) * size_t(f.height);
  std::vector<uint8_t> indices;
  try {
    // Pixels the decoder does not write keep index 0.
    indices.assign(pixels, 0);
  } catch (const std::bad_alloc&) {
    progress.Fail(TLoadOutcome::OutOfMemory);
    return false;
  }
  TGifDecoderProc decode = params.GifDecoderProc ? params.GifDecoderProc : DefaultGifDecoder;
  if (!decode) {
    progress.Fail(TLoadOutcome::Unsupported, "GIF: no LZW decoder");
    return false;
  }
  s.SetPosition(f.dataPos);
  decode(s, f.height, f.width, f.interlaced, indices.data());
  // The decoder's only sign of refusal looked at here is a stream position that has not moved from
  // the code-size byte.
  if (s.Position() == f.dataPos) {
    progress.Fail(TLoadOutcome::BadData, "GIF: LZW data refused");
    return false;
  }
  ReportPercent(progress, 70);
  if (progress.Aborted()) return false;
  setPalette();

  // The two-entry black and white table takes precedence over NativePixelFormat.
  TPixelFormatId format = blackAndWhite ? ie1g : params.NativePixelFormat ? ie8p : ie24RGB;
  if (!image.Reallocate(f.width, f.height, format)) {
    progress.Fail(TLoadOutcome::OutOfMemory);
    return false;
  }
  // Indices beyond the table show black, like the padding of a short table.
  TBGR lut[256] = {};
  std::copy_n(pal.begin(), std::min<size_t>(pal.size(), 256), lut);
  if (format == ie8p)
    for (int i = 0; i < 256; ++i) image.SetPaletteEntry(i, lut[i]);

  const bool wantMask = mask && !ignoreTransparency && params.GifTransparent;
  TIEMask* m = nullptr;
  if (wantMask) {
    if (!*mask) *mask = std::make_unique<TIEMask>();
    m = mask->get();
    if (!m->Reallocate(f.width, f.height, ie8g)) {
      // Dropped so that the caller is not left with a mask that has no pixels.
      mask->reset();
      progress.Fail(TLoadOutcome::OutOfMemory);
      return false;
    }
  }
  const uint8_t trans = f.transparentIndex;
  bool anyTransparent = false;
  for (int y = 0; y < f.height; ++y) {
    const uint8_t* src = indices.data() + size_t(y) * size_t(f.width);
    uint8_t* row = image.RowPointer(y);
    if (format == ie1g) {
      // Clearing the row first also zeroes the padding bits. A row of 10 pixels takes 2 bytes, and
      // index 1 at x = 9 sets 0x40 in the second.
      std::memset(row, 0, size_t((f.width + 7) / 8));
      for (int x = 0; x < f.width; ++x)
        if (src[x] == 1) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
    } else if (format == ie8p) {
      // Raw indices are copied, even those past the table: all 256 palette entries were set from
      // `lut`, where the extra ones are black.
      std::memcpy(row, src, size_t(f.width));
    } else {
      auto* px = reinterpret_cast<TBGR*>(row);
      for (int x = 0; x < f.width; ++x) px[x] = lut[src[x]];
    }
    if (m) {
      uint8_t* mr = m->RowPointer(y);
      for (int x = 0; x < f.width; ++x) {
        bool t = src[x] == trans;
        mr[x] = t ? 0 : 255;
        anyTransparent |= t;
      }
    }
  }
  if (m) {
    m->SetAllOpaque(!anyTransparent);
    // A transparent colour that no pixel uses leaves the caller with no mask, the same as for an
    // opaque frame.
    if (!anyTransparent) mask->reset();
  }
  return true;
}

namespace {

constexpr const char* kNoSignature = "GIF: no GIF signature";
constexpr const char* kEndsAfterHeader = "GIF: ends after the header";

// Ends a load that asked for a frame the file does not hold.
void FailForMissingFrame(ProgressRecord& progress, const TGifFileInfo& info, int target) {
  if (info.frameCount == 0) progress.Fail(TLoadOutcome::Truncated, "GIF: no image descriptor");
  else progress.Fail(TLoadOutcome::Failed, "GIF: no frame " + std::to_string(target));
}

}  // namespace

void ReadGifFrame(TIEStream& stream, TIEBitmap& image, int& frameCount, bool ignoreTransparency,
                  std::unique_ptr<TIEMask>* mask, bool paramsOnly, ProgressRecord& progress, TIOParamsVals& params) {
  frameCount = 0;
  ReportPercent(progress, 0);
  if (progress.Aborted()) return;
  TGifReadStream buffered(stream);
  TIEStream& s = buffered.get();
  const int target = params.FrameIndex;

  TGifFileInfo info;
  // A negative target keeps no frame details, but the frames are still counted and the header
  // fields filled.
  if (!ScanGif(s, info, target >= 0 ? target + 1 : 0, &progress)) {
    progress.Fail(TLoadOutcome::NotFormat, kNoSignature);
    return;
  }
  SetGifHeaderFields(info, params);
  if (info.endsAfterHeader) {
    progress.Fail(TLoadOutcome::Truncated, kEndsAfterHeader);
    params.SetFrameCount(0);
    return;
  }
  frameCount = info.frameCount;
  size_t comments = info.comments.size();
  // When only parameters are wanted, a frame that does not exist is no failure; the header fields,
  // comments and count are still delivered.
  if (target >= 0 && target < int(info.frames.size()) && !progress.Aborted()) {
    if (!ReadScannedGifFrame(s, info, target, image, ignoreTransparency, mask, paramsOnly, progress, params)) {
      // Reading stops at a failed frame: later frames and comments are not reached.
      frameCount = target;
      comments = size_t(info.frames[size_t(target)].commentsBefore);
    }
  } else if (!paramsOnly) {
    FailForMissingFrame(progress, info, target);
  }
  AddCommentLines(params, info.comments, comments);
  params.SetFrameCount(frameCount);
  if (!progress.Aborted()) ReportPercent(progress, 100);
}

int GifFrameCountOfStream(TIEStream& stream) {
  // Any exception, from the stream or from an allocation, becomes a count of 0.
  try {
    TGifReadStream buffered(stream);
    TGifFileInfo info;
    if (!ScanGif(buffered.get(), info, 0)) return 0;
    return info.frameCount;
  } catch (...) {
    return 0;
  }
}

int GifFrameCountOfFile(const std::filesystem::path& file) {
  try {
    TIEFileStream f(file, TIEFileStream::Mode::Read);
    return GifFrameCountOfStream(f);
  } catch (...) {
    return 0;
  }
}

// The load protocol's GIF reader: frame FrameIndex as a viewer shows it at that moment.
void ReadGifStream(TIEStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, bool paramsOnly,
                   ProgressRecord& progress, std::unique_ptr<TIEMask>* mask) {
  if (paramsOnly) {
    // No composing here: the record gets the frame's own position, size and disposal, not those of
    // the whole screen.
    int count = 0;
    ReadGifFrame(stream, bitmap, count, true, nullptr, true, progress, params);
    return;
  }
  TGifReadStream buffered(stream);
  TIEStream& s = buffered.get();
  const int target = params.FrameIndex;

  // Frames are composed in one pass over a single scan of the blocks.
  TGifFileInfo info;
  ReportPercent(progress, 0);
  // A negative target is treated as frame 0, so at least one frame's details are kept.
  if (!ScanGif(s, info, std::max(target, 0) + 1, &progress) || info.endsAfterHeader) {
    if (!info.version.empty()) SetGifHeaderFields(info, params);
    if (info.version.empty()) progress.Fail(TLoadOutcome::NotFormat, kNoSignature);
    else progress.Fail(TLoadOutcome::Truncated, kEndsAfterHeader);
    return;
  }
  SetGifHeaderFields(info, params);
  const int count = info.frameCount;
  size_t comments = info.comments.size();
  if (count == 0 || info.frames.empty()) {
    // A GIF without any image has nothing to show.
    AddCommentLines(params, info.comments, comments);
    params.SetFrameCount(0);
    FailForMissingFrame(progress, info, 0);
    return;
  }

  if (count == 1) {
    // A single frame is not composed: it keeps its own size, position and disposal.
    const bool ok = ReadScannedGifFrame(s, info, 0, bitmap, false, mask, false, progress, params);
    if (!ok) comments = size_t(info.frames[0].commentsBefore);
    AddCommentLines(params, info.comments, comments);
    // A lone frame that fails leaves no readable frame, hence 0.
    params.SetFrameCount(ok ? count : 0);
    params.SetFrameIndex(target);
    if (TImageIO* io = params.OwnerIO)
      io->Background = params.GifTransparent ? params.GifTransparentColor : params.GifBackgroundColor;
    if (!progress.Aborted()) ReportPercent(progress, 100);
    return;
  }

  // Frame 0 reports through the caller's record; later frames are reported by this loop.
  ProgressRecord quiet;
  quiet.aborting = progress.aborting;
  // A target past the end shows the last frame: asking for 12 in a file of 5 composes frames 0 to
  // 4.
  const int last = std::min(std::max(target, 0), count - 1);
  TGifComposer composer;
  TPixelFormatId lastFormat = ie24RGB;
  int composed = -1;
  int frameCount = count;
  // Composition has to begin at frame 0, because each frame is drawn on what the earlier ones and
  // their disposals left.
  for (int i = 0; i <= last; ++i) {
    TIEBitmap frame;
    std::unique_ptr<TIEMask> frameMask;
    // A frame without pixels draws nothing, but its fields and disposal still count.
    const bool empty = info.frames[size_t(i)].width == 0 || info.frames[size_t(i)].height == 0;
    // An empty frame is read as parameters only, which returns before the check that refuses
    // frames without pixels. After a failure the loop stops, and the frames composed so far still
    // make the result.
    if (!ReadScannedGifFrame(s, info, i, frame, false, &frameMask, empty, last == 0 ? progress : quiet, params)) {
      frameCount = i;
      comments = size_t(info.frames[size_t(i)].commentsBefore);
      break;
    }
    // The canvas asked for is never smaller than the frame itself, even where the logical screen
    // is.
    const int needW = std::max(GifCanvasScreenWidth(info), frame.Width());
    const int needH = std::max(GifCanvasScreenHeight(info), frame.Height());
    if (!composer.AddFrame(frame, frameMask.get(), params.GifLeft, params.GifTop, params.GifDisposal, needW, needH,
                           params.GifBackgroundColor)) {
      progress.Fail(TLoadOutcome::OutOfMemory);
      break;
    }
    // The last frame that has pixels decides the format of the result; empty frames do not change
    // it.
    if (frame.HasPixels()) lastFormat = frame.PixelFormat();
    composed = i;
    // The result covers the whole screen now.
    params.GifDisposal = 2;
    // Reset only after AddFrame has used the frame's own offsets; reading the next frame fills
    // them in again.
    params.GifLeft = 0;
    params.GifTop = 0;
    if (progress.handler) ReportPercent(progress, int(int64_t(i) * 100 / count));
    if (progress.Aborted()) break;
  }
  // When more than one frame is composed, a frame's failure is recorded in `quiet` and has to be
  // passed on to the caller's record here.
  progress.FailLike(quiet);
  // With no frame composed there is no canvas to copy, and the caller's bitmap is left alone.
  if (composed >= 0) {
    if (!composer.CopyResult(bitmap, lastFormat)) {
      progress.Fail(TLoadOutcome::OutOfMemory);
    } else if (bitmap.HasAlphaPlane()) {
      // The alpha plane is taken off first and handed back only if some pixel is not opaque: as
      // the mask when the caller wants one, otherwise on the bitmap. A wholly opaque plane is
      // released at the end of this block.
      std::unique_ptr<TIEBitmap> alpha = bitmap.DetachAlphaPlane();
      alpha->CheckAllOpaque();
      if (!alpha->AllOpaque()) {
        if (mask)
          *mask = std::move(alpha);
        else
          bitmap.AttachAlphaPlane(std::move(alpha));
      }
    }
  }
  AddCommentLines(params, info.comments, comments);
  params.SetFrameCount(frameCount);
  params.SetFrameIndex(target);
  // The transparency fields are those of the last frame read, so that frame decides which colour
  // becomes the background.
  if (TImageIO* io = params.OwnerIO)
    io->Background = params.GifTransparent ? params.GifTransparentColor : params.GifBackgroundColor;
  if (!progress.Aborted()) ReportPercent(progress, 100);
}

}  // namespace vantrel
