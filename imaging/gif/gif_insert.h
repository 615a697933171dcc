// Frame insertion into an existing GIF file, the looping extension, and a streaming writer
// for whole animations that produces the same bytes as a first save followed by insertions.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "imaging/core/bitmap.h"
#include "imaging/core/ioparams.h"
#include "imaging/core/progress.h"
#include "imaging/core/stream.h"

namespace vantrel {

// Copies the GIF at the stream's position into memory with `image` spliced in as frame
// params.FrameIndex, then writes the copy back over the stream (which may shrink). Returns the
// frame count afterwards. The stream is left untouched when it does not hold a GIF (result 0,
// abort flag clear) and whenever the copy could not be completed (result 0, abort flag set).
int InsertGifFrameStream(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params, ProgressRecord& progress);

// The copy InsertGifFrameStream makes, without writing it back. `complete` is true when the
// whole file was copied (only then is `copy` a valid replacement); `isGif` false when the data
// does not start with "GIF".
int BuildGifInsertion(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params, ProgressRecord& progress,
                      std::vector<uint8_t>& copy, bool& complete, bool& isGif);

// Rewrites the file with version 89a, a logical screen at least screenWidth x screenHeight and
// the looping extension (loopCount 0 = for ever) right after the global colour table; an
// existing looping extension there is replaced. Files that are not GIFs are left alone.
// Open and write errors are thrown as StreamError.
void SetGifLoopCount(const std::filesystem::path& file, int loopCount, int screenWidth, int screenHeight);

// The same rewrite on bytes in memory; false (and `out` untouched) when they are not a GIF.
bool SetGifLoopCountBytes(const std::vector<uint8_t>& in, int loopCount, int screenWidth, int screenHeight,
                          std::vector<uint8_t>& out);

// Replaces a file's content atomically: the bytes go to a temporary file in the same folder,
// which is then renamed over the original. Throws StreamError.
void ReplaceFileContents(const std::filesystem::path& file, const std::vector<uint8_t>& bytes);

// Writes an animation frame by frame to a seekable stream, without re-reading what was
// written. The result is byte for byte what TImageIO::SaveGifFile of the first frame followed
// by InsertGifFrame of each further frame at indices 1, 2, 3 ... leaves in the file, given the
// same images and records, including what happens after a frame that could not be inserted
// (later frames are then left out too).
class TGifAnimationWriter {
 public:
  explicit TGifAnimationWriter(TIEStream& out) : out_(out) {}

  // The first frame, as SaveGifFile writes it. False on failure (the abort flag is set).
  bool Begin(TIEBitmap& image, TIOParamsVals& params, ProgressRecord& progress);
  // A further frame, as InsertGifFrame inserts it (growing params' logical screen to fit it).
  // Returns the frame count afterwards, 0 when nothing was inserted.
  int Append(TIEBitmap& image, TIOParamsVals& params, ProgressRecord& progress);
  // Writes what remains and fixes up the header. False when Begin never succeeded or a write failed.
  bool Finish();

  int FrameCount() const { return frames_; }

 private:
  void FlushHead();

  TIEStream& out_;
  std::vector<uint8_t> head_;     // header and global colour table
  std::vector<uint8_t> pending_;  // the first frame, held until a looping extension is known
  std::vector<uint8_t> tail_;     // comment extension and trailer
  int64_t headerPos_ = 0;
  int screenWidth_ = 0, screenHeight_ = 0;
  int frames_ = 0;
  bool started_ = false;   // Begin wrote a frame
  bool headWritten_ = false;
  bool looped_ = false;    // a looping extension and version 89a are due
  bool broken_ = false;    // a frame was not inserted: later ones are not either
  bool finished_ = false;
  bool writeFailed_ = false;
};

}  // namespace vantrel
