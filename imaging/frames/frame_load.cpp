#include "imaging/frames/frame_load.h"

#include <exception>
#include <new>

#include "imaging/core/format_route.h"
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

}  // namespace

bool LoadFrame(TWorkView& view, const std::filesystem::path& file, int sourceIndex, TFrameSourceCache* cache) {
  TImageIO& io = view.IO();
  try {
    const TSourceRoute route = RouteOf(file);
    // Every format gets the frame's own index: single-picture formats that hold several
    // (cursors) would otherwise pick the image the previous load left in the record.
    io.Params().SetFrameIndex(sourceIndex);
    if (cache && route.Route == TFrameRoute::Gif && LoadFromSequence(io, *cache, file, sourceIndex))
      return Loaded(view);
    // Videos: frame n as the expansion numbered it; the decoder stays open in the view's I/O
    // object, so frames asked in order decode forward.
    if (route.Route == TFrameRoute::Video) LoadVideoFrame(io, file, sourceIndex, route.Avi());
    else io.LoadFromFileFormat(file, route.Format);
  } catch (const std::bad_alloc&) {
    io.SetLoadOutcome(TLoadOutcome::OutOfMemory);
  } catch (const StreamError&) {
    io.SetLoadOutcome(TLoadOutcome::IoError);
  } catch (const std::exception& e) {
    io.SetLoadOutcome(TLoadOutcome::Failed, e.what());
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
