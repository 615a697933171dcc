// The raster image: width, height, one of eleven pixel formats, rows padded to 32 bits
// (row 0 at the top), a palette for ie8p and an optional separate ie8g alpha plane.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/types.h"

namespace vantrel {

class TIEFileBuffer;
struct TPlatformBitmap;

// Module settings shared by all rasters (set once at start-up; read-only afterwards).
struct TIEBitmapSettings {
  int64_t DefaultTempFileThreshold = -1;  // -1: derive from the physical memory size
  bool AllowTempFileFallback = true;
  bool AllowSegmentedMemory = true;
  std::string TempFolder;                 // empty: $TMPDIR, else /tmp
  int GrayWeightRed = 21;
  int GrayWeightGreen = 71;
  int GrayWeightBlue = 8;
};
TIEBitmapSettings& BitmapSettings();

// (21 x red + 71 x green + 8 x blue) div 100.
int Luminance(TBGR c);

// The largest raster we agree to allocate, whatever a file claims (bytes of pixel storage).
inline constexpr uint64_t kMaxRasterBytes = uint64_t(4) << 30;

class TIEBitmap {
 public:
  TIEBitmap();
  TIEBitmap(int width, int height, TPixelFormatId format);
  ~TIEBitmap();
  TIEBitmap(const TIEBitmap&) = delete;
  TIEBitmap& operator=(const TIEBitmap&) = delete;

  // ---- geometry and format ----
  int Width() const;
  int Height() const;
  TPixelFormatId PixelFormat() const;
  int BitsPerPixel() const;
  int ChannelsPerPixel() const;
  int RowBytes() const;
  int RowAlignmentBits() const { return row_alignment_bits_; }
  static int64_t ComputeRowBytes(int64_t width, int bitsPerPixel, int alignmentBits = 32);

  // ---- storage ----
  TStorageLocation Location() const { return location_; }
  void SetLocation(TStorageLocation kind) { location_ = kind; }  // preference for the next allocation
  uint64_t TempFileThreshold() const { return temp_file_threshold_; }
  void SetTempFileThreshold(uint64_t bytes) { temp_file_threshold_ = bytes; }
  uint8_t AccessMode() const { return access_mode_; }  // bit 0 read, bit 1 write
  void SetAccessMode(uint8_t mode) { access_mode_ = mode; }
  bool IsSegmented() const;

  bool Reallocate(int width, int height, TPixelFormatId format);
  void ReleasePixels(bool dropAlpha = true);
  bool HasPixels() const;
  void MoveStorageTo(TIEBitmap& target);
  void MoveToStorage(TStorageLocation kind);
  // Uses caller memory as a single block (bottom-up rows unless reversedRows); not freed by us.
  void WrapMemory(void* address, int width, int height, TPixelFormatId format, bool reversedRows,
                  bool releaseFirst = true);
  // Uses a platform bitmap as storage (kind ieTBitmap, external).
  void WrapPlatformBitmap(TPlatformBitmap* bitmap, bool releaseFirst = true);
  TPlatformBitmap* PlatformBitmap() const { return platform_bitmap_; }
  bool NeedsAllocation() const { return needs_allocation_; }

  // ---- rows and pixels ----
  // Address of row y (0 = top). For ieTempFile it stays valid only until the next RowPointer call.
  uint8_t* RowPointer(int y);
  const uint8_t* RowPointer(int y) const { return const_cast<TIEBitmap*>(this)->RowPointer(y); }
  // Row buffers that stay valid until released (needed for several temp-file rows at once).
  uint8_t* AcquireRow(int y);
  void ReleaseRow(uint8_t* row);

  TBGR ColorAt(int x, int y) const;
  uint8_t ByteAt(int x, int y) const;            // one-byte formats (ie8p index, ie8g)
  void SetByteAt(int x, int y, uint8_t v);
  uint16_t WordAt(int x, int y) const;           // ie16gray
  void SetWordAt(int x, int y, uint16_t v);
  float FloatAt(int x, int y) const;             // ie32f
  void SetFloatAt(int x, int y, float v);
  uint32_t DWordAt(int x, int y) const;          // 32-bit pixels (ieCMYK, ie32BGRA)
  void SetDWordAt(int x, int y, uint32_t v);
  TBGR BGRAt(int x, int y) const;                // ie24RGB
  void SetBGRAt(int x, int y, TBGR v);
  void RGB48At(int x, int y, uint16_t out[3]) const;  // red, green, blue words
  void SetRGB48At(int x, int y, const uint16_t v[3]);
  bool BitAt(int x, int y) const;                // ie1g
  void SetBitAt(int x, int y, bool v);

  // ---- palette ----
  // For kind ieTBitmap these address the platform bitmap's own colour table.
  TBGR* Palette();
  const TBGR* Palette() const { return const_cast<TIEBitmap*>(this)->Palette(); }
  int PaletteCount() const;
  TBGR GetPaletteEntry(int i) const;
  void SetPaletteEntry(int i, TBGR colour);
  void CopyPaletteTo(TIEBitmap& target) const;
  int QuantizeColorCount() const { return quantize_color_count_; }
  void SetQuantizeColorCount(int n) { quantize_color_count_ = n; }

  // ---- alpha ----
  TIEBitmap& AlphaPlane();  // created (filled with 255) on first use
  bool HasAlphaPlane() const { return alpha_ != nullptr; }
  void AttachAlphaPlane(std::unique_ptr<TIEBitmap> plane);
  std::unique_ptr<TIEBitmap> DetachAlphaPlane();
  void DropAlphaPlane(bool blend = false, int32_t platformColor = 0);
  uint8_t AlphaAt(int x, int y);
  void SetAlphaAt(int x, int y, uint8_t value);
  bool IsAlphaPlane() const { return is_alpha_plane_; }
  bool AllOpaque() const { return all_opaque_; }
  void SetAllOpaque(bool v) { all_opaque_ = v; }
  void CheckAllOpaque();

  // ---- conversion settings ----
  uint8_t MonoConversion() const { return mono_conversion_; }  // 0 ordered dither, 1 threshold
  void SetMonoConversion(uint8_t v) { mono_conversion_ = v; }
  double Gray16Low = 0;
  double Gray16High = 0;

  // ---- copy, convert, resize ----
  void CopyFrom(const TIEBitmap& source);
  void CopyFrom(const TPlatformBitmap& source);  // a copy of the platform bitmap's picture
  void CopyPixelsFrom(const TIEBitmap& source);
  void ChangePixelFormat(TPixelFormatId format);
  void ConvertFrom(TIEBitmap& source);  // a pair with no direct conversion turns the source itself into ie24RGB first
  void ChangeWidth(int w);
  void ChangeHeight(int h);
  void ResizeCanvas(int w, int h, int32_t fillPlatformColor, int alphaFill, int hAlign, int vAlign);
  void MoveRegion(int x1, int y1, int x2, int y2, int toX, int toY, bool clearFirst, double fillValue);
  void CopyRegionTo(TIEBitmap& target, int srcX, int srcY, int width, int height, int dstX, int dstY) const;
  void FillWith(double value);
  void FillArea(int x1, int y1, int x2, int y2, double value);
  bool IsGrayImage() const;
  // Draws the picture scaled into a rectangle of a platform bitmap (nearest pixel).
  void DrawScaledTo(TPlatformBitmap& target, int x, int y, int w, int h) const;

 private:
  struct Storage;

  void SetFormatFields(TPixelFormatId format);
  // kind ieTBitmap: the platform bitmap when it holds a usable picture, else null.
  const TPlatformBitmap* LivePlatform() const;
  // kind ieTBitmap: refreshes the cached geometry from the platform bitmap (the bitmap is the
  // truth), re-allocating the alpha plane when the size changed.
  void SyncPlatform();
  void ReleaseStorage();
  bool AllocateStorage(uint64_t size);
  bool AllocateInMemory(uint64_t size);
  bool AllocateTempFile(uint64_t size);
  bool AllocatePlatform(uint64_t size);
  // Writes back and frees the temporary-file row last handed out by RowPointer.
  void FlushCurrentRow() const;
  // Address of pixel x of row y when `bytes` bytes from there lie inside the row, else null.
  uint8_t* PixelAddress(int x, int y, int bytes);
  const uint8_t* PixelAddress(int x, int y, int bytes) const {
    return const_cast<TIEBitmap*>(this)->PixelAddress(x, y, bytes);
  }
  // New size keeping the picture at the top-left (ChangeWidth, ChangeHeight).
  bool ResizeKeepingContent(int w, int h);
  void ConvertRows(TIEBitmap& source);
  void ConvertToMono(TIEBitmap& source);

  int width_ = 0;
  int height_ = 0;
  TPixelFormatId format_ = ieNoFormat;
  int bits_per_pixel_ = 0;
  int channels_ = 0;
  int row_bytes_ = 0;
  int row_alignment_bits_ = 32;
  TStorageLocation location_ = ieTempFile;  // "choose by size"
  uint64_t temp_file_threshold_ = 0;
  uint8_t access_mode_ = 3;
  uint8_t allocator_kind_ = 2;
  uint8_t mono_conversion_ = 1;
  int quantize_color_count_ = 256;
  bool is_alpha_plane_ = false;
  bool all_opaque_ = false;
  bool reversed_rows_ = false;
  bool external_memory_ = false;
  bool external_bitmap_ = false;
  bool needs_allocation_ = true;

  std::vector<TBGR> palette_;
  std::unique_ptr<TIEBitmap> alpha_;
  std::unique_ptr<Storage> storage_;          // memory block, segments or temp file
  TPlatformBitmap* platform_bitmap_ = nullptr;
};

// A transparency mask of a frame's size: an ie8g raster, 255 opaque, 0 transparent.
using TIEMask = TIEBitmap;

// Scratch raster for resampling: one memory block, rows bottom-up, no palette or alpha.
class TIEWorkBitmap {
 public:
  TIEWorkBitmap(int width, int bitsPerPixel, int height);
  bool Resize(int width, int bitsPerPixel, int height);
  uint8_t* RowPointer(int y) { return data_.get() + size_t(row_bytes_) * size_t(height_ - 1 - y); }
  int Width() const { return width_; }
  int Height() const { return height_; }
  int BitsPerPixel() const { return bits_per_pixel_; }
  int RowBytes() const { return row_bytes_; }

 private:
  int width_ = 0, height_ = 0, bits_per_pixel_ = 0, row_bytes_ = 0;
  std::unique_ptr<uint8_t[]> data_;
};

}  // namespace vantrel
