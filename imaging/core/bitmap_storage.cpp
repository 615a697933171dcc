// TIEBitmap storage: allocation by kind (single memory block, segments, temporary file,
// platform bitmap), release, hand-over, wrapping and row addressing.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "imaging/core/bitmap.h"
#include "imaging/core/bitmap_internal.h"
#include "imaging/core/temp_file.h"

namespace vantrel {

namespace detail {
uint64_t g_memory_request_limit = 0;
}  // namespace detail

namespace {

constexpr uint64_t kOneMiB = uint64_t(1) << 20;
// Beyond the first split into four, segments are not made smaller than this.
constexpr uint64_t kMinSegmentBytes = 10 * kOneMiB;

uint8_t* RequestMemory(uint64_t bytes, bool zeroFilled) {
  const uint64_t limit = detail::g_memory_request_limit;
  if (bytes == 0 || (limit != 0 && bytes > limit) || bytes > uint64_t(SIZE_MAX)) return nullptr;
  void* p = zeroFilled ? std::calloc(1, size_t(bytes)) : std::malloc(size_t(bytes));
  return static_cast<uint8_t*>(p);
}

}  // namespace

// Can run more than once, as the destructor calls it too: pointers are nulled and free accepts
// null. base is not freed because it points into raw or into the caller's memory.
void TIEBitmap::Storage::FreeMemory() {
  std::free(raw);
  raw = nullptr;
  base = nullptr;
  for (uint8_t* s : segments) std::free(s);
  segments.clear();
  rows_per_segment = 0;
}

bool TIEBitmap::IsSegmented() const { return !storage_->segments.empty(); }

// ---- release ----

void TIEBitmap::FlushCurrentRow() const {
  // Const readers can call this because it changes the storage behind the pointer. Whoever still
  // holds the last RowPointer result of a temporary file loses it here.
  Storage& s = *storage_;
  if (s.current_row) {
    s.file.UnMap(s.current_row);
    s.current_row = nullptr;
  }
}

void TIEBitmap::ReleaseStorage() {
  // The mapped row belongs to the file, so it is given back before the file goes.
  FlushCurrentRow();
  Storage& s = *storage_;
  s.file.DeAllocate();
  if (external_memory_) {
    s.raw = nullptr;  // caller memory: only forgotten
    s.base = nullptr;
  }
  s.FreeMemory();
  s.owned_bitmap.reset();
  // A bitmap supplied from outside is only forgotten; one this raster created was destroyed with
  // owned_bitmap just above.
  platform_bitmap_ = nullptr;
  external_memory_ = false;
  external_bitmap_ = false;
  reversed_rows_ = false;
}

// The location, threshold, alignment and access mode survive, so the next Reallocate works with
// the same preferences.
void TIEBitmap::ReleasePixels(bool dropAlpha) {
  ReleaseStorage();
  palette_.clear();
  width_ = height_ = 0;
  row_bytes_ = 0;
  SetFormatFields(ieNoFormat);
  all_opaque_ = false;
  needs_allocation_ = true;
  if (dropAlpha) alpha_.reset();
}

// ---- allocation ----

bool TIEBitmap::Reallocate(int width, int height, TPixelFormatId format) {
  // The platform bitmap may have been resized from outside, so the cached size is refreshed before
  // it is compared.
  if (platform_bitmap_) SyncPlatform();
  // An unchanged request keeps the pixels and the plane; callers must not expect a cleared raster.
  if (!needs_allocation_ && width == width_ && height == height_ && format == format_ && HasPixels())
    return true;

  // A view's own bitmap stays wrapped: the view sees the new picture in it.
  TPlatformBitmap* keptBitmap =
      (platform_bitmap_ && external_bitmap_ && location_ == ieTBitmap) ? platform_bitmap_ : nullptr;
  ReleasePixels(true);
  // Every failure ends in an empty raster. A view stays tied to its bitmap, which is emptied as
  // well so that both agree.
  auto fail = [&] {
    ReleasePixels(true);
    if (keptBitmap) {
      keptBitmap->Clear();
      platform_bitmap_ = keptBitmap;
      external_bitmap_ = true;
    }
    return false;
  };

  if (width < 1 || height < 1 || format == ieNoFormat || int(format) >= kPixelFormatCount) return fail();
  SetFormatFields(format);
  const int64_t rb = ComputeRowBytes(width, bits_per_pixel_, row_alignment_bits_);
  if (rb <= 0 || rb > INT_MAX) return fail();
  // Both factors are below 2^31, so the product cannot wrap in 64 bits.
  const uint64_t size = uint64_t(rb) * uint64_t(height);
  if (size > kMaxRasterBytes) return fail();

  width_ = width;
  height_ = height;
  row_bytes_ = int(rb);
  // 256 entries give every possible index byte a colour.
  if (format == ie8p) palette_.assign(256, TBGR{});
  // ReleasePixels dropped the pointer; it has to be back before AllocateStorage, since
  // AllocatePlatform creates a new bitmap when it finds none.
  if (keptBitmap) {
    platform_bitmap_ = keptBitmap;
    external_bitmap_ = true;
  }
  if (!AllocateStorage(size)) return fail();
  needs_allocation_ = false;
  all_opaque_ = false;
  return true;
}

bool TIEBitmap::AllocateStorage(uint64_t size) {
  // location_ is a preference on entry and names the kind really used on success. Smaller rasters
  // than the threshold go to memory and larger ones to a file. A failed file falls back to memory,
  // and failed memory falls back to a file if the settings allow it.
  TStorageLocation kind = location_;
  if (kind == ieTBitmap) return AllocatePlatform(size);
  platform_bitmap_ = nullptr;
  external_bitmap_ = false;
  // Exactly the threshold keeps the preferred kind.
  if (kind == ieTempFile && size < temp_file_threshold_) kind = ieInMemory;
  if (kind == ieInMemory && size > temp_file_threshold_) kind = ieTempFile;
  if (kind == ieTempFile && AllocateTempFile(size)) return true;
  if (AllocateInMemory(size)) return true;
  return BitmapSettings().AllowTempFileFallback && AllocateTempFile(size);
}

bool TIEBitmap::AllocateTempFile(uint64_t size) {
  try {
    storage_->file.AllocateFile(size, BitmapSettings().TempFolder);
  } catch (const StreamError&) {
    return false;  // "Unable to create ..." is a failed allocation here
  }
  location_ = ieTempFile;
  return true;
}

bool TIEBitmap::AllocateInMemory(uint64_t size) {
  Storage& s = *storage_;
  // The extra bytes leave room to move the start up to a multiple of 64, which takes at most 63.
  const uint64_t request = size + 128;
  // Kind 1 asks for zeroed memory at every size, kind 2 from 1 MiB upwards. A smaller kind 2
  // request that fails is tried once more as zeroed memory.
  const bool zeroFilled = allocator_kind_ == 1 || (allocator_kind_ == 2 && request >= kOneMiB);
  uint8_t* raw = RequestMemory(request, zeroFilled);
  if (!raw && allocator_kind_ == 2 && !zeroFilled) raw = RequestMemory(request, true);
  if (raw) {
    s.raw = raw;
    // A block at 0x1010 gets its rows from 0x1040.
    s.base = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(raw) + 63) & ~uintptr_t(63));
    location_ = ieInMemory;
    return true;
  }
  if (!BitmapSettings().AllowSegmentedMemory) return false;
  // Tries 4, 8, 16 and more segments, so each round asks for smaller blocks. Pictures of four rows
  // or fewer are never split.
  for (int64_t n = 4; n < height_; n *= 2) {
    // Both divisions round up: 10 rows with n = 4 make 3 rows per segment and 4 segments. The last
    // one is allocated at full size although it holds a single row.
    const int64_t rowsPerSegment = (height_ + n - 1) / n;
    const uint64_t segmentBytes = uint64_t(rowsPerSegment) * uint64_t(row_bytes_);
    if (n > 4 && segmentBytes < kMinSegmentBytes) break;
    const int64_t count = (height_ + rowsPerSegment - 1) / rowsPerSegment;
    std::vector<uint8_t*> segments;
    for (int64_t i = 0; i < count; ++i) {
      uint8_t* p = RequestMemory(segmentBytes, true);
      if (!p) break;
      segments.push_back(p);
    }
    if (int64_t(segments.size()) == count) {
      s.segments = std::move(segments);
      s.rows_per_segment = int(rowsPerSegment);
      location_ = ieInMemory;
      return true;
    }
    // Segments count only as a complete set; a partial one is freed before the next, finer split
    // is tried.
    for (uint8_t* p : segments) std::free(p);
  }
  return false;
}

bool TIEBitmap::AllocatePlatform(uint64_t size) {
  const uint64_t physical = TotalPhysicalMemory();
  // A physical size of 0 skips this test.
  if (physical != 0 && physical < size) return false;
  try {
    int bpp = 24;
    bool gray = false;
    switch (format_) {
      case ie1g: bpp = 1; break;
      case ie8p: bpp = 8; break;
      case ie8g: bpp = 8; gray = true; break;
      // The raster's own format changes to ie8g here. That is why CopyPixelsFrom and MoveToStorage
      // compare formats after Reallocate and convert instead of copying bytes.
      case ie16gray: bpp = 8; gray = true; SetFormatFields(ie8g); break;
      case ie24RGB: bpp = 24; break;
      case ie32BGRA: bpp = 32; break;
      // Caught below, so an unsupported format ends as a failed allocation.
      default: throw std::runtime_error(PlatformFormatError(format_));
    }
    TPlatformBitmap* pb = platform_bitmap_;
    if (!pb) {
      storage_->owned_bitmap = std::make_unique<TPlatformBitmap>();
      pb = storage_->owned_bitmap.get();
      platform_bitmap_ = pb;
      external_bitmap_ = false;
    }
    if (!pb->Allocate(width_, height_, bpp, gray)) return false;
    palette_.clear();  // an ie8p raster of this kind uses the bitmap's colour table
    // The bitmap's own row length replaces the one Reallocate computed.
    row_bytes_ = pb->RowBytes();
    SyncPlatform();
    location_ = ieTBitmap;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void TIEBitmap::SyncPlatform() {
  // Resampling reads one raster from several threads: write the cache only when it changed.
  TPlatformBitmap* pb = platform_bitmap_;
  if (!pb) return;
  // An invalid bitmap makes the raster read as empty but stays attached, so it can become usable
  // again.
  if (!pb->IsValid()) {
    if (width_ != 0 || height_ != 0 || row_bytes_ != 0 || format_ != ieNoFormat) {
      width_ = height_ = row_bytes_ = 0;
      SetFormatFields(ieNoFormat);
    }
    return;
  }
  const TPixelFormatId f = PixelFormat();
  // Pixels index up to 255: keep the colour table of an indexed bitmap that long.
  if (f == ie8p && pb->palette.size() < 256) pb->palette.resize(256);
  const bool resized = pb->width != width_ || pb->height != height_;
  if (resized || f != format_) {
    width_ = pb->width;
    height_ = pb->height;
    SetFormatFields(f);
    // This gives the plane the new size but not its old content; ResizeKeepingContent detaches the
    // plane beforehand for that reason.
    if (resized && alpha_) alpha_->Reallocate(width_, height_, ie8g);
  }
  if (row_bytes_ != pb->RowBytes()) row_bytes_ = pb->RowBytes();
}

// ---- hand-over and wrapping ----

void TIEBitmap::MoveStorageTo(TIEBitmap& target) {
  if (&target == this) return;
  SyncPlatform();  // hand over what the platform bitmap holds now
  FlushCurrentRow();
  target.ReleasePixels(true);
  target.storage_ = std::move(storage_);
  // Other methods use storage_ without a null test, so the emptied raster needs a fresh one.
  storage_ = std::make_unique<Storage>();
  target.width_ = width_;
  target.height_ = height_;
  target.SetFormatFields(format_);
  target.row_bytes_ = row_bytes_;
  target.row_alignment_bits_ = row_alignment_bits_;
  target.location_ = location_;
  target.temp_file_threshold_ = temp_file_threshold_;
  target.access_mode_ = access_mode_;
  target.allocator_kind_ = allocator_kind_;
  target.mono_conversion_ = mono_conversion_;
  target.quantize_color_count_ = quantize_color_count_;
  target.all_opaque_ = all_opaque_;
  target.reversed_rows_ = reversed_rows_;
  target.external_memory_ = external_memory_;
  target.external_bitmap_ = external_bitmap_;
  // An owned bitmap sits on the heap and moved along with storage_, so this pointer stays valid.
  target.platform_bitmap_ = platform_bitmap_;
  target.needs_allocation_ = false;
  target.Gray16Low = Gray16Low;
  target.Gray16High = Gray16High;
  target.palette_ = std::move(palette_);
  target.alpha_ = std::move(alpha_);

  palette_.clear();
  platform_bitmap_ = nullptr;
  external_memory_ = external_bitmap_ = reversed_rows_ = false;
  width_ = height_ = row_bytes_ = 0;
  SetFormatFields(ieNoFormat);
  all_opaque_ = false;
  needs_allocation_ = true;
}

void TIEBitmap::MoveToStorage(TStorageLocation kind) {
  // Looks at what holds the pixels now, because location_ may be only a preference.
  const TStorageLocation actual = platform_bitmap_            ? ieTBitmap
                                  : storage_->file.IsAllocated() ? ieTempFile
                                                                 : ieInMemory;
  if (!HasPixels() || kind == actual) {
    location_ = kind;
    return;
  }
  TIEBitmap old;
  MoveStorageTo(old);
  // Set after the hand-over so that the old raster remembers the former kind; if allocation fails,
  // moving back restores it. The size threshold in AllocateStorage can still override the
  // requested kind.
  location_ = kind;
  if (!Reallocate(old.width_, old.height_, old.format_)) {
    old.MoveStorageTo(*this);  // keep the pixels where they were
    return;
  }
  if (format_ == old.format_) {
    old.SetAccessMode(1);
    const uint8_t mode = access_mode_;
    access_mode_ = 2;
    const size_t n = size_t(std::min(row_bytes_, old.row_bytes_));
    // Copied row by row because the kinds order their rows differently: a single block runs
    // bottom-up, while segments and files run top-down.
    for (int y = 0; y < height_; ++y) std::memcpy(RowPointer(y), old.RowPointer(y), n);
    FlushCurrentRow();
    access_mode_ = mode;
    old.CopyPaletteTo(*this);
  } else {
    ConvertFrom(old);  // a platform bitmap holds 16-bit gray as 8-bit gray
  }
  // The plane went along in MoveStorageTo and comes back as it is, in its own storage.
  alpha_ = std::move(old.alpha_);
  all_opaque_ = old.all_opaque_;
}

// The memory stays the caller's and must outlive its use here. Rows are expected bottom-up, or
// top-down with reversedRows, at the length that the current row alignment gives. Invalid
// arguments leave an empty raster. Without releaseFirst an existing alpha plane is kept.
void TIEBitmap::WrapMemory(void* address, int width, int height, TPixelFormatId format,
                           bool reversedRows, bool releaseFirst) {
  if (releaseFirst) ReleasePixels(true);
  else ReleaseStorage();
  width_ = height_ = row_bytes_ = 0;
  SetFormatFields(ieNoFormat);
  location_ = ieInMemory;
  if (!address || width < 1 || height < 1 || format == ieNoFormat || int(format) >= kPixelFormatCount) return;
  const int64_t rb = ComputeRowBytes(width, kBitsPerPixelOf[format], row_alignment_bits_);
  if (rb <= 0 || rb > INT_MAX) return;
  SetFormatFields(format);
  width_ = width;
  height_ = height;
  row_bytes_ = int(rb);
  storage_->base = static_cast<uint8_t*>(address);
  external_memory_ = true;
  reversed_rows_ = reversedRows;
  needs_allocation_ = false;
  if (format == ie8p) palette_.assign(256, TBGR{});
  else palette_.clear();
}

// The bitmap is borrowed and must stay alive while wrapped. Size, format and row length are read
// from it by SyncPlatform; null leaves an empty raster of the platform kind.
void TIEBitmap::WrapPlatformBitmap(TPlatformBitmap* bitmap, bool releaseFirst) {
  if (releaseFirst) ReleasePixels(true);
  else ReleaseStorage();
  palette_.clear();
  width_ = height_ = row_bytes_ = 0;
  SetFormatFields(ieNoFormat);
  location_ = ieTBitmap;
  if (!bitmap) return;
  platform_bitmap_ = bitmap;
  external_bitmap_ = true;
  needs_allocation_ = false;
  SyncPlatform();
  if (alpha_ && (alpha_->Width() != width_ || alpha_->Height() != height_))
    alpha_->Reallocate(width_, height_, ie8g);
}

// ---- rows ----

uint8_t* TIEBitmap::RowPointer(int y) {
  // Syncs before the range check, so y is judged against the bitmap's present height.
  if (platform_bitmap_) {
    SyncPlatform();
    if (y < 0 || y >= height_) return nullptr;
    return platform_bitmap_->ScanLine(reversed_rows_ ? height_ - 1 - y : y);
  }
  if (y < 0 || y >= height_) return nullptr;
  if (reversed_rows_) y = height_ - 1 - y;
  Storage& s = *storage_;
  // Bottom-up: of 100 rows, row 99 is at base and row 0 is 99 row lengths further on.
  if (s.base) return s.base + size_t(row_bytes_) * size_t(height_ - 1 - y);
  if (!s.segments.empty()) {
    // With 250 rows per segment, row 600 is row 100 of segment 2.
    return s.segments[size_t(y / s.rows_per_segment)] + size_t(y % s.rows_per_segment) * size_t(row_bytes_);
  }
  if (s.file.IsAllocated()) {
    // Only one row stays mapped through this method, so a pointer from an earlier call is invalid
    // after the next one. AcquireRow is the way to hold several.
    FlushCurrentRow();
    s.current_row = s.file.Map(uint64_t(y) * uint64_t(row_bytes_), uint32_t(row_bytes_), access_mode_);
    return s.current_row;
  }
  return nullptr;
}

// Maps a file row without recording it as the current row, so later calls leave it alone; each
// such row needs its own ReleaseRow. The other kinds return plain addresses that need no release.
uint8_t* TIEBitmap::AcquireRow(int y) {
  Storage& s = *storage_;
  if (platform_bitmap_ || !s.file.IsAllocated()) return RowPointer(y);
  if (y < 0 || y >= height_) return nullptr;
  if (reversed_rows_) y = height_ - 1 - y;
  return s.file.Map(uint64_t(y) * uint64_t(row_bytes_), uint32_t(row_bytes_), access_mode_);
}

void TIEBitmap::ReleaseRow(uint8_t* row) {
  Storage& s = *storage_;
  if (!row || platform_bitmap_ || !s.file.IsAllocated()) return;
  // Forgotten before unmapping, or the next FlushCurrentRow would unmap the same row again.
  if (row == s.current_row) s.current_row = nullptr;
  s.file.UnMap(row);
}

}  // namespace vantrel
