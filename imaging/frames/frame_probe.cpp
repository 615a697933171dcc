#include "imaging/frames/frame_probe.h"

#include <algorithm>

#include "imaging/core/detect.h"
#include "imaging/core/format_table.h"
#include "imaging/frames/frame_load.h"

namespace vantrel {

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
  const bool screen = params.FileFormat == fmtGIF && params.GifScreenWidth > 0 && params.GifScreenHeight > 0;
  width = screen ? params.GifScreenWidth : params.ImageWidth;
  height = screen ? params.GifScreenHeight : params.ImageHeight;
}

bool GetSizeAndDelay(TWorkView& view, const std::filesystem::path& file, int sourceIndex, TSizeAndDelay& out) {
  TIOParamsVals& params = view.Params();
  params.ClearInfo();
  const int code = DetectFileFormat(file, false);
  if (code == fmtGIF || code == fmtTIFF || code == fmtICO || code == fmtDCX) params.SetFrameIndex(sourceIndex);
  ReadParams(view.IO(), file, code);
  if (params.FileFormat != fmtUnknown) {
    ShownSize(params, out.Width, out.Height);
    out.DelayMs = code == fmtGIF && params.GifDelay > 0 ? params.GifDelay * 10 : 0;
    out.FileFormat = params.FileFormat;
    return true;
  }
  const bool avi = code == fmtAVI || LowerExtension(file) == ".avi";
  const bool media = !avi && code == fmtUnknown && !HasReaderForExtension(file);
  return (avi || media) && ProbeVideo(file, sourceIndex, avi, out);
}

}  // namespace vantrel
