/*
 * Keeps GIF sequences open in a list whose order records use: Sequence moves a match to the front
 * and drops entries from the back to make room. Each entry carries its file's stamp, compared when
 * that file is asked for again. A returned reference dies with its entry, which a later Sequence
 * call or Clear may erase.
 */
#include "imaging/frames/frame_source_cache.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <list>

#include "imaging/frames/gif_sequence.h"

namespace vantrel {

namespace {

// What tells that a file changed on disk: its size and modification time.
struct FileStamp {
  int64_t size = -1;
  int64_t mtimeNs = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

FileStamp StampOf(const std::filesystem::path& file) {
  struct stat st{};
  // Size -1 marks a failed stat, so it matches no stamp of an existing file.
  if (::stat(file.c_str(), &st) != 0) return {};
  return FileStamp{int64_t(st.st_size), int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

}  // namespace

struct TFrameSourceCache::Impl {
  struct Entry {
    std::unique_ptr<TGifSequence> sequence;
    FileStamp stamp;
  };
  int maxSources = 4;
  std::list<Entry> entries;  // newest first
};

TFrameSourceCache::TFrameSourceCache(int maxSources) : impl_(std::make_unique<Impl>()) {
  // With 0 the eviction loop in Sequence would pop an empty list.
  impl_->maxSources = std::max(1, maxSources);
}

TFrameSourceCache::~TFrameSourceCache() = default;

void TFrameSourceCache::Clear() { impl_->entries.clear(); }

TGifSequence& TFrameSourceCache::Sequence(const std::filesystem::path& file) {
  auto& entries = impl_->entries;
  const FileStamp stamp = StampOf(file);
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (it->sequence->File() != file) continue;
    if (it->stamp != stamp) {
      entries.erase(it);  // the file changed since it was opened: start again
      break;
    }
    // Relinks the node without moving the entry, so earlier references to the sequence stay valid.
    entries.splice(entries.begin(), entries, it);
    return *entries.front().sequence;
  }
  while (int(entries.size()) >= impl_->maxSources) entries.pop_back();
  entries.push_front(Impl::Entry{std::make_unique<TGifSequence>(file), stamp});
  return *entries.front().sequence;
}

}  // namespace vantrel
