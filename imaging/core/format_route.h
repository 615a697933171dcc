// Which way a file's frames are read: the one decision behind the frame list's expansion, the
// frame loader, the size probe, the thumbnails and every frame counter.
#pragma once

#include <filesystem>

#include "imaging/core/format_table.h"
#include "imaging/core/types.h"

namespace vantrel {

struct TSourceRoute {
  TFrameRoute Route = TFrameRoute::Video;
  // The format the file is read as: a table entry with a reader, fmtAVI, or fmtUnknown for a
  // video only the media decoder may open.
  int Format = fmtUnknown;
  TFrameCounter CountFrames = nullptr;

  bool Avi() const { return Format == fmtAVI; }
};

// The content decides: the format DetectFileFormat(file, false) gives (`detectedCode`) when the
// table has a reader for it. Only when the content names no such format does the extension
// decide; a name no reader claims makes the file a video (AVI when it ends in ".avi").
TSourceRoute RouteOf(const std::filesystem::path& file, int detectedCode);
TSourceRoute RouteOf(const std::filesystem::path& file);

// Frames, pages or images of a file on a reader route by its format's counter: 1 for a format
// without one, 0 when the counter cannot read the file. Videos are counted by their decoder.
int CountFramesOf(const TSourceRoute& route, const std::filesystem::path& file);

}  // namespace vantrel
