/*
 * Picks how a file's frames are read and counts them. The detected content is tried first and the
 * extension second, both through the shared format table, and a file that neither matches to a
 * reader takes the video route. The chosen route carries its entry's counter for CountFramesOf to
 * run.
 */
#include "imaging/core/format_route.h"

#include <algorithm>
#include <exception>

#include "imaging/core/detect.h"
#include "imaging/core/stream.h"

namespace vantrel {

namespace {

const TIEFileFormatInfo* Readable(const TIEFileFormatInfo* entry) { return entry && entry->ReadProc ? entry : nullptr; }

TSourceRoute RouteOfEntry(const TIEFileFormatInfo& entry) {
  return TSourceRoute{entry.Route, entry.FormatCode, entry.CountFrames};
}

TSourceRoute VideoRoute(int format) { return TSourceRoute{TFrameRoute::Video, format, nullptr}; }

}  // namespace

TSourceRoute RouteOf(const std::filesystem::path& file, int detectedCode) {
  if (detectedCode == fmtAVI) return VideoRoute(fmtAVI);
  // A known code without a ReadProc, such as fmtPDF, falls through to the extension.
  if (detectedCode != fmtUnknown)
    if (const TIEFileFormatInfo* entry = Readable(FormatByCode(detectedCode))) return RouteOfEntry(*entry);
  const std::string extension = LowerExtension(file);
  if (extension == ".avi") return VideoRoute(fmtAVI);
  if (const TIEFileFormatInfo* entry = Readable(FormatByExtension(extension))) return RouteOfEntry(*entry);
  return VideoRoute(fmtUnknown);
}

TSourceRoute RouteOf(const std::filesystem::path& file) { return RouteOf(file, DetectFileFormat(file, false)); }

int CountFramesOf(const TSourceRoute& route, const std::filesystem::path& file) {
  // Video routes carry no counter either, so they give 1 without the file being opened.
  if (!route.CountFrames) return 1;
  try {
    TIEFileStream stream(file, TIEFileStream::Mode::Read);
    TIEBufferedReadStream buffered(stream);
    return std::max(0, route.CountFrames(buffered));
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace vantrel
