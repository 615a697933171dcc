// Content detection, file detection with the extension check, and frame counting.
#pragma once

#include <filesystem>

#include "imaging/core/stream.h"
#include "imaging/core/types.h"

namespace vantrel {

// Detects the format from the bytes at the stream's current position, which is restored.
// Any error while reading gives fmtUnknown.
int DetectStreamFormat(TIEStream& stream);

// Detects a file's format by content. With checkExtension, the content result stands only
// when the extension agrees with it (icons and cursors take the extension's code).
int DetectFileFormat(const std::filesystem::path& fileName, bool checkExtension);

// Number of frames, pages or images of a file, on its route (format_route.h); a video's by the
// media decoder.
int FileFrameCount(const std::filesystem::path& fileName);

// The individual structural tests, from the stream's current position (restored).
namespace detect {
bool IsTiff(TIEStream& stream);
bool IsCameraRawTiff(TIEStream& stream);
bool IsHdPhoto(TIEStream& stream);
bool IsIconDirectory(TIEStream& stream, int resourceType);
bool IsTga(TIEStream& stream);
bool IsPnm(TIEStream& stream);
bool IsDcx(TIEStream& stream);
bool IsWmf(TIEStream& stream);
bool IsPsd(TIEStream& stream);
}  // namespace detect

}  // namespace vantrel
