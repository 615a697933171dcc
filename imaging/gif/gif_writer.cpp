#include "imaging/gif/gif_writer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "imaging/core/imageio.h"
#include "imaging/gif/gif_common.h"
#include "imaging/gif/gif_lzw_choice.h"
#include "imaging/quant/dither.h"
#include "imaging/quant/quantizer.h"

namespace vantrel {

namespace {

// A copy of `image` in ie24RGB (the caller's image is never changed).
std::unique_ptr<TIEBitmap> TrueColorCopy(const TIEBitmap& image) {
  auto copy = std::make_unique<TIEBitmap>();
  copy->CopyFrom(image);
  if (copy->PixelFormat() != ie24RGB) copy->ChangePixelFormat(ie24RGB);
  if (!copy->HasPixels() || copy->PixelFormat() != ie24RGB) return nullptr;
  return copy;
}

// True when some pixel that is not transparent uses a palette index outside 0..n-1.
bool PaletteIndicesExceed(TIEBitmap& image, int n, bool alpha) {
  TIEBitmap* plane = alpha ? &image.AlphaPlane() : nullptr;
  for (int y = 0; y < image.Height(); ++y) {
    const uint8_t* row = image.RowPointer(y);
    const uint8_t* a = plane ? plane->RowPointer(y) : nullptr;
    for (int x = 0; x < image.Width(); ++x)
      if (row[x] >= n && (!a || !GifPixelTransparent(a[x]))) return true;
  }
  return false;
}

// Index of a colour for the screen descriptor: the quantizer's answer (-1 stored
// as 255, as the format allows for a colour the palette lacks) when it lies in the table,
// else the nearest of the n colours.
uint8_t ColourIndex(const TIEQuantizer* q, const TBGR* pal, int n, int tableSize, TBGR colour) {
  if (q) {
    int idx = q->PaletteIndexOf(colour);
    if (idx < 0) idx = 255;
    if (idx < tableSize) return uint8_t(idx);
  }
  return uint8_t(NearestPaletteIndex(pal, n, colour));
}

// The quantizer settings of a file: the module's, with the record's choice when it has one.
TQuantizerSettings SettingsFor(const TIOParamsVals& params) {
  TQuantizerSettings settings = QuantizerSettings();
  if (params.QuantizerChoice) settings.QuantizerChoice = *params.QuantizerChoice;
  return settings;
}

class CheckedWriter {
 public:
  CheckedWriter(TIEStream& s, ProgressRecord& p) : s_(s), p_(p) {}
  void Put(const void* data, size_t count) {
    if (count > 0 && s_.Write(data, int64_t(count)) != int64_t(count)) p_.Fail(TLoadOutcome::IoError, "GIF: write failed");
  }
  void Put(const std::vector<uint8_t>& bytes) { Put(bytes.data(), bytes.size()); }
  void PutByte(uint8_t b) { Put(&b, 1); }

 private:
  TIEStream& s_;
  ProgressRecord& p_;
};

}  // namespace

namespace {

// A 1-bit request on a picture that is not 1-bit: its two colours when it has no more, else
// (first save) a threshold conversion, or (insertion) the picture kept at 8 bits. False when
// memory runs out; `bits` receives the depth.
bool ChooseOneBitPicture(TIEBitmap& image, bool forInsertion, TGifWorkingImage& work, int& bits) {
  TBGR first, second;
  if (auto two = ReduceToTwoColors(image, first, second)) {
    work.owned = std::move(two);
  } else if (forInsertion) {
    bits = 8;
  } else {
    // Threshold conversion; it may change its source, so it works on a 24-bit copy.
    std::unique_ptr<TIEBitmap> src = TrueColorCopy(image);
    if (!src) return false;
    work.owned = std::make_unique<TIEBitmap>();
    if (!work.owned->Reallocate(image.Width(), image.Height(), ie1g)) return false;
    work.owned->ConvertFrom(*src);
  }
  if (work.owned) work.picture = work.owned.get();
  return true;
}

// Pictures the quantizer does not take as they are (formats other than ie8p and ie24RGB, and
// palette pictures whose opaque pixels use indices beyond the n table entries or the
// transparent slot) are coded from a true-colour copy. False when memory runs out.
bool ChooseTrueColourPicture(TIEBitmap& image, int bits, TGifWorkingImage& work) {
  const TPixelFormatId f = image.PixelFormat();
  const int n = (1 << bits) - (work.sourceHasAlpha ? 1 : 0);
  if ((f == ie8p || f == ie24RGB) && !(f == ie8p && n < 256 && PaletteIndicesExceed(image, n, work.sourceHasAlpha)))
    return true;
  work.owned = TrueColorCopy(image);
  if (!work.owned) return false;
  work.picture = work.owned.get();
  return true;
}

// The table depth and colour count; an alpha plane takes the slot after the colours.
void SetDepth(int bits, TGifWorkingImage& work) {
  work.bits = bits;
  work.colorCount = 1 << bits;
  if (!work.sourceHasAlpha) return;
  work.colorCount -= 1;
  if (bits == 1) {
    // Black, white and a transparent index need a 2-bit table (black, white, unused, slot).
    work.oneBitWithAlpha = true;
    work.bits = 2;
    work.colorCount = 3;
  }
}

}  // namespace

bool PrepareGifWorkingImage(TIEBitmap& image, TIOParamsVals& params, bool forInsertion, TGifWorkingImage& work) {
  work = TGifWorkingImage{};
  if (!image.HasPixels() || !GifSidesFit(image.Width(), image.Height())) return false;
  // The writer has no rule beyond 8 bits per index (16-bit readers leave SampleBits = 16).
  int bits = params.SampleBits;
  if (bits < 1 || bits > 8) bits = 8;
  work.sourceHasAlpha = image.HasAlphaPlane();
  work.picture = &image;
  if (bits == 1 && image.PixelFormat() != ie1g && !ChooseOneBitPicture(image, forInsertion, work, bits)) return false;
  if (bits > 1 && !ChooseTrueColourPicture(image, bits, work)) return false;
  SetDepth(bits, work);
  params.GifTransparent = work.sourceHasAlpha;
  return true;
}

namespace {

// A 1-bit picture on black and white; with an alpha plane, transparent pixels take the slot
// after the n colours.
void ExpandOneBit(const TGifWorkingImage& work, const TIEBitmap* alpha, TBGR* pal, TGifFrameData& out) {
  const TIEBitmap& pic = *work.picture;
  const int w = pic.Width(), n = work.colorCount;
  pal[1] = TBGR{255, 255, 255};
  for (int y = 0; y < pic.Height(); ++y) {
    const uint8_t* row = pic.RowPointer(y);
    uint8_t* dst = out.indices.data() + size_t(y) * size_t(w);
    for (int x = 0; x < w; ++x) dst[x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
    if (work.oneBitWithAlpha) {
      const uint8_t* a = alpha->RowPointer(y);
      for (int x = 0; x < w; ++x)
        if (GifPixelTransparent(a[x])) dst[x] = uint8_t(n);
    }
  }
}

// Maps the pixels of a paletted or true-colour picture onto the quantizer's palette; pixels
// already written by error diffusion (`diffused`) keep their indices.
void MapPixels(const TIEBitmap& pic, const TIEBitmap* alpha, const TIEQuantizer& q, const TBGR* pal, int n,
               bool diffused, uint8_t* indices) {
  const bool paletted = pic.PixelFormat() == ie8p;
  int32_t lastColour = -1;
  uint8_t lastIndex = 0;
  for (int y = 0; y < pic.Height(); ++y) {
    const uint8_t* row = pic.RowPointer(y);
    const uint8_t* a = alpha ? alpha->RowPointer(y) : nullptr;
    uint8_t* dst = indices + size_t(y) * size_t(pic.Width());
    for (int x = 0; x < pic.Width(); ++x) {
      if (a && GifPixelTransparent(a[x])) {
        dst[x] = uint8_t(n);
      } else if (paletted) {
        dst[x] = row[x];
      } else if (!diffused) {
        const TBGR c = reinterpret_cast<const TBGR*>(row)[x];
        const int32_t packed = PackBGR(c);
        if (packed != lastColour) {
          int idx = q.PaletteIndexOf(packed);
          // Only colours of the picture are looked up; anything outside the n colours would
          // break the code stream, so it takes the nearest colour instead.
          if (idx < 0 || idx >= n) idx = NearestPaletteIndex(pal, n, c);
          lastColour = packed;
          lastIndex = uint8_t(idx);
        }
        dst[x] = lastIndex;
      }
    }
  }
}

// A picture of more than one bit: its palette, its exact colours or the quantizer's palette,
// and every pixel's index on it. Returns the quantizer (it also finds the background colour).
std::unique_ptr<TIEQuantizer> QuantiseAndMap(const TGifWorkingImage& work, const TIEBitmap* alpha,
                                             const TIOParamsVals& params, TBGR* pal, TGifFrameData& out) {
  TIEBitmap& pic = *work.picture;
  const int n = work.colorCount;
  auto q = std::make_unique<TIEQuantizer>(pic, pal, 255, n, SettingsFor(params));
  const bool paletted = pic.PixelFormat() == ie8p;
  // Error diffusion only where colours were lost: never over an exact palette.
  const bool diffused = !paletted && params.Dither == TDither::FloydSteinberg && !q->ExactColors();
  if (diffused) DiffuseOntoPalette(pic, pal, n, alpha, kGifMinOpaqueAlpha, out.indices.data());
  out.reducedPalette = !diffused && q->QuantizerMethod() == TQuantizerChoice::Variance;
  MapPixels(pic, alpha, *q, pal, n, diffused, out.indices.data());
  // Best quality trades an unseen sliver of accuracy for longer LZW strings; exact palettes
  // and error diffusion keep their own choices.
  const bool best = params.QuantizerChoice && *params.QuantizerChoice == TQuantizerChoice::Variance;
  if (best && !paletted && !diffused && !q->ExactColors() && !params.GifInterlaced)
    ChooseIndicesForLzw(pic, pal, n, work.bits, TLzwChoiceTolerance{}, out.indices.data());
  return q;
}

// The colour table as stored: R G B per entry.
std::vector<uint8_t> TableBytes(const TBGR* pal, int entries) {
  std::vector<uint8_t> table(size_t(entries) * 3);
  for (int i = 0; i < entries; ++i) {
    table[size_t(i) * 3] = pal[i].r;
    table[size_t(i) * 3 + 1] = pal[i].g;
    table[size_t(i) * 3 + 2] = pal[i].b;
  }
  return table;
}

}  // namespace

bool BuildGifFrameData(TGifWorkingImage& work, TIEBitmap& image, const TIOParamsVals& params, TGifFrameData& out) {
  TIEBitmap& pic = *work.picture;
  const int n = work.colorCount;
  const int tableSize = 1 << work.bits;
  out.width = pic.Width();
  out.height = pic.Height();
  out.bits = work.bits;
  out.indices.assign(size_t(out.width) * size_t(out.height), 0);

  TBGR pal[256] = {};
  const TIEBitmap* alpha = work.sourceHasAlpha ? &image.AlphaPlane() : nullptr;
  std::unique_ptr<TIEQuantizer> q;
  if (pic.PixelFormat() == ie1g) ExpandOneBit(work, alpha, pal, out);
  else q = QuantiseAndMap(work, alpha, params, pal, out);
  out.transparent = work.sourceHasAlpha;
  out.transparentIndex = work.sourceHasAlpha ? uint8_t(n) : 0;
  const TIEQuantizer* lookup = pic.PixelFormat() == ie24RGB ? q.get() : nullptr;
  out.backgroundIndex = ColourIndex(lookup, pal, n, tableSize, params.GifBackgroundColor);
  out.table = TableBytes(pal, tableSize);
  return true;
}

void WriteGif(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params, ProgressRecord& progress) {
  ReportPercent(progress, 0);
  if (progress.Aborted()) return;
  TGifWorkingImage work;
  TGifFrameData data;
  try {
    if (!PrepareGifWorkingImage(image, params, false, work) || !BuildGifFrameData(work, image, params, data)) {
      progress.Fail(TLoadOutcome::Failed, "GIF: picture empty or too large to write");
      return;
    }
  } catch (const std::bad_alloc&) {
    progress.Fail(TLoadOutcome::OutOfMemory);
    return;
  }
  work.owned.reset();
  ReportPercent(progress, 30);
  if (progress.Aborted()) return;
  WriteGifFrameData(stream, data, params, progress);
}

void WriteGifFrameData(TIEStream& stream, const TGifFrameData& data, const TIOParamsVals& params,
                       ProgressRecord& progress) {
  CheckedWriter out(stream, progress);
  out.Put(GifScreenBytes(params, data));
  out.Put(data.table);
  out.Put(GifControlExtensionBytes(params, data));
  out.Put(GifImageDescriptorBytes(params, data, false));
  ReportPercent(progress, 70);
  if (progress.Aborted()) return;

  TGifEncoderProc encode = params.GifEncoderProc ? params.GifEncoderProc : DefaultGifEncoder;
  if (!encode) {
    progress.Fail(TLoadOutcome::Unsupported, "GIF: no LZW encoder");
    return;
  }
  encode(stream, data.height, data.width, params.GifInterlaced, data.indices.data(), data.bits);
  out.Put(GifCommentExtensionBytes(params.GifComments));
  out.PutByte(kGifTrailer);
  ReportPercent(progress, 100);
}

namespace {

ProgressRecord IoProgress(TImageIO& io) {
  ProgressRecord p;
  p.handler = io.OnProgress;
  p.sender = &io;
  p.aborting = io.AbortingFlag();
  return p;
}

}  // namespace

bool TImageIO::SaveGifStream(TIEStream& stream) {
  SetAborting(false);
  if (!bitmap_ || !bitmap_->HasPixels()) {
    DoFinishWork();
    return false;
  }
  ProgressRecord progress = IoProgress(*this);
  WriteGif(stream, *bitmap_, params_, progress);
  DoFinishWork();
  return !Aborting();
}

bool TImageIO::SaveGifFile(const std::filesystem::path& file) {
  // A file that cannot be created leaves the flag set and the error goes to the caller.
  SetAborting(true);
  TIEFileStream stream(file, TIEFileStream::Mode::Create);
  if (bitmap_ && bitmap_->HasPixels()) {
    // The record names the file written (also when the writing fails).
    params_.LastFileName = file.string();
    params_.FileFormat = fmtGIF;
  }
  return SaveGifStream(stream);
}

}  // namespace vantrel
