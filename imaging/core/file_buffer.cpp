/*
 * Holds a raster's bytes in a temporary file or in a vector and lends out separate copies of byte
 * ranges. Map allocates a buffer, fills it through ReadAt when the mode has bit 0, and records it
 * in regions_; UnMap finds that record by its pointer, stores the bytes through WriteAt when bit 1
 * is set, and drops it. size_ bounds both kinds of store, and file_ decides which one is used.
 */
#include "imaging/core/file_buffer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "imaging/core/stream.h"
#include "imaging/core/temp_file.h"

namespace vantrel {

TIEFileBuffer::TIEFileBuffer() = default;
TIEFileBuffer::~TIEFileBuffer() { DeAllocate(); }

void TIEFileBuffer::AllocateFile(uint64_t size, const std::string& folder) {
  DeAllocate();
  std::string name;
  file_ = CreateTemporaryFile(folder, size, &name);
  file_name_ = name;
  size_ = size;
}

bool TIEFileBuffer::AllocateMemory(uint64_t size) {
  DeAllocate();
  try {
    memory_.assign(size_t(size), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  size_ = size;
  return true;
}

void TIEFileBuffer::DeAllocate() {
  // Writing back needs size_ and the store, so the regions go before either is released.
  UnMapAll();
  file_.reset();  // the name was removed at creation; closing frees the blocks
  memory_.clear();
  memory_.shrink_to_fit();
  file_name_.clear();
  size_ = 0;
}

bool TIEFileBuffer::ReadAt(uint64_t position, uint8_t* out, uint64_t count) const {
  // Subtracting from size_ avoids the wrap that position + count could have: with size_ 100,
  // position 90 and count 20, 20 exceeds the 10 bytes left and the call is refused.
  if (position > size_ || count > size_ - position) return false;
  if (file_) {
    file_->SetPosition(int64_t(position));
    const int64_t got = file_->Read(out, int64_t(count));
    if (got < int64_t(count)) std::memset(out + std::max<int64_t>(got, 0), 0, size_t(int64_t(count) - std::max<int64_t>(got, 0)));
    return got == int64_t(count);
  }
  std::memcpy(out, memory_.data() + position, size_t(count));
  return true;
}

bool TIEFileBuffer::WriteAt(uint64_t position, const uint8_t* in, uint64_t count) {
  if (position > size_ || count > size_ - position) return false;
  if (file_) {
    file_->SetPosition(int64_t(position));
    return file_->Write(in, int64_t(count)) == int64_t(count);
  }
  std::memcpy(memory_.data() + position, in, size_t(count));
  return true;
}

uint8_t* TIEFileBuffer::Map(uint64_t position, uint32_t count, uint8_t accessMode) {
  if (size_ == 0 || count == 0 || position > size_ || count > size_ - position) return nullptr;
  Region r;
  r.position = position;
  r.count = count;
  r.mode = accessMode;
  r.buffer.reset(new (std::nothrow) uint8_t[count]());
  if (!r.buffer) return nullptr;
  if (accessMode & 1) ReadAt(position, r.buffer.get(), count);
  // The array keeps its address when the region moves into regions_ or that vector grows, so the
  // caller's pointer holds until UnMap.
  uint8_t* p = r.buffer.get();
  regions_.push_back(std::move(r));
  return p;
}

bool TIEFileBuffer::UnMap(uint8_t* buffer) {
  if (!buffer) return false;
  // Most recently fetched regions are released first, so search from the back.
  for (size_t i = regions_.size(); i-- > 0;) {
    if (regions_[i].buffer.get() != buffer) continue;
    bool ok = true;
    if (regions_[i].mode & 2) ok = WriteAt(regions_[i].position, buffer, regions_[i].count);
    // The region goes even after a failed write, which lets the loop in UnMapAll end.
    regions_.erase(regions_.begin() + std::ptrdiff_t(i));
    return ok;
  }
  return false;
}

void TIEFileBuffer::UnMapAll() {
  while (!regions_.empty()) UnMap(regions_.back().buffer.get());
}

bool TIEFileBuffer::CopyTo(TIEFileBuffer& target) const {
  if (&target == this || target.size_ != size_) return false;
  constexpr uint64_t kChunk = uint64_t(1) << 20;
  std::unique_ptr<uint8_t[]> chunk(new (std::nothrow) uint8_t[kChunk]);
  if (!chunk) return false;
  for (uint64_t pos = 0; pos < size_; pos += kChunk) {
    const uint64_t n = std::min(kChunk, size_ - pos);
    if (!ReadAt(pos, chunk.get(), n) || !target.WriteAt(pos, chunk.get(), n)) return false;
  }
  return true;
}

}  // namespace vantrel
