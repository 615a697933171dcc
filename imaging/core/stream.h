// Byte streams used by every reader and writer: a file stream, a memory stream and a
// buffered read stream over any other stream. Positions are 64-bit; short reads are
// reported by count and never read past the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

namespace vantrel {

enum class SeekOrigin { Begin, Current, End };

// Raised by stream constructors that cannot open a file, and by the checked Read helpers.
class StreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TIEStream {
 public:
  virtual ~TIEStream() = default;

  // Reads up to count bytes; returns how many were read (0 at the end).
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  // Writes count bytes; returns how many were written (fewer only on failure).
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // Moves the position; returns the new one, or -1 when the target is before the start.
  virtual int64_t Seek(int64_t offset, SeekOrigin origin) = 0;
  virtual int64_t Size() = 0;

  int64_t Position() { return Seek(0, SeekOrigin::Current); }
  void SetPosition(int64_t pos) { Seek(pos, SeekOrigin::Begin); }
  int64_t Remaining() {
    int64_t r = Size() - Position();
    return r > 0 ? r : 0;
  }

  // Reads exactly count bytes or returns false (the position is then wherever the short read left it).
  bool ReadExact(void* buffer, int64_t count) { return count <= 0 || Read(buffer, count) == count; }
  // Writes exactly count bytes or throws StreamError.
  void WriteExact(const void* buffer, int64_t count);

  // Checked little/big-endian reads: throw StreamError at the end of the stream.
  uint8_t ReadU8();
  uint16_t ReadU16LE();
  uint32_t ReadU32LE();
  uint16_t ReadU16BE();
  uint32_t ReadU32BE();
  void WriteU8(uint8_t v) { WriteExact(&v, 1); }
  void WriteU16LE(uint16_t v);
  void WriteU32LE(uint32_t v);
};

// A file on disk. Modes: read-only (shared for reading), read-write on an existing file,
// or create (truncate or make new) for reading and writing.
class TIEFileStream : public TIEStream {
 public:
  enum class Mode { Read, ReadWrite, Create };
  TIEFileStream(const std::filesystem::path& path, Mode mode);  // throws StreamError
  // Takes ownership of an open descriptor (used for temporary files).
  explicit TIEFileStream(int fd);
  ~TIEFileStream() override;
  TIEFileStream(const TIEFileStream&) = delete;
  TIEFileStream& operator=(const TIEFileStream&) = delete;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  int64_t Size() override;
  bool SetSize(int64_t size);
  bool Flush();  // fsync
  int Descriptor() const { return fd_; }

 private:
  int fd_ = -1;
  int64_t pos_ = 0;
};

// A growable memory stream, or a read-only view of caller memory.
class TIEMemoryStream : public TIEStream {
 public:
  TIEMemoryStream() = default;
  explicit TIEMemoryStream(std::vector<uint8_t> data) : owned_(std::move(data)) {}
  // Read-only view; the memory must outlive the stream. Writes fail.
  TIEMemoryStream(const void* data, size_t size)
      : view_(static_cast<const uint8_t*>(data)), view_size_(size), is_view_(true) {}

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  int64_t Size() override;

  const uint8_t* Data() const { return is_view_ ? view_ : owned_.data(); }
  std::vector<uint8_t>& Bytes() { return owned_; }  // owned mode only

 private:
  std::vector<uint8_t> owned_;
  const uint8_t* view_ = nullptr;
  size_t view_size_ = 0;
  bool is_view_ = false;
  int64_t pos_ = 0;
};

// Read buffering over another stream (8192 bytes by default). Seeking inside the buffered
// window costs nothing; writes are not supported. The underlying stream is not owned.
class TIEBufferedReadStream : public TIEStream {
 public:
  explicit TIEBufferedReadStream(TIEStream& source, size_t bufferSize = 8192);

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  int64_t Size() override { return size_; }

 private:
  TIEStream& source_;
  std::vector<uint8_t> buffer_;
  int64_t size_ = 0;
  int64_t pos_ = 0;          // logical position
  int64_t buf_start_ = 0;    // stream position of buffer_[0]
  int64_t buf_len_ = 0;      // valid bytes in buffer_
};

}  // namespace vantrel
