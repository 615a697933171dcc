// The inside of TFrameSourceCache: the most recently used GIF sequences, newest first.
#pragma once

#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>

#include "imaging/frames/frame_prep.h"
#include "imaging/frames/gif_sequence.h"

namespace vantrel {

struct TFrameSourceCache::Impl {
  struct Entry {
    std::unique_ptr<TGifSequence> sequence;
    int64_t size = -1;
    int64_t mtimeNs = 0;
  };
  int maxSources = 4;
  std::list<Entry> entries;

  // The sequence of that file, opened again when the file changed on disk.
  TGifSequence& Get(const std::filesystem::path& file);
};

}  // namespace vantrel
