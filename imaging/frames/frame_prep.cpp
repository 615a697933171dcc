#include "imaging/frames/frame_prep.h"

#include <sys/stat.h>

#include <cmath>
#include <exception>
#include <list>

#include "imaging/core/detect.h"
#include "imaging/core/format_table.h"
#include "imaging/frames/frame_cache_impl.h"
#include "imaging/frames/frame_route.h"
#include "imaging/video/video_frames.h"

namespace vantrel {

// ---- source cache ----

TFrameSourceCache::TFrameSourceCache(int maxSources) : impl_(std::make_unique<Impl>()) {
  impl_->maxSources = std::max(1, maxSources);
}

TFrameSourceCache::~TFrameSourceCache() = default;

void TFrameSourceCache::Clear() { impl_->entries.clear(); }

namespace {

struct FileStamp {
  int64_t size = -1;
  int64_t mtimeNs = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

FileStamp StampOf(const std::filesystem::path& file) {
  struct stat st{};
  if (::stat(file.c_str(), &st) != 0) return {};
  return FileStamp{int64_t(st.st_size), int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

}  // namespace

TGifSequence& TFrameSourceCache::Impl::Get(const std::filesystem::path& file) {
  const FileStamp stamp = StampOf(file);
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (it->sequence->File() != file) continue;
    if (it->size != stamp.size || it->mtimeNs != stamp.mtimeNs) {
      // The file changed since it was opened: start again.
      entries.erase(it);
      break;
    }
    entries.splice(entries.begin(), entries, it);  // most recently used first
    return *entries.front().sequence;
  }
  while (int(entries.size()) >= maxSources) entries.pop_back();
  entries.push_front(Entry{std::make_unique<TGifSequence>(file), stamp.size, stamp.mtimeNs});
  return *entries.front().sequence;
}

// ---- loading ----

bool LoadsAsGif(const std::filesystem::path& file, int code) {
  if (code == fmtGIF) return true;
  if (code == fmtTIFF || code == fmtICO || code == fmtDCX || code == fmtAVI) return false;
  return LowerExtension(file) == ".gif";
}

bool LoadFrame(TWorkView& view, const std::filesystem::path& file, int sourceIndex, TFrameSourceCache* cache) {
  TImageIO& io = view.IO();
  try {
    const int code = DetectFileFormat(file, false);
    // Every format gets the frame's own index: multi-image files that load by extension
    // (cursors, DICOM) would otherwise pick the image the previous load left in the record.
    io.Params().SetFrameIndex(sourceIndex);
    if (cache && LoadsAsGif(file, code)) {
      TGifSequence& seq = cache->impl().Get(file);
      if (seq.Open()) {
        seq.Load(io, sourceIndex);
        return !io.Aborting() && view.Bitmap().HasPixels();
      }
    }
    // Videos: frame n as the expansion numbered it; the decoder stays open in the view's I/O
    // object, so frames asked in order decode forward.
    bool avi = false;
    if (LoadsAsVideo(file, code, &avi)) {
      LoadVideoFrame(io, file, sourceIndex, avi);
      return !io.Aborting() && view.Bitmap().HasPixels();
    }
    switch (code) {
      case fmtGIF: io.LoadGifFile(file); break;
      case fmtTIFF: io.LoadTIFFFile(file); break;
      case fmtICO: io.LoadICOFile(file); break;
      case fmtDCX: io.LoadDCXFile(file); break;
      // By content first, whatever the file is called; names the content does not tell (and
      // formats recognised but not loaded here) go by extension.
      case fmtUnknown: io.LoadFromFileByExtension(file); break;
      default: io.LoadFromFileFormat(file, code); break;
    }
  } catch (const std::exception&) {
    io.SetAborting(true);
  }
  return !io.Aborting() && view.Bitmap().HasPixels();
}

void RequestDecodeScaleFor(TIOParamsVals& params, int width, int height) {
  if (width <= 0 || height <= 0) return;
  params.JpegScale = ioJPEG_AUTOCALC;
  params.JpegRequestedWidth = 2 * width;
  params.JpegRequestedHeight = 2 * height;
}

void PrepareFrame(TWorkView& view, int width, int height, int sizeMode, bool removeAlpha, bool restore) {
  TImageProc& proc = view.Proc();
  if (restore) {
    proc.RestoreUndo(proc.UndoCount() - 1, false);
    proc.ClearUndo();
  }
  TIEBitmap& bitmap = view.Bitmap();
  if (sizeMode == smStretch) {
    proc.Resample(width, height, rfFastLinear);
  } else if ((sizeMode == smFit || sizeMode == smCut) && bitmap.HasPixels() && width > 0 && height > 0) {
    const int iw = bitmap.Width(), ih = bitmap.Height();
    const bool wide = double(iw) / double(width) > double(ih) / double(height);
    const bool byWidth = sizeMode == smFit ? wide : !wide;
    if (byWidth) proc.Resample(width, -1, rfFastLinear);
    else proc.Resample(-1, height, rfFastLinear);
    // Fit pads with transparent background; Cut only crops and adds no alpha plane.
    proc.ImageResize(width, height, 1, 1, sizeMode == smFit ? 0 : 255);
  }
  if (removeAlpha) bitmap.DropAlphaPlane(true, view.Background());
}

int RoundHalfEven(double v) { return int(std::nearbyint(v)); }

int GifDelayFromMs(int ms) { return RoundHalfEven(double(ms) / 10.0); }

namespace {

// The source's record by its content's reader, as LoadFrame picks it; by the file's name when
// the content says nothing or names a format without a reader.
void ReadParams(TImageIO& io, const std::filesystem::path& file, int code) {
  const TIEFileFormatInfo* entry = code != fmtUnknown ? FormatByCode(code) : nullptr;
  if (!entry || !entry->ReadProc) {
    io.ParamsFromFile(file);
    return;
  }
  try {
    TIEFileStream stream(file, TIEFileStream::Mode::Read);
    io.ParamsFromStreamFormat(stream, code);
  } catch (const StreamError&) {
    io.Params().ClearInfo();
    io.Params().FileFormat = fmtUnknown;
  }
}

}  // namespace

void ShownSize(const TIOParamsVals& params, int& width, int& height) {
  const bool screen = params.FileFormat == fmtGIF && params.GifScreenWidth > 0 && params.GifScreenHeight > 0;
  width = screen ? params.GifScreenWidth : params.ImageWidth;
  height = screen ? params.GifScreenHeight : params.ImageHeight;
}

bool GetSizeAndDelay(TWorkView& view, const std::filesystem::path& file, int sourceIndex, TSizeAndDelay& out) {
  TImageIO& io = view.IO();
  TIOParamsVals& params = view.Params();
  params.ClearInfo();
  const int code = DetectFileFormat(file, false);
  if (code == fmtGIF || code == fmtTIFF || code == fmtICO || code == fmtDCX) params.SetFrameIndex(sourceIndex);
  ReadParams(io, file, code);
  if (params.FileFormat != fmtUnknown) {
    ShownSize(params, out.Width, out.Height);
    out.DelayMs = code == fmtGIF && params.GifDelay > 0 ? params.GifDelay * 10 : 0;
    out.FileFormat = params.FileFormat;
    return true;
  }
  // Videos have no parameter read: their size and frame duration come with a frame.
  const bool avi = code == fmtAVI || LowerExtension(file) == ".avi";
  const bool media = !avi && code == fmtUnknown && !HasReaderForExtension(file);
  if (avi || media) {
    TWorkView probe;
    if (LoadFrame(probe, file, sourceIndex)) {
      out.Width = probe.Bitmap().Width();
      out.Height = probe.Bitmap().Height();
      out.DelayMs = std::max(0, probe.Params().AviFrameDelay);
      out.FileFormat = avi ? int(fmtAVI) : probe.Params().FileFormat;
      return true;
    }
  }
  return false;
}

}  // namespace vantrel
