// Load dispatch of TImageIO: by content, by format code, by extension, and parameters only.
#include <memory>
#include <string>

#include "imaging/core/detect.h"
#include "imaging/core/format_table.h"
#include "imaging/core/imageio.h"

namespace vantrel {

namespace {

using FileLoader = void (TImageIO::*)(const std::filesystem::path&);
using StreamLoader = void (TImageIO::*)(TIEStream&);

// Returns null for a code without a file loader; callers test for that and choose their own
// fallback. A new format needs a case here and, if it can be read from a stream, one in
// StreamLoaderFor.
FileLoader FileLoaderFor(int code) {
  switch (code) {
    case fmtTIFF: return &TImageIO::LoadTIFFFile;
    case fmtGIF: return &TImageIO::LoadGifFile;
    case fmtJPEG: return &TImageIO::LoadJpegFile;
    case fmtPCX: return &TImageIO::LoadPCXFile;
    case fmtBMP: return &TImageIO::LoadBMPFile;
    case fmtICO: return &TImageIO::LoadICOFile;
    case fmtCUR: return &TImageIO::LoadCURFile;
    case fmtPNG: return &TImageIO::LoadPNGFile;
    case fmtWMF:
    case fmtEMF: return &TImageIO::LoadMetaFile;
    case fmtTGA: return &TImageIO::LoadTGAFile;
    case fmtPXM: return &TImageIO::LoadPXMFile;
    // Either code will do, because LoadJ2KFile probes the file itself and records the code it
    // finds.
    case fmtJP2:
    case fmtJ2K: return &TImageIO::LoadJ2KFile;
    case fmtWBMP: return &TImageIO::LoadWBMPFile;
    case fmtDCX: return &TImageIO::LoadDCXFile;
    case fmtRAW: return &TImageIO::LoadRAWFile;
    case fmtPSD: return &TImageIO::LoadPSDFile;
    case fmtDICOM: return &TImageIO::LoadDICOMFile;
#ifdef VANTREL_HAVE_HDP
    // The HDP loaders are defined under this same macro, so naming them without it would fail to
    // link.
    case fmtHDP: return &TImageIO::LoadHDPFile;
#endif
    default: return nullptr;
  }
}

// Has no WMF or EMF case, since metafiles have only a file loader; those codes give null here.
StreamLoader StreamLoaderFor(int code) {
  switch (code) {
    case fmtTIFF: return &TImageIO::LoadTIFFStream;
    case fmtGIF: return &TImageIO::LoadGifStream;
    case fmtJPEG: return &TImageIO::LoadJpegStream;
    case fmtPCX: return &TImageIO::LoadPCXStream;
    case fmtBMP: return &TImageIO::LoadBMPStream;
    case fmtICO: return &TImageIO::LoadICOStream;
    case fmtCUR: return &TImageIO::LoadCURStream;
    case fmtPNG: return &TImageIO::LoadPNGStream;
    case fmtTGA: return &TImageIO::LoadTGAStream;
    case fmtPXM: return &TImageIO::LoadPXMStream;
    case fmtJP2:
    case fmtJ2K: return &TImageIO::LoadJ2KStream;
    case fmtWBMP: return &TImageIO::LoadWBMPStream;
    case fmtDCX: return &TImageIO::LoadDCXStream;
    case fmtRAW: return &TImageIO::LoadRAWStream;
    case fmtPSD: return &TImageIO::LoadPSDStream;
    case fmtDICOM: return &TImageIO::LoadDICOMStream;
#ifdef VANTREL_HAVE_HDP
    case fmtHDP: return &TImageIO::LoadHDPStream;
#endif
    default: return nullptr;
  }
}

// Formats that are recognised but need a view or a reader this program does not have.
bool IsRecognisedOnly(int code) {
#ifndef VANTREL_HAVE_HDP
  if (code == fmtHDP) return true;  // built without jxrlib
#endif
  return code == fmtRawBitmap || code == fmtIEV || code == fmtLYR || code == fmtALL;
}

}  // namespace

// A detected format takes precedence over the file's extension, which is consulted only when
// detection returns fmtUnknown.
void TImageIO::LoadFromFile(const std::filesystem::path& file) {
  int code = DetectFileFormat(file, false);
  if (code != fmtUnknown) LoadFromFileFormat(file, code);
  else LoadFromFileByExtension(file);
}

void TImageIO::LoadFromFileFormat(const std::filesystem::path& file, int formatCode) {
  // A code without a table entry (fmtAVI, an unregistered format) cannot be loaded here;
  // report it instead of leaving the previous result in place.
  if (!FormatByCode(formatCode)) {
    SetLoadOutcome(TLoadOutcome::Unsupported, "no reader for format code " + std::to_string(formatCode));
    DoFinishWork();
    return;
  }
  if (FileLoader loader = FileLoaderFor(formatCode)) {
    (this->*loader)(file);
    return;
  }
  // Tested before the extension fallback, so these codes end as Unsupported whatever the file is
  // called.
  if (IsRecognisedOnly(formatCode)) {
    SetLoadOutcome(TLoadOutcome::Unsupported, "format recognised but not read");
    DoFinishWork();
    return;
  }
  // Reached by a code that is in the format table but has neither a loader nor a place in the
  // recognised-only list. This cannot loop, because the extension path calls loaders directly and
  // never comes back to LoadFromFileFormat.
  LoadFromFileByExtension(file);
}

void TImageIO::LoadFromFileByExtension(const std::filesystem::path& file) {
  if (!bitmap_ || file.empty()) {
    // A missing bitmap gives Failed with no detail; an empty file name gives IoError with "no file
    // name".
    SetLoadOutcome(bitmap_ ? TLoadOutcome::IoError : TLoadOutcome::Failed, bitmap_ ? "no file name" : "");
    DoFinishWork();
    return;
  }
  std::string ext = LowerExtension(file);
  // AVI goes through the video calls rather than a reader, so it is handled before the table
  // lookup and has to manage the Aborting flag and the record fields itself.
  if (ext == ".avi") {
    aborting_ = false;
    if (OpenAVIFile(file) <= 0) {
      CloseAVIFile();
      // A more specific reason already recorded is kept; plain Failed is used only when there is
      // none.
      if (LoadOutcome() == TLoadOutcome::Done) SetLoadOutcome(TLoadOutcome::Failed);
      DoFinishWork();
      return;
    }
    // The caller picks the frame by setting FrameIndex in the record beforehand.
    LoadFromAVI(params_.FrameIndex);
    CloseAVIFile();
    // The flag was cleared before opening, so if it is set now the abort belongs to this load, and
    // the name and format are not recorded.
    if (!aborting_) {
      params_.LastFileName = file.string();
      params_.FileFormat = fmtAVI;
    }
    return;
  }
  const TIEFileFormatInfo* entry = FormatByExtension(ext);
  if (!entry) {
    SetLoadOutcome(TLoadOutcome::Unsupported, "no reader for the extension " + (ext.empty() ? "(none)" : ext));
    DoFinishWork();
    return;
  }
  if (FileLoader loader = FileLoaderFor(entry->FormatCode)) {
    (this->*loader)(file);
    return;
  }
  // The extension is known but has no loader. The record is emptied so that it does not go on
  // describing the previous image.
  params_.LastFileName.clear();
  params_.FileFormat = fmtUnknown;
  params_.ClearInfo();
  SetLoadOutcome(TLoadOutcome::Unsupported, "no reader for " + std::string(entry->DisplayName));
  DoFinishWork();
}

void TImageIO::LoadFromStreamFormat(TIEStream& stream, int formatCode) {
  // Two cases end up null: a code missing from the format table, and one that is listed but cannot
  // be read from a stream, such as fmtWMF.
  StreamLoader loader = FormatByCode(formatCode) ? StreamLoaderFor(formatCode) : nullptr;
  if (!loader) {
    SetLoadOutcome(TLoadOutcome::Unsupported, "no reader for format code " + std::to_string(formatCode));
    DoFinishWork();
    return;
  }
  (this->*loader)(stream);
}

void TImageIO::ParamsFromFile(const std::filesystem::path& file) {
  int code = DetectFileFormat(file, true);
  std::unique_ptr<TIEFileStream> stream;
  try {
    stream = std::make_unique<TIEFileStream>(file, TIEFileStream::Mode::Read);
  } catch (const StreamError&) {
    // If the file cannot be opened, the information of an earlier file is cleared, so it cannot be
    // taken for this one's.
    params_.ClearInfo();
    params_.FileFormat = fmtUnknown;
    return;
  }
  ParamsFromStreamFormat(*stream, code);
}

// Reads the header information without loading an image. No progress handler is set and
// DoFinishWork is not called, so listeners hear nothing from this path.
void TImageIO::ParamsFromStreamFormat(TIEStream& stream, int formatCode) {
  TIEBufferedReadStream buffered(stream, 8192);
  params_.FileFormat = formatCode;
  params_.ClearInfo();
  // Must be cleared by hand, as recording Done leaves the flag alone; a stale flag would turn the
  // format into fmtUnknown at the end.
  aborting_ = false;
  SetLoadOutcome(TLoadOutcome::Done);
  const TIEFileFormatInfo* entry = FormatByCode(formatCode);
  if (!entry || !entry->ReadProc) return;
  ProgressRecord progress;
  progress.aborting = &aborting_;
  // A parameters-only read never touches the target raster.
  TIEBitmap scratch;
  try {
    // The true argument asks for parameters only, where LoadWithReader passes false; the null
    // pointer means no alpha mask is wanted.
    entry->ReadProc(buffered, scratch, params_, true, progress, nullptr);
  } catch (...) {
    // Has to be called inside the handler, while the exception is still current.
    FailForCurrentException(progress, entry->DisplayName);
  }
  SetLoadOutcome(progress.Outcome(), progress.failureDetail);  // the reason stays for the caller
  // The requested code was stored before reading, so an aborted read has to take it back.
  if (aborting_) params_.FileFormat = fmtUnknown;
}

}  // namespace vantrel
