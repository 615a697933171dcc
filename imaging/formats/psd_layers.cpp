// Layer records of Photoshop documents and the channel data that fills their rasters.
#include <algorithm>
#include <cstring>

#include "imaging/formats/psd_internal.h"

namespace vantrel::psd {

namespace {

// Sides beyond this are taken for corrupt records (documents are at most 300000 pixels wide).
constexpr int64_t kMaxLayerSide = 300000;
// A layer raster may always take this much; beyond it only what its channel data could fill.
constexpr uint64_t kAlwaysAllowedLayerBytes = 4096;
// PackBits turns two bytes into at most 128.
constexpr uint64_t kPackBitsExpansion = 64;

// Sequential big-endian reads that never pass an end position.
class TBoundedReader {
 public:
  TBoundedReader(still::TByteSource& src, int64_t end) : src_(src), end_(end) {}
  still::TByteSource& Source() { return src_; }
  int64_t Position() const { return src_.Position(); }
  int64_t Left() const { return std::max<int64_t>(end_ - src_.Position(), 0); }
  bool Bytes(void* dst, int64_t n) {
    return n >= 0 && n <= Left() && src_.Read(static_cast<uint8_t*>(dst), size_t(n)) == size_t(n);
  }
  bool U8(uint8_t& v) { return Bytes(&v, 1); }
  bool U16(uint16_t& v) {
    uint8_t b[2];
    if (!Bytes(b, 2)) return false;
    v = uint16_t((b[0] << 8) | b[1]);
    return true;
  }
  bool U32(uint32_t& v) {
    uint8_t b[4];
    if (!Bytes(b, 4)) return false;
    v = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
    return true;
  }
  // A length of `bytes` bytes (4, or 8 in large documents), kept within int64 range.
  bool Length(int bytes, int64_t& v) {
    uint32_t hi = 0, lo = 0;
    if (bytes == 8 && !U32(hi)) return false;
    if (!U32(lo)) return false;
    v = hi >= 0x40000000u ? INT64_MAX / 4 : int64_t((uint64_t(hi) << 32) | lo);
    return true;
  }
  bool I32(int32_t& v) {
    uint32_t u;
    if (!U32(u)) return false;
    v = int32_t(u);
    return true;
  }
  // Moves forward to an absolute position (never backwards, never past the end).
  bool SkipTo(int64_t pos) {
    if (pos < src_.Position() || pos > end_) return false;
    const int64_t n = pos - src_.Position();
    return src_.Skip(n) == n;
  }

 private:
  still::TByteSource& src_;
  int64_t end_;
};

struct TChannelEntry {
  int id = 0;
  int64_t length = 0;
};

struct TRect {
  int64_t top = 0, left = 0, bottom = 0, right = 0;
  int64_t Width() const { return right - left; }
  int64_t Height() const { return bottom - top; }
  bool Usable() const { return Width() > 0 && Height() > 0 && Width() <= kMaxLayerSide && Height() <= kMaxLayerSide; }
};

struct TRecord {
  TRect rect;
  TRect maskRect;
  uint8_t maskDefault = 0;  // opacity of the mask outside its rectangle
  uint8_t maskFlags = 0;    // bit 1: the mask is disabled
  std::vector<TChannelEntry> channels;
  TPsdLayer layer;
};

std::string Latin1ToUtf8(const uint8_t* p, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    if (p[i] < 0x80) {
      s.push_back(char(p[i]));
    } else {
      s.push_back(char(0xC0 | (p[i] >> 6)));
      s.push_back(char(0x80 | (p[i] & 0x3F)));
    }
  }
  return s;
}

bool ReadRect(TBoundedReader& in, TRect& r) {
  int32_t v[4];
  for (int32_t& x : v)
    if (!in.I32(x)) return false;
  r.top = v[0];
  r.left = v[1];
  r.bottom = v[2];
  r.right = v[3];
  return true;
}

// The extra data of a record: mask block, blending ranges, name and tagged blocks.
bool ReadExtra(TBoundedReader& in, TRecord& rec, bool large) {
  uint32_t maskLength = 0;
  if (!in.U32(maskLength) || maskLength > in.Left()) return false;
  const int64_t maskEnd = in.Position() + maskLength;
  if (maskLength >= 16 && !ReadRect(in, rec.maskRect)) return false;
  if (maskLength >= 18 && (!in.U8(rec.maskDefault) || !in.U8(rec.maskFlags))) return false;
  uint32_t rangesLength = 0;
  if (!in.SkipTo(maskEnd) || !in.U32(rangesLength) || rangesLength > in.Left()) return false;
  if (!in.SkipTo(in.Position() + rangesLength)) return false;

  // Name: a length byte and its characters, padded to a multiple of 4 bytes.
  uint8_t nameLength = 0;
  if (!in.U8(nameLength)) return true;  // some writers end the extra data before the name
  uint8_t name[255];
  if (!in.Bytes(name, nameLength)) return false;
  rec.layer.Name = Latin1ToUtf8(name, nameLength);
  const int64_t padded = (int64_t(nameLength) + 1 + 3) / 4 * 4;
  if (!in.SkipTo(std::min(in.Position() + padded - 1 - nameLength, in.Position() + in.Left()))) return false;

  // Tagged blocks up to the end of the extra data; a block that does not fit ends the list.
  while (in.Left() >= 12) {
    TPsdTaggedBlock block;
    char sig[4], key[4];
    int64_t length = 0;
    if (!in.Bytes(sig, 4) || !in.Bytes(key, 4)) break;
    if (!in.Length(large && HasLongLength(key) ? 8 : 4, length)) break;
    if (std::memcmp(sig, "8BIM", 4) != 0 && std::memcmp(sig, "8B64", 4) != 0) break;
    if (length > in.Left()) break;
    block.Signature.assign(sig, 4);
    block.Key.assign(key, 4);
    block.Data.resize(size_t(length));
    if (!in.Bytes(block.Data.data(), length)) break;
    rec.layer.TaggedBlocks.push_back(std::move(block));
  }
  return true;
}

// One layer record; false when it does not fit the layer-info block.
bool ReadRecord(TBoundedReader& in, TRecord& rec, const THeader& header) {
  uint16_t channelCount = 0;
  if (!ReadRect(in, rec.rect) || !in.U16(channelCount)) return false;
  if (int64_t(channelCount) * (2 + header.LengthBytes()) > in.Left()) return false;
  rec.channels.resize(channelCount);
  for (TChannelEntry& c : rec.channels) {
    uint16_t id = 0;
    if (!in.U16(id) || !in.Length(header.LengthBytes(), c.length)) return false;
    c.id = int16_t(id);
  }
  char sig[4], key[4];
  uint8_t opacity = 0, clipping = 0, flags = 0, filler = 0;
  if (!in.Bytes(sig, 4) || std::memcmp(sig, "8BIM", 4) != 0) return false;
  if (!in.Bytes(key, 4) || !in.U8(opacity) || !in.U8(clipping) || !in.U8(flags) || !in.U8(filler)) return false;
  rec.layer.BlendMode.assign(key, 4);
  rec.layer.Opacity = opacity;
  rec.layer.Clipping = clipping != 0;
  rec.layer.Visible = (flags & 2) == 0;

  uint32_t extraLength = 0;
  if (!in.U32(extraLength) || extraLength > in.Left()) return false;
  const int64_t extraEnd = in.Position() + extraLength;
  TBoundedReader extra(in.Source(), extraEnd);
  if (!ReadExtra(extra, rec, header.large)) return false;
  return in.SkipTo(extraEnd);
}

// The slot of a layer channel in the layer's raster.
int SlotOf(const TLayout& layout, int id) {
  if (id >= 0 && id < layout.colourChannels) return id;
  if (layout.alphaChannel && (id == -1 || id == layout.colourChannels)) return kAlphaSlot;
  return kSkipSlot;
}

// Reads one channel's data [start, start + length) (clipped to the layer-info block) into a slot.
bool ReadLayerChannel(TBoundedReader& in, int64_t start, int64_t length, const TLayout& layout, TIEBitmap& bitmap,
                      int slot, int rowCountBytes, bool& undecoded, ProgressRecord& progress) {
  if (!in.SkipTo(start)) return true;
  const int64_t end = std::min(start + length, in.Position() + in.Left());
  TBoundedReader ch(in.Source(), end);
  uint16_t compression = 0;
  if (!ch.U16(compression)) return true;  // nothing stored
  if (compression > 1) {                   // a compression we do not decode
    undecoded = true;
    return true;
  }
  const int width = bitmap.Width(), height = bitmap.Height();
  if (compression == 0)
    return ReadChannelRows(in.Source(), end, layout, bitmap, slot, width, height, nullptr, 0, progress);
  const std::vector<uint32_t> counts = ReadRowCounts(in.Source(), height, ch.Left(), rowCountBytes);
  // Rows start after the whole table; a table cut short leaves no row data.
  if (!ch.SkipTo(std::min(start + 2 + int64_t(height) * rowCountBytes, end))) return true;
  return ReadChannelRows(in.Source(), end, layout, bitmap, slot, width, height, counts.data(),
                         int64_t(counts.size()), progress);
}

// A raster of the rectangle when its channel data could fill it, else null.
std::unique_ptr<TIEBitmap> NewLayerRaster(const TLayout& layout, const TRect& rect, bool withAlpha, uint64_t dataBytes,
                                          uint64_t& budget) {
  if (!rect.Usable()) return nullptr;
  const uint64_t bytes = LayoutRasterBytes(layout, rect.Width(), rect.Height(), withAlpha);
  if (bytes == 0 || bytes > budget) return nullptr;
  if (bytes > kAlwaysAllowedLayerBytes && bytes / kPackBitsExpansion > dataBytes) return nullptr;
  auto raster = std::make_unique<TIEBitmap>();
  if (!raster->Reallocate(int(rect.Width()), int(rect.Height()), layout.format)) return nullptr;
  still::ZeroRowsFrom(*raster, 0);
  budget -= bytes;
  return raster;
}

}  // namespace

bool HasLongLength(const char key[4]) {
  static const char* const kLong[] = {"LMsk", "Lr16", "Lr32", "Layr", "Mt16", "Mt32", "Mtrn",
                                      "Alph", "FMsk", "lnk2", "FEid", "FXid", "PxSD"};
  for (const char* k : kLong)
    if (std::memcmp(key, k, 4) == 0) return true;
  return false;
}

// The channel id of a layer's user mask, and the mask flag that disables it.
constexpr int kUserMaskChannel = -2;
constexpr uint8_t kMaskDisabledFlag = 2;

// What a layer's channels hold from offset on, as far as the block reaches.
struct TChannelData {
  uint64_t colour = 0;  // bytes of channels the layer raster takes
  uint64_t mask = 0;    // bytes of the user mask
  bool hasAlpha = false;
  bool hasMask = false;
};

TChannelData CountChannelData(const TRecord& rec, int64_t offset, int64_t end, bool decodable, const TLayout& layout) {
  TChannelData d;
  int64_t at = offset;
  for (const TChannelEntry& c : rec.channels) {
    const uint64_t present = uint64_t(std::clamp<int64_t>(end - at, 0, c.length));
    at = std::min<int64_t>(at + c.length, end);
    if (c.id == kUserMaskChannel) {
      d.hasMask = true;
      d.mask += present;
    } else if (decodable && SlotOf(layout, c.id) != kSkipSlot) {
      d.hasAlpha = d.hasAlpha || SlotOf(layout, c.id) == kAlphaSlot;
      d.colour += present;
    }
  }
  return d;
}

// Keeps a layer that has pixels, followed by its mask; a mask goes with its layer and is
// dropped when the layer had no pixels.
void KeepLayer(TRecord& rec, std::unique_ptr<TIEBitmap> raster, std::unique_ptr<TIEBitmap> mask, bool maskUndecoded,
               TPsdLayerList& layers) {
  rec.layer.Left = int(std::clamp<int64_t>(rec.rect.left, INT32_MIN, INT32_MAX));
  rec.layer.Top = int(std::clamp<int64_t>(rec.rect.top, INT32_MIN, INT32_MAX));
  rec.layer.Bitmap = std::move(raster);
  if (!rec.layer.Bitmap) return;
  layers.push_back(std::move(rec.layer));
  if (!mask) return;
  TPsdLayer m;
  m.IsMask = true;
  m.MaskDefaultColour = rec.maskDefault;
  m.MaskDisabled = (rec.maskFlags & kMaskDisabledFlag) != 0;
  m.UndecodedChannels = maskUndecoded;
  m.Left = int(std::clamp<int64_t>(rec.maskRect.left, INT32_MIN, INT32_MAX));
  m.Top = int(std::clamp<int64_t>(rec.maskRect.top, INT32_MIN, INT32_MAX));
  m.Visible = layers.back().Visible;
  m.Name = layers.back().Name;
  m.Bitmap = std::move(mask);
  layers.push_back(std::move(m));
}

bool ReadLayers(TIEStream& stream, const THeader& header, const TLayerInfo& info, TPsdLayerList& layers,
                ProgressRecord& progress) {
  TLayout layout;
  const bool decodable = LayoutFor(header.mode, header.depth, layout);
  const TLayout maskLayout = MaskLayout(header.depth);
  stream.SetPosition(info.recordsStart);
  still::TByteSource src(stream);
  TBoundedReader in(src, info.end);

  // Records first: they are never more than the block holds, whatever the count claims.
  std::vector<TRecord> records;
  for (int i = 0; i < info.count; ++i) {
    TRecord rec;
    if (!ReadRecord(in, rec, header)) return true;  // a broken record list gives no layers
    records.push_back(std::move(rec));
  }

  // Channel data, layer after layer, channel after channel.
  uint64_t budget = kMaxRasterBytes;
  int64_t offset = in.Position();
  for (size_t i = 0; i < records.size(); ++i) {
    progress.Report(int64_t(i) * 100 / int64_t(records.size()));
    if (progress.Aborted()) return false;
    TRecord& rec = records[i];
    const TChannelData data = CountChannelData(rec, offset, info.end, decodable, layout);
    std::unique_ptr<TIEBitmap> raster;
    if (decodable) raster = NewLayerRaster(layout, rec.rect, data.hasAlpha, data.colour, budget);
    std::unique_ptr<TIEBitmap> mask;
    if (data.hasMask) mask = NewLayerRaster(maskLayout, rec.maskRect, false, data.mask, budget);

    bool maskUndecoded = false;
    for (const TChannelEntry& c : rec.channels) {
      const int64_t start = offset;
      offset = std::min<int64_t>(offset + c.length, info.end);  // nothing lies beyond the block
      const bool isMask = c.id == kUserMaskChannel;
      TIEBitmap* target = isMask ? mask.get() : raster.get();
      const int slot = isMask ? 0 : raster ? SlotOf(layout, c.id) : kSkipSlot;
      if (!target || slot == kSkipSlot) continue;
      bool& undecoded = isMask ? maskUndecoded : rec.layer.UndecodedChannels;
      if (!ReadLayerChannel(in, start, c.length, isMask ? maskLayout : layout, *target, slot, header.RowCountBytes(),
                            undecoded, progress))
        return false;
    }
    KeepLayer(rec, std::move(raster), std::move(mask), maskUndecoded, layers);
  }
  return true;
}

}  // namespace vantrel::psd
