/*
 * Finds the size, delay and format a frame suggests for the output, on one of two paths chosen by
 * the file's route. A video frame is decoded in a separate view; for other files the parameters
 * are read into the caller's record. Success there is judged by the record's FileFormat, since
 * ReadParams returns nothing.
 */
#include "imaging/frames/frame_probe.h"

#include <algorithm>

#include "imaging/core/format_route.h"
#include "imaging/frames/frame_load.h"

namespace vantrel {

namespace {

// The source's record by the reader LoadFrame reads it with.
void ReadParams(TImageIO& io, const std::filesystem::path& file, int format) {
  try {
    TIEFileStream stream(file, TIEFileStream::Mode::Read);
    io.ParamsFromStreamFormat(stream, format);
  } catch (const StreamError&) {
    // A stream error ends as fmtUnknown, which GetSizeAndDelay turns into false.
    io.Params().ClearInfo();
    io.Params().FileFormat = fmtUnknown;
  }
}

// Videos have no parameter read: their size and frame duration come with a decoded frame.
bool ProbeVideo(const std::filesystem::path& file, int sourceIndex, bool avi, TSizeAndDelay& out) {
  TWorkView probe;
  if (!LoadFrame(probe, file, sourceIndex)) return false;
  out.Width = probe.Bitmap().Width();
  out.Height = probe.Bitmap().Height();
  out.DelayMs = std::max(0, probe.Params().AviFrameDelay);
  out.FileFormat = avi ? int(fmtAVI) : probe.Params().FileFormat;
  return true;
}

}  // namespace

void ShownSize(const TIOParamsVals& params, int& width, int& height) {
  // Both sides must be positive: a 0 x 200 screen gives way to the image's own size.
  const bool screen = params.FileFormat == fmtGIF && params.GifScreenWidth > 0 && params.GifScreenHeight > 0;
  width = screen ? params.GifScreenWidth : params.ImageWidth;
  height = screen ? params.GifScreenHeight : params.ImageHeight;
}

bool GetSizeAndDelay(TWorkView& view, const std::filesystem::path& file, int sourceIndex, TSizeAndDelay& out) {
  TIOParamsVals& params = view.Params();
  params.ClearInfo();
  const TSourceRoute route = RouteOf(file);
  if (route.Route == TFrameRoute::Video) return ProbeVideo(file, sourceIndex, route.Avi(), out);
  params.SetFrameIndex(sourceIndex);
  ReadParams(view.IO(), file, route.Format);
  if (params.FileFormat == fmtUnknown) return false;
  ShownSize(params, out.Width, out.Height);
  // GIF delays count hundredths of a second, so 7 becomes 70 ms.
  out.DelayMs = route.Format == fmtGIF && params.GifDelay > 0 ? params.GifDelay * 10 : 0;
  out.FileFormat = params.FileFormat;
  return true;
}

}  // namespace vantrel
