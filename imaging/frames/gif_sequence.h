// Sequential access to the composed frames of one GIF file. Loading frame k after frame k - 1
// continues the composition instead of starting again from frame 0; the picture and the record
// are exactly those the GIF loader gives for frame k.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "imaging/core/bitmap.h"
#include "imaging/core/ioparams.h"
#include "imaging/core/stream.h"
#include "imaging/gif/gif_compose.h"
#include "imaging/gif/gif_reader.h"

namespace vantrel {

class TImageIO;

class TGifSequence {
 public:
  explicit TGifSequence(std::filesystem::path file);
  ~TGifSequence();
  TGifSequence(const TGifSequence&) = delete;
  TGifSequence& operator=(const TGifSequence&) = delete;

  const std::filesystem::path& File() const { return file_; }

  // Opens and scans the file (once). False when it is not a readable GIF.
  bool Open();
  // The composed canvas starts from the record's background colour, which a file without a
  // global colour table does not set itself: loads of such a file depend on the record it is
  // loaded into. Valid after Open().
  bool NeedsRecordBackground() const;
  int FrameCount() const { return info_.frameCount; }
  // The file sets the record's background colour itself (it has a global colour table).
  bool HasGlobalTable() const { return readable_ && info_.hasGlobalTable; }

  // Loads frame `index` into io's raster and record as TImageIO::LoadGifFile does (the load
  // protocol included: ClearInfo first, mask to alpha plane, FileFormat, LastFileName).
  // False when the load failed (io's Aborting is then set).
  bool Load(TImageIO& io, int index);

 private:
  bool EnsureScanned(int keepFrames);
  void ResetComposition();
  void CopyFrameFields(const TIOParamsVals& from, TIOParamsVals& to) const;

  std::filesystem::path file_;
  std::unique_ptr<TIEFileStream> stream_;
  std::unique_ptr<TIEBufferedReadStream> buffered_;
  TGifFileInfo info_;
  bool opened_ = false;
  bool readable_ = false;
  TLoadOutcome openFailure_ = TLoadOutcome::Done;  // why Open found the file unreadable

  std::unique_ptr<TGifComposer> composer_;
  TIOParamsVals frameRecord_;  // the fields the last composed frame set
  int composed_ = -1;          // last frame drawn on the canvas
  TPixelFormatId lastFormat_ = ie24RGB;
  TBGR background_{};          // background the canvas was started with
  int failedAt_ = -1;          // frame whose reading failed: it and every later one fail
  TLoadOutcome failedWhy_ = TLoadOutcome::Done;  // and the reason it failed, given again
  std::string failedDetail_;
};

}  // namespace vantrel
