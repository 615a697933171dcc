/*
 * Implements the shared integer helpers and the three concrete streams. The helpers rest only on
 * the virtual Read and Write, so they work over any stream, and they turn a short count into a
 * StreamError. Each concrete stream keeps its own position, which Seek merely sets, even past the
 * end, where Read returns 0. The buffered stream moves its source only when a Read needs bytes
 * outside its window.
 */
#include "imaging/core/stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vantrel {

// A short write throws, but the bytes that did go out stay written and the position stays after
// them.
void TIEStream::WriteExact(const void* buffer, int64_t count) {
  if (count > 0 && Write(buffer, count) != count) throw StreamError("write failed");
}

uint8_t TIEStream::ReadU8() {
  uint8_t v;
  if (Read(&v, 1) != 1) throw StreamError("unexpected end of stream");
  return v;
}

uint16_t TIEStream::ReadU16LE() {
  uint8_t b[2];
  if (Read(b, 2) != 2) throw StreamError("unexpected end of stream");
  // Shifting the bytes together gives the same value on any host: 34 12 becomes 0x1234.
  return uint16_t(b[0] | (b[1] << 8));
}

uint32_t TIEStream::ReadU32LE() {
  uint8_t b[4];
  if (Read(b, 4) != 4) throw StreamError("unexpected end of stream");
  // The casts come before the shifts because a plain uint8_t promotes to signed int, which a top
  // byte of 0x80 or more would overflow.
  return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

uint16_t TIEStream::ReadU16BE() {
  uint8_t b[2];
  if (Read(b, 2) != 2) throw StreamError("unexpected end of stream");
  return uint16_t((b[0] << 8) | b[1]);
}

uint32_t TIEStream::ReadU32BE() {
  uint8_t b[4];
  if (Read(b, 4) != 4) throw StreamError("unexpected end of stream");
  return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
}

void TIEStream::WriteU16LE(uint16_t v) {
  uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
  WriteExact(b, 2);
}

void TIEStream::WriteU32LE(uint32_t v) {
  uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  WriteExact(b, 4);
}

// ---- file stream ----

TIEFileStream::TIEFileStream(const std::filesystem::path& path, Mode mode) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case Mode::Read: flags |= O_RDONLY; break;
    case Mode::ReadWrite: flags |= O_RDWR; break;
    case Mode::Create: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
  }
  fd_ = ::open(path.c_str(), flags, 0644);
  if (fd_ < 0) throw StreamError("cannot open " + path.string() + ": " + std::strerror(errno));
  struct stat st {};
  // Opening a directory read-only succeeds, so it has to be caught here. The destructor does not
  // run when a constructor throws, hence the close by hand.
  if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    throw StreamError("cannot open " + path.string() + ": is a directory");
  }
}

TIEFileStream::TIEFileStream(int fd) : fd_(fd) {}

TIEFileStream::~TIEFileStream() {
  if (fd_ >= 0) ::close(fd_);
}

int64_t TIEFileStream::Read(void* buffer, int64_t count) {
  if (count <= 0) return 0;
  int64_t done = 0;
  auto* out = static_cast<uint8_t*>(buffer);
  while (done < count) {
    // pread takes the offset explicitly, so the descriptor's own file offset is neither used nor
    // moved. It may return less than asked, hence the loop; end of file and an error both end it
    // with the bytes read so far.
    ssize_t n = ::pread(fd_, out + done, size_t(count - done), pos_ + done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  pos_ += done;
  return done;
}

int64_t TIEFileStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  int64_t done = 0;
  const auto* in = static_cast<const uint8_t*>(buffer);
  while (done < count) {
    ssize_t n = ::pwrite(fd_, in + done, size_t(count - done), pos_ + done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  pos_ += done;
  return done;
}

int64_t TIEFileStream::Seek(int64_t offset, SeekOrigin origin) {
  int64_t base = origin == SeekOrigin::Begin ? 0 : origin == SeekOrigin::Current ? pos_ : Size();
  int64_t target = base + offset;
  // A rejected target leaves the position unchanged.
  if (target < 0) return -1;
  pos_ = target;
  return pos_;
}

int64_t TIEFileStream::Size() {
  struct stat st {};
  return ::fstat(fd_, &st) == 0 ? int64_t(st.st_size) : 0;
}

bool TIEFileStream::SetSize(int64_t size) { return ::ftruncate(fd_, size) == 0; }

bool TIEFileStream::Flush() { return ::fsync(fd_) == 0; }

// ---- memory stream ----

int64_t TIEMemoryStream::Size() { return is_view_ ? int64_t(view_size_) : int64_t(owned_.size()); }

int64_t TIEMemoryStream::Read(void* buffer, int64_t count) {
  int64_t avail = Size() - pos_;
  if (count <= 0 || avail <= 0) return 0;
  int64_t n = std::min(count, avail);
  std::memcpy(buffer, Data() + pos_, size_t(n));
  pos_ += n;
  return n;
}

int64_t TIEMemoryStream::Write(const void* buffer, int64_t count) {
  if (is_view_ || count <= 0) return 0;
  // Writing past the end fills the gap with zeros: with 4 bytes held and the position at 10,
  // writing 2 resizes to 12 and bytes 4 to 9 are zero.
  size_t end = size_t(pos_ + count);
  if (end > owned_.size()) owned_.resize(end);
  std::memcpy(owned_.data() + pos_, buffer, size_t(count));
  pos_ += count;
  return count;
}

int64_t TIEMemoryStream::Seek(int64_t offset, SeekOrigin origin) {
  int64_t base = origin == SeekOrigin::Begin ? 0 : origin == SeekOrigin::Current ? pos_ : Size();
  int64_t target = base + offset;
  if (target < 0) return -1;
  pos_ = target;
  return pos_;
}

// ---- buffered read stream ----

TIEBufferedReadStream::TIEBufferedReadStream(TIEStream& source, size_t bufferSize)
    : source_(source), buffer_(std::max<size_t>(bufferSize, 16)) {
  // The size is taken once, so later growth of the source is not seen.
  size_ = source_.Size();
  pos_ = source_.Position();
  buf_start_ = pos_;
}

int64_t TIEBufferedReadStream::Read(void* buffer, int64_t count) {
  if (count <= 0) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  // With the default buffer at position 0, reading 100 bytes fills the window; a following read of
  // 10000 copies the remaining 8092, then refills for the last 1908.
  while (done < count && pos_ < size_) {
    if (pos_ >= buf_start_ && pos_ < buf_start_ + buf_len_) {
      int64_t off = pos_ - buf_start_;
      int64_t n = std::min(count - done, buf_len_ - off);
      std::memcpy(out + done, buffer_.data() + off, size_t(n));
      done += n;
      pos_ += n;
      continue;
    }
    int64_t want = count - done;
    if (want >= int64_t(buffer_.size())) {
      // Large reads bypass the buffer.
      source_.SetPosition(pos_);
      int64_t n = source_.Read(out + done, want);
      if (n <= 0) break;
      done += n;
      pos_ += n;
      continue;
    }
    // The source usually stands at the end of the last fill, not at the logical position, so it is
    // repositioned first.
    source_.SetPosition(pos_);
    buf_start_ = pos_;
    buf_len_ = std::max<int64_t>(0, source_.Read(buffer_.data(), int64_t(buffer_.size())));
    // Without this stop, a source that ends before size_ would loop forever.
    if (buf_len_ == 0) break;
  }
  return done;
}

int64_t TIEBufferedReadStream::Seek(int64_t offset, SeekOrigin origin) {
  int64_t base = origin == SeekOrigin::Begin ? 0 : origin == SeekOrigin::Current ? pos_ : size_;
  int64_t target = base + offset;
  if (target < 0) return -1;
  pos_ = target;
  return pos_;
}

}  // namespace vantrel
