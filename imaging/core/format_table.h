// The format table: every image format the program knows, with its code, display name,
// extensions and reader/writer entries, in registration order (which is also the order in
// which extension lookups search it).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/core/reader.h"

namespace vantrel {

// Writes the raster to the stream with the record's options; false on failure.
using TWriteProc = bool (*)(TIEStream& stream, TIEBitmap& bitmap, TIOParamsVals& params,
                            ProgressRecord& progress);

// How the frames of a format's files are read; every place that picks a reader, a loader or
// a frame counter for a file asks RouteOf (format_route.h), which reads this column.
enum class TFrameRoute : uint8_t {
  Still,     // one picture from the format's reader
  Metafile,  // one picture drawn at the size asked for (WMF, EMF)
  Gif,       // frames composed one after the other on the logical screen
  Pages,     // pages or images read one at a time by index (TIFF, ICO, DCX, DICOM)
  Video,     // frames through the video decoder (AVI, and files no reader claims)
};

// Counts a stream's frames, pages or images (0 when it is not of that format).
using TFrameCounter = int (*)(TIEStream& stream);

struct TIEFileFormatInfo {
  int32_t FormatCode = fmtUnknown;
  std::string DisplayName;
  std::string Extensions;  // upper case, no dots, ";"-separated; may be empty
  bool BuiltIn = false;
  uint16_t DialogPages = 0;
  TReadProc ReadProc = nullptr;
  TWriteProc WriteProc = nullptr;
  TFrameRoute Route = TFrameRoute::Still;
  TFrameCounter CountFrames = nullptr;  // none: a file holds one picture
};

// Process-wide table, built on first use. Registration is meant for start-up and shutdown;
// lookups may run on any thread. A returned entry stays valid until its code is unregistered.
class TIEFileFormatTable {
 public:
  TIEFileFormatTable();

  // The entries in registration order.
  std::vector<const TIEFileFormatInfo*> Entries() const;
  const TIEFileFormatInfo* ByCode(int code) const;
  const TIEFileFormatInfo* ByExtension(std::string_view extension) const;

  void Register(std::unique_ptr<TIEFileFormatInfo> entry);
  void Unregister(int code);

 private:
  mutable std::shared_mutex lock_;
  std::vector<std::unique_ptr<TIEFileFormatInfo>> entries_;
};

TIEFileFormatTable& FileFormatTable();

// Lookups. The extension may carry one leading dot; comparison ignores case.
const TIEFileFormatInfo* FormatByExtension(std::string_view extension);
const TIEFileFormatInfo* FormatByCode(int code);
// The entry's extensions split at ";" (an unknown code gives 0 and the empty string).
int FormatExtensionCount(int code);
std::string FormatExtension(int code, int index);
// The file's extension maps to an entry that can be read.
bool HasReaderForExtension(const std::filesystem::path& fileName);

// Appends an entry; removes (and frees) the first entry with the code.
void RegisterFileFormat(std::unique_ptr<TIEFileFormatInfo> entry);
void UnregisterFileFormat(int code);

// The lower-cased extension of a file name with its dot (".jpg"), or "" when it has none.
std::string LowerExtension(const std::filesystem::path& fileName);

}  // namespace vantrel
