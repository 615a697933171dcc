// GIF reading: one raw frame (ReadGifFrame), frame counting, and the block scan both are
// built on. Composition of animation frames lives in gif_compose.h; the load protocol's
// entry point ReadGifStream (readers.h) composes frame FrameIndex on the logical screen.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/reader.h"

namespace vantrel {

// What the block scan learns about one image descriptor.
struct TGifFrameInfo {
  int left = 0, top = 0, width = 0, height = 0;
  bool interlaced = false;
  bool hasLocalTable = false;
  int localTableBits = 0;       // 1..8 when hasLocalTable
  int64_t localTablePos = 0;
  // Graphic Control Extension met since the previous image (all 0 without one).
  uint8_t controlPacked = 0;
  uint16_t delay = 0;
  uint8_t transparentIndex = 0;
  int64_t dataPos = 0;          // the code-size byte
  int64_t dataBytes = 0;        // coded bytes present in the sub-blocks
  int64_t dataEnd = 0;          // after the terminator, or the end of the stream
  bool truncated = false;       // descriptor, table or sub-blocks run past the end
  int commentsBefore = 0;       // comment lines met before this descriptor
};

struct TGifFileInfo {
  std::string version;          // the 6 header bytes
  int screenWidth = 0, screenHeight = 0;
  uint8_t screenPacked = 0;
  uint8_t backgroundIndex = 0;
  uint8_t aspect = 0;
  bool hasGlobalTable = false;
  int globalTableBits = 0;      // 1..8 when hasGlobalTable
  std::vector<TBGR> globalTable;  // 2^globalTableBits entries, black where the file ends early
  bool endsAfterHeader = false;   // nothing follows the header and global table
  int frameCount = 0;             // image descriptors met before the trailer
  std::vector<TGifFrameInfo> frames;  // the first `keepFrames` of them
  std::vector<std::string> comments;  // one line per non-empty comment sub-block
  int64_t streamSize = 0;
};

// Walks the blocks from the stream's current position without decoding. Keeps the details
// of the first keepFrames frames and counts the rest. Stops at the trailer, the end of the
// stream, or when progress (if given) is aborted. False when the data is not a GIF.
bool ScanGif(TIEStream& stream, TGifFileInfo& info, int keepFrames, ProgressRecord* progress = nullptr);

// Reads frame params.FrameIndex as its own sub-image (not placed on the logical screen).
// frameCount receives the number of frames; GIF fields, Palette, SampleBits and the comments
// go into params. With a transparent colour in use (and ignoreTransparency off) *mask gets
// an ie8g mask (0 = transparent), or is cleared when no pixel is transparent. paramsOnly fills
// the record and leaves image alone. Failures set progress's abort flag.
void ReadGifFrame(TIEStream& stream, TIEBitmap& image, int& frameCount, bool ignoreTransparency,
                  std::unique_ptr<TIEMask>* mask, bool paramsOnly, ProgressRecord& progress, TIOParamsVals& params);

// Decodes frame `index` of a scanned file (index < info.frames.size()) and fills the record's
// frame fields, as ReadGifFrame does for its selected frame. False on failure (abort set).
bool ReadScannedGifFrame(TIEStream& stream, const TGifFileInfo& info, int index, TIEBitmap& image,
                         bool ignoreTransparency, std::unique_ptr<TIEMask>* mask, bool paramsOnly,
                         ProgressRecord& progress, TIOParamsVals& params);

// Header fields of the record (version, screen, aspect, background, resolution, channels).
void SetGifHeaderFields(const TGifFileInfo& info, TIOParamsVals& params);

// The frames of a GIF file; 0 for anything that is not a readable GIF.
int GifFrameCountOfFile(const std::filesystem::path& file);

// Limits that keep a hostile file from demanding absurd memory.
// A frame larger than this many pixels per byte of its coded data (plus kGifFreeFramePixels)
// cannot be what the data decodes to: while codes are w bits wide the table holds fewer than
// 2^w strings, none longer than 2^w pixels, so a code yields at most 4096 / 12 pixels per bit.
inline constexpr int64_t kGifMaxPixelsPerDataByte = 2731;
inline constexpr int64_t kGifFreeFramePixels = int64_t(1) << 20;
// The logical screen is honoured up to this area; a larger one is taken from the frames.
inline constexpr int64_t kGifMaxScreenPixels = int64_t(1) << 25;

// True when a frame of this size may be allocated for the coded data the stream holds.
bool GifFramePlausible(const TGifFrameInfo& frame);

}  // namespace vantrel
