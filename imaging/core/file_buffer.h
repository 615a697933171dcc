// The byte store behind a temporary-file raster: a temporary file (or, when asked, plain
// memory) from which regions are fetched into buffers and written back when released.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vantrel {

class TIEFileStream;

class TIEFileBuffer {
 public:
  TIEFileBuffer();
  ~TIEFileBuffer();
  TIEFileBuffer(const TIEFileBuffer&) = delete;
  TIEFileBuffer& operator=(const TIEFileBuffer&) = delete;

  // Creates a temporary file of `size` bytes in `folder` (empty: the default folder).
  // Throws StreamError "Unable to create <name>" on failure.
  void AllocateFile(uint64_t size, const std::string& folder);
  // Keeps the bytes in memory instead of a file; false when they cannot be had.
  bool AllocateMemory(uint64_t size);
  // Releases every fetched region (writing back those that ask for it) and the file.
  void DeAllocate();

  bool IsAllocated() const { return size_ != 0; }
  bool IsFile() const { return file_ != nullptr; }
  uint64_t Size() const { return size_; }
  const std::string& FileName() const { return file_name_; }

  // A fresh buffer holding `count` bytes at `position`, read from the store when accessMode
  // has bit 0 (zeros otherwise). Null when the region lies outside the store.
  uint8_t* Map(uint64_t position, uint32_t count, uint8_t accessMode);
  // Writes the region back when its access mode has bit 1, then frees it. False when the
  // buffer is unknown or the write failed.
  bool UnMap(uint8_t* buffer);
  void UnMapAll();
  int MappedCount() const { return int(regions_.size()); }

  // Copies the whole store into `target` (same size) in 1 MiB chunks; fetched regions of
  // either side are not looked at.
  bool CopyTo(TIEFileBuffer& target) const;

 private:
  struct Region {
    uint64_t position = 0;
    uint32_t count = 0;
    uint8_t mode = 0;
    std::unique_ptr<uint8_t[]> buffer;
  };
  bool ReadAt(uint64_t position, uint8_t* out, uint64_t count) const;
  bool WriteAt(uint64_t position, const uint8_t* in, uint64_t count);

  std::string file_name_;
  std::unique_ptr<TIEFileStream> file_;
  std::vector<uint8_t> memory_;
  uint64_t size_ = 0;
  std::vector<Region> regions_;
};

}  // namespace vantrel
