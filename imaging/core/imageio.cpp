/*
 * Puts each single-format load through one shared sequence in LoadWithReader: clear the record,
 * run the reader, record the outcome, repair the resolution, attach the mask and notify. The file
 * variants open a stream first and then join that same path, so both kinds end in DoFinishWork.
 * Most loaders only bind a reader, a format code and an alpha flag. PNG and JPEG 2000 are written
 * out because they need extra steps around the shared call.
 */
#include "imaging/core/imageio.h"

#include "imaging/core/j2k_glue.h"
#include "imaging/core/readers.h"
#include "imaging/video/video_state.h"

namespace vantrel {

// bitmap_ is declared before params_ and so is initialised first; the params_ constructor already
// reads it through Bitmap().
TImageIO::TImageIO(TIEBitmap* bitmap) : bitmap_(bitmap), params_(this) {}

// Defaulted here because the header only forward-declares TVideoState, and unique_ptr needs the
// complete type to delete it.
TImageIO::~TImageIO() = default;

// Failed loads end here too, so 100 percent means finished, not successful.
void TImageIO::DoFinishWork() {
  if (OnProgress) OnProgress(this, 100);
  if (OnFinishWork) OnFinishWork(this);
}

// Done never clears aborting_, so a new load must reset the flag itself.
void TImageIO::SetLoadOutcome(TLoadOutcome outcome, std::string detail) {
  outcome_ = outcome;
  outcomeDetail_ = std::move(detail);
  if (outcome != TLoadOutcome::Done) aborting_ = true;
}

void TImageIO::LoadWithReader(TReadProc reader, int formatCode, TIEStream& stream, bool carriesAlpha) {
  aborting_ = false;
  SetLoadOutcome(TLoadOutcome::Done);
  if (!bitmap_) {
    DoFinishWork();
    return;
  }
  params_.ClearInfo();
  ProgressRecord progress;
  progress.handler = OnProgress;
  progress.sender = this;
  progress.aborting = &aborting_;
  bitmap_->DropAlphaPlane();

  std::unique_ptr<TIEMask> mask;
  try {
    reader(stream, *bitmap_, params_, false, progress, carriesAlpha ? &mask : nullptr);
  } catch (const std::bad_alloc&) {
    // bad_alloc derives from std::exception, so it must be caught before the general handler to
    // keep its own outcome.
    progress.Fail(TLoadOutcome::OutOfMemory);
  } catch (const StreamError&) {
    progress.Fail(TLoadOutcome::IoError);
  } catch (const std::exception&) {
    // Readers catch their own errors; anything that still escapes is a failed load.
    progress.Fail(TLoadOutcome::Failed);
  }
  SetLoadOutcome(progress.Outcome(), progress.failureDetail);

  // Each axis is tested alone: a file giving 72 by 0 ends as 72 by 300.
  if (params_.ResolutionX < 2) params_.SetResolutionX(kDefaultDpi);
  if (params_.ResolutionY < 2) params_.SetResolutionY(kDefaultDpi);
  // A mask whose size differs from the raster, say 100x80 against 100x81, is discarded when this
  // function returns.
  if (mask && bitmap_->HasPixels() && mask->Width() == bitmap_->Width() && mask->Height() == bitmap_->Height())
    bitmap_->AttachAlphaPlane(std::move(mask));
  params_.LastFileName.clear();
  params_.FileFormat = formatCode;
  DoFinishWork();
}

void TImageIO::LoadFileWithReader(TReadProc reader, int formatCode, const std::filesystem::path& file,
                                  bool carriesAlpha) {
  std::unique_ptr<TIEFileStream> stream;
  try {
    stream = std::make_unique<TIEFileStream>(file, TIEFileStream::Mode::Read);
  } catch (const StreamError&) {
    SetLoadOutcome(TLoadOutcome::IoError);
    DoFinishWork();
    return;
  }
  LoadWithReader(reader, formatCode, *stream, carriesAlpha);
  // Set after the call because LoadWithReader clears the name; an OnFinishWork handler therefore
  // runs while it is still empty.
  params_.LastFileName = file.string();
}

// Each use defines a pair of methods: Gif yields LoadGifFile and LoadGifStream.
#define VANTREL_LOADERS(Name, reader, code, alpha)                                                        \
  void TImageIO::Load##Name##File(const std::filesystem::path& file) {                                     \
    LoadFileWithReader(reader, code, file, alpha);                                                         \
  }                                                                                                        \
  void TImageIO::Load##Name##Stream(TIEStream& stream) { LoadWithReader(reader, code, stream, alpha); }

VANTREL_LOADERS(Gif, ReadGifStream, fmtGIF, true)
VANTREL_LOADERS(TIFF, ReadTiffStream, fmtTIFF, true)
VANTREL_LOADERS(Jpeg, ReadJpegStream, fmtJPEG, false)
VANTREL_LOADERS(PCX, ReadPcxStream, fmtPCX, false)
VANTREL_LOADERS(BMP, ReadBmpStream, fmtBMP, true)
VANTREL_LOADERS(ICO, ReadIcoStream, fmtICO, true)
VANTREL_LOADERS(CUR, ReadCurStream, fmtCUR, true)
VANTREL_LOADERS(TGA, ReadTgaStream, fmtTGA, true)
VANTREL_LOADERS(PXM, ReadPnmStream, fmtPXM, false)
VANTREL_LOADERS(WBMP, ReadWbmpStream, fmtWBMP, false)
VANTREL_LOADERS(DCX, ReadDcxStream, fmtDCX, false)
VANTREL_LOADERS(RAW, ReadRawStream, fmtRAW, false)
VANTREL_LOADERS(PSD, ReadPsdStream, fmtPSD, false)
VANTREL_LOADERS(DICOM, ReadDicomStream, fmtDICOM, false)
#ifdef VANTREL_HAVE_HDP
VANTREL_LOADERS(HDP, ReadHdpStream, fmtHDP, true)
#endif

#undef VANTREL_LOADERS

// PNG: the record's background starts as ours; a bKGD chunk in the file then becomes ours.
void TImageIO::LoadPNGFile(const std::filesystem::path& file) {
  params_.PngBackground = Background;
  LoadFileWithReader(ReadPngStream, fmtPNG, file, false);
  Background = params_.PngBackground;
}
void TImageIO::LoadPNGStream(TIEStream& stream) {
  params_.PngBackground = Background;
  LoadWithReader(ReadPngStream, fmtPNG, stream, false);
  Background = params_.PngBackground;
}

// JPEG 2000: the file format code depends on whether the stream holds the JP2 box.
void TImageIO::LoadJ2KFile(const std::filesystem::path& file) {
  // This code stands if the probe cannot open the file. The probe closes at the end of the try
  // block, before the file is opened again for loading.
  int code = fmtJ2K;
  try {
    TIEFileStream probe(file, TIEFileStream::Mode::Read);
    code = J2kStreamFormat(probe);
  } catch (const StreamError&) {
    // LoadFileWithReader reports the unreadable file.
  }
  LoadFileWithReader(ReadJ2kStream, code, file, false);
}
void TImageIO::LoadJ2KStream(TIEStream& stream) { LoadWithReader(ReadJ2kStream, J2kStreamFormat(stream), stream, false); }

}  // namespace vantrel
