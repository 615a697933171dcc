// Runs a decode in a forked child process, so that a codec library that may read or write out
// of bounds, assert, or loop on hostile input cannot take the program with it. The child writes
// into a shared anonymous mapping made before the fork; the parent waits for it with a deadline.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace vantrel {

// Anonymous memory shared with children forked after it is made.
class SharedRegion {
 public:
  explicit SharedRegion(size_t bytes);
  ~SharedRegion();
  SharedRegion(const SharedRegion&) = delete;
  SharedRegion& operator=(const SharedRegion&) = delete;
  bool Valid() const { return data_ != nullptr; }
  uint8_t* Data() const { return data_; }
  size_t Size() const { return size_; }

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

// Runs work in a child process whose stdout and stderr go to /dev/null. True only when work
// returned true and the child exited normally within timeoutMs. The child is killed when the
// deadline passes or cancelled() turns true; a crash in the child is a false result.
bool RunInChild(const std::function<bool()>& work, int64_t timeoutMs, const std::function<bool()>& cancelled);

}  // namespace vantrel
