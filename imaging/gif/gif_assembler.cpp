/*
 * Cuts the first frame's file into head, image data and tail, so that a loop extension can still
 * go between head and image. Begin comes first, then any Append and GrowScreen calls, then Finish,
 * which writes the tail and patches the header in place.
 */
#include "imaging/gif/gif_assembler.h"

#include "imaging/gif/gif_common.h"
#include "imaging/gif/gif_layout.h"

namespace vantrel {

void TGifAssembler::Begin(std::vector<uint8_t> file, const std::vector<std::string>& comments) {
  const size_t headLen = GifHeadSize(file.data());
  // The tail's length is worked out from comments, so they must be the ones the file was written
  // with; the extra byte is the trailer.
  const size_t tailLen = GifCommentExtensionBytes(comments).size() + 1;
  head_.assign(file.begin(), file.begin() + ptrdiff_t(headLen));
  pending_.assign(file.begin() + ptrdiff_t(headLen), file.end() - ptrdiff_t(tailLen));
  tail_.assign(file.end() - ptrdiff_t(tailLen), file.end());
  headerPos_ = out_.Position();
  screenWidth_ = GetU16LE(&head_[6]);
  screenHeight_ = GetU16LE(&head_[8]);
  frames_ = 1;
}

void TGifAssembler::Put(const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return;
  // A short write is remembered and reported by Finish; writing goes on meanwhile.
  if (out_.Write(bytes.data(), int64_t(bytes.size())) != int64_t(bytes.size())) writeFailed_ = true;
}

void TGifAssembler::FlushHead() {
  if (headWritten_) return;
  if (looped_) {
    SetGifLoopingHeader(head_.data(), uint16_t(screenWidth_), uint16_t(screenHeight_));
    // The screen is written with its final size at the end.
    Put(head_);
    Put(GifLoopExtensionBytes(0));
  } else {
    Put(head_);
  }
  Put(pending_);
  pending_.clear();
  headWritten_ = true;
}

void TGifAssembler::Append(const std::vector<uint8_t>& frame) {
  // Set before FlushHead, which writes the head once and decides there about the loop extension.
  looped_ = true;
  FlushHead();
  Put(frame);
  ++frames_;
}

void TGifAssembler::GrowScreen(int width, int height) {
  looped_ = true;
  screenWidth_ = GifScreenSide(width, screenWidth_);
  screenHeight_ = GifScreenSide(height, screenHeight_);
}

bool TGifAssembler::Finish() {
  if (frames_ == 0) return false;
  FlushHead();
  Put(tail_);
  if (looped_) {
    const int64_t end = out_.Position();
    uint8_t header[kGifHeaderSize];
    std::copy(head_.begin(), head_.begin() + kGifHeaderSize, header);
    SetGifLoopingHeader(header, uint16_t(screenWidth_), uint16_t(screenHeight_));
    // Skips the 3 signature bytes and rewrites the next 7: version (3), width (2) and height (2).
    out_.SetPosition(headerPos_ + 3);
    if (out_.Write(header + 3, 7) != 7) writeFailed_ = true;
    // Leaves the stream after the trailer, not inside the header.
    out_.SetPosition(end);
  }
  return !writeFailed_;
}

}  // namespace vantrel
