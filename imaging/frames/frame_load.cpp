#include "imaging/frames/frame_load.h"

#include <exception>

#include "imaging/core/detect.h"
#include "imaging/frames/frame_route.h"
#include "imaging/frames/gif_sequence.h"
#include "imaging/video/video_frames.h"

namespace vantrel {

namespace {

bool Loaded(TWorkView& view) { return !view.IO().Aborting() && view.Bitmap().HasPixels(); }

// Continues the cached composition of a GIF file; false when the file does not open as one.
bool LoadFromSequence(TImageIO& io, TFrameSourceCache& cache, const std::filesystem::path& file, int index) {
  TGifSequence& sequence = cache.Sequence(file);
  if (!sequence.Open()) return false;
  sequence.Load(io, index);
  return true;
}

// The reader the content names, whatever the file is called; names the content does not tell
// (and formats recognised but not loaded here) go by extension.
void LoadByFormat(TImageIO& io, const std::filesystem::path& file, int code) {
  switch (code) {
    case fmtGIF: io.LoadGifFile(file); break;
    case fmtTIFF: io.LoadTIFFFile(file); break;
    case fmtICO: io.LoadICOFile(file); break;
    case fmtDCX: io.LoadDCXFile(file); break;
    case fmtUnknown: io.LoadFromFileByExtension(file); break;
    default: io.LoadFromFileFormat(file, code); break;
  }
}

}  // namespace

bool LoadFrame(TWorkView& view, const std::filesystem::path& file, int sourceIndex, TFrameSourceCache* cache) {
  TImageIO& io = view.IO();
  try {
    const int code = DetectFileFormat(file, false);
    // Every format gets the frame's own index: multi-image files that load by extension
    // (cursors, DICOM) would otherwise pick the image the previous load left in the record.
    io.Params().SetFrameIndex(sourceIndex);
    if (cache && LoadsAsGif(file, code) && LoadFromSequence(io, *cache, file, sourceIndex)) return Loaded(view);
    // Videos: frame n as the expansion numbered it; the decoder stays open in the view's I/O
    // object, so frames asked in order decode forward.
    bool avi = false;
    if (LoadsAsVideo(file, code, &avi)) LoadVideoFrame(io, file, sourceIndex, avi);
    else LoadByFormat(io, file, code);
  } catch (const std::exception&) {
    io.SetAborting(true);
  }
  return Loaded(view);
}

void RequestDecodeScaleFor(TIOParamsVals& params, int width, int height) {
  if (width <= 0 || height <= 0) return;
  params.JpegScale = ioJPEG_AUTOCALC;
  params.JpegRequestedWidth = 2 * width;
  params.JpegRequestedHeight = 2 * height;
}

}  // namespace vantrel
