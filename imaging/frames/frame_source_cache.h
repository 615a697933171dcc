// The GIF sequences that sequential frame loads keep open between calls.
#pragma once

#include <filesystem>
#include <memory>

namespace vantrel {

class TGifSequence;

// Keeps what sequential loads of one animated GIF have composed so far, so that loading
// frames 0, 1, 2 ... in order costs one decode per frame instead of recomposing from frame 0.
// The pictures and records are exactly those of a plain load. Not thread-safe.
class TFrameSourceCache {
 public:
  explicit TFrameSourceCache(int maxSources = 4);
  ~TFrameSourceCache();
  TFrameSourceCache(const TFrameSourceCache&) = delete;
  TFrameSourceCache& operator=(const TFrameSourceCache&) = delete;
  void Clear();

  // The sequence of that file, most recently used first; opened afresh when the file changed
  // on disk since it was last asked for, and the least recently used one dropped when full.
  TGifSequence& Sequence(const std::filesystem::path& file);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vantrel
