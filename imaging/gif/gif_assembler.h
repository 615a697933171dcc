// Lays coded frames out as one animated GIF on a stream, without reading back what was
// written: byte for byte what a first save of the first frame followed by frame insertions
// leaves in a file. The first frame is held until it is known whether a looping extension
// must precede it; the header's version and screen are fixed up at the end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/core/stream.h"

namespace vantrel {

class TGifAssembler {
 public:
  // Writes from the stream's current position on; the stream must allow seeking back there.
  explicit TGifAssembler(TIEStream& out) : out_(out) {}

  // The first frame: a complete one-frame file as the writer leaves it, written with
  // `comments` (its Comment Extension and trailer end the file).
  void Begin(std::vector<uint8_t> file, const std::vector<std::string>& comments);
  // A further frame, as GifFrameDataBytes codes it; the file loops from then on.
  void Append(const std::vector<uint8_t>& frame);
  // Grows the logical screen to at least width x height (within the format); the file loops
  // from then on, as an insertion's loop pass leaves it even when no frame was added.
  void GrowScreen(int width, int height);
  // Writes what remains and fixes up the header. False when Begin never came or a write fell short.
  bool Finish();

  int Frames() const { return frames_; }

 private:
  void Put(const std::vector<uint8_t>& bytes);
  void FlushHead();

  TIEStream& out_;
  std::vector<uint8_t> head_;     // header and global colour table
  std::vector<uint8_t> pending_;  // the first frame, held until a looping extension is known
  std::vector<uint8_t> tail_;     // comment extension and trailer
  int64_t headerPos_ = 0;
  int screenWidth_ = 0, screenHeight_ = 0;
  int frames_ = 0;
  bool headWritten_ = false;
  bool looped_ = false;  // a looping extension and version 89a are due
  bool writeFailed_ = false;
};

}  // namespace vantrel
