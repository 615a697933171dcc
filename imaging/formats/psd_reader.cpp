// Photoshop documents: header, colour mode data, image resources, the layer section (layers are
// read only on request, or a document's single layer for its transparency) and the composite.
#include "imaging/formats/psd_reader.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "imaging/core/ioparams.h"
#include "imaging/core/jpeg_glue.h"
#include "imaging/core/readers.h"
#include "imaging/formats/psd_internal.h"
#include "imaging/formats/reader_failure.h"

namespace vantrel {

namespace {

using namespace psd;

constexpr int kHeaderSize = 26;
constexpr int kPsdDefaultDpi = 96;
constexpr int kPaletteBytes = 768;
constexpr int kThumbnailHeaderSize = 28;
constexpr int kMaxChannels = 24;
// Composites up to this size are always allocated (a truncated document shows what it holds);
// larger ones only when the data present could fill at least a quarter of them.
constexpr uint64_t kAlwaysAllowedCompositeBytes = uint64_t(1) << 20;

bool CompositeAllowed(uint64_t rasterBytes, uint64_t needed, uint64_t supplied) {
  if (rasterBytes == 0 || rasterBytes > kMaxRasterBytes) return false;
  return rasterBytes <= kAlwaysAllowedCompositeBytes || supplied >= needed / 4;
}

inline uint16_t Be16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
inline uint32_t Be32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

bool ReadU32At(TIEStream& s, int64_t pos, uint32_t& v) {
  uint8_t b[4];
  if (pos < 0) return false;
  s.SetPosition(pos);
  if (!s.ReadExact(b, 4)) return false;
  v = Be32(b);
  return true;
}

bool ReadHeader(TIEStream& s, THeader& h) {
  uint8_t b[kHeaderSize];
  h.start = s.Position();
  if (h.start < 0 || !s.ReadExact(b, kHeaderSize)) return false;
  const int version = Be16(b + 4);
  if (std::memcmp(b, "8BPS", 4) != 0 || (version != 1 && version != 2)) return false;
  h.large = version == 2;
  h.channels = Be16(b + 12);
  const uint32_t height = Be32(b + 14), width = Be32(b + 18);
  h.depth = Be16(b + 22);
  h.mode = Be16(b + 24);
  if (h.channels < 1 || h.channels > kMaxChannels || h.depth < 1 || h.depth > 32 || h.mode >= 10) return false;
  // Sides are kept as int; a header claiming more is not a document we can represent.
  if (width > uint32_t(INT32_MAX) || height > uint32_t(INT32_MAX)) return false;
  h.width = int(width);
  h.height = int(height);
  return true;
}

// Decodes the JPEG stream of a thumbnail resource; null when it does not decode.
std::shared_ptr<const TIEBitmap> DecodeThumbnail(const std::vector<uint8_t>& jpeg) {
  TIEMemoryStream in(jpeg.data(), jpeg.size());
  auto thumb = std::make_shared<TIEBitmap>();
  TIOParamsVals scratch;  // the document's record keeps its own fields
  std::atomic<bool> failed{false};
  ProgressRecord quiet;
  quiet.aborting = &failed;
  DecodeJpegStream(in, *thumb, scratch, false, quiet, TJpegDecodeOptions{});
  if (failed.load() || !thumb->HasPixels()) return nullptr;
  return thumb;
}

// Reads the bytes of a resource (the section bounds them by the stream's size).
std::vector<uint8_t> ResourceData(TIEStream& s, int64_t pos, uint32_t length) {
  std::vector<uint8_t> data(length);
  s.SetPosition(pos);
  data.resize(size_t(std::max<int64_t>(s.Read(data.data(), length), 0)));
  return data;
}

void ReadResources(TIEStream& s, const THeader& h, int64_t pos, int64_t end, TIOParamsVals& params) {
  while (pos < end) {
    if ((pos - h.start) & 1) ++pos;
    uint8_t head[7];
    s.SetPosition(pos);
    if (pos + 7 > end || !s.ReadExact(head, 7) || std::memcmp(head, "8BIM", 4) != 0) break;
    const int id = Be16(head + 4);
    const int nameLength = head[6];
    // The length byte and the name together take an even number of bytes.
    const int64_t lengthPos = pos + 7 + nameLength + ((nameLength & 1) ? 0 : 1);
    uint32_t length = 0;
    if (lengthPos + 4 > end || !ReadU32At(s, lengthPos, length)) break;
    const int64_t dataPos = lengthPos + 4;
    if (int32_t(length) <= 0 || dataPos + int64_t(length) > end) break;

    switch (id) {
      case 1005:  // resolution: 16.16 fixed-point horizontal at 0, vertical at 8
        if (length >= 12) {
          const std::vector<uint8_t> d = ResourceData(s, dataPos, 12);
          if (d.size() == 12) {
            params.SetResolutionX(int(Be32(d.data()) >> 16));
            params.SetResolutionY(int(Be32(d.data() + 8) >> 16));
          }
        }
        break;
      case 1028: params.PsdIPTC = ResourceData(s, dataPos, length); break;
      case 1036:  // thumbnail: a 28-byte header, then a JPEG stream
        if (length > kThumbnailHeaderSize) {
          const std::vector<uint8_t> jpeg =
              ResourceData(s, dataPos + kThumbnailHeaderSize, length - kThumbnailHeaderSize);
          params.PsdThumbnail = DecodeThumbnail(jpeg);
        }
        break;
      case 1039: params.PsdICCProfile = ResourceData(s, dataPos, length); break;
      case 1047:
        if (length >= 2) {
          const std::vector<uint8_t> d = ResourceData(s, dataPos, 2);
          if (d.size() == 2) params.PsdTransparentIndex = Be16(d.data());
        }
        break;
      case 1057:  // version info: a 32-bit version, then whether real merged data is stored
        if (length >= 5) {
          const std::vector<uint8_t> d = ResourceData(s, dataPos, 5);
          if (d.size() == 5) params.PsdHasRealMergedData = d[4] != 0;
        }
        break;
      case 1060: {
        const std::vector<uint8_t> d = ResourceData(s, dataPos, length);
        params.PsdXMP.assign(d.begin(), d.end());
        break;
      }
      default: break;
    }
    pos = dataPos + int64_t(length) + (length & 1);
  }
}

// What the composite reader needs to know of the rest of the document.
struct TCompositeContext {
  const std::vector<TBGR>* palette = nullptr;
  int transparentIndex = -1;
  bool transparency = false;  // the first channel after the colours is the composite's transparency
};

// Reads the composite into bitmap.
TPsdFailure ReadComposite(TIEStream& s, const THeader& h, int64_t start, int64_t streamSize,
                          const TCompositeContext& context, TIEBitmap& bitmap, ProgressRecord& progress) {
  TLayout layout;
  if (!LayoutFor(h.mode, h.depth, layout) || h.channels < layout.colourChannels) return TPsdFailure::UnsupportedLayout;
  if (h.width < 1 || h.height < 1) return TPsdFailure::MissingComposite;
  uint8_t word[2];
  s.SetPosition(start);
  if (!s.ReadExact(word, 2)) return TPsdFailure::MissingComposite;  // no composite in the file at all
  const int compression = Be16(word);
  if (compression > 1) return TPsdFailure::UnsupportedCompression;  // Zip composites are not decoded
  const bool packBits = compression == 1;

  const int64_t dataStart = start + 2;
  const int64_t available = std::max<int64_t>(streamSize - dataStart, 0);
  const int64_t rowBytes = FileRowBytes(h.width, h.depth);
  const bool withAlpha = layout.alphaChannel && context.transparency && h.channels > layout.colourChannels;
  const int usedChannels = layout.colourChannels + (withAlpha ? 1 : 0);
  const uint64_t planeBytes = still::SatMul(uint64_t(rowBytes), uint64_t(h.height));
  const uint64_t needed = still::SatMul(planeBytes, uint64_t(usedChannels));
  const uint64_t supplied = still::SatMul(uint64_t(available), packBits ? 64 : 1);
  if (!CompositeAllowed(LayoutRasterBytes(layout, h.width, h.height, withAlpha), needed, supplied))
    return TPsdFailure::MissingComposite;
  if (!bitmap.Reallocate(h.width, h.height, layout.format)) return TPsdFailure::OutOfMemory;
  bitmap.DropAlphaPlane();
  still::ZeroRowsFrom(bitmap, 0);
  if (layout.format == ie8p)
    for (int i = 0; i < 256; ++i)
      bitmap.SetPaletteEntry(i, size_t(i) < context.palette->size() ? (*context.palette)[size_t(i)] : TBGR{});

  s.SetPosition(dataStart);
  still::TByteSource src(s);
  // PackBits: one byte count per row of every channel, as far as the file holds them.
  const int64_t totalRows = int64_t(h.channels) * h.height;
  std::vector<uint32_t> counts;
  int64_t rowData = dataStart;
  if (packBits) {
    counts = ReadRowCounts(src, totalRows, available, h.RowCountBytes());
    rowData = dataStart + totalRows * h.RowCountBytes();
  }

  int64_t channelStart = rowData;
  for (int k = 0; k < h.channels; ++k) {
    const int slot = k < layout.colourChannels ? k : (withAlpha && k == layout.colourChannels ? kAlphaSlot : kSkipSlot);
    const int64_t first = int64_t(k) * h.height;  // index of the channel's first row in the count table
    int64_t channelBytes = int64_t(planeBytes);
    if (packBits) {
      channelBytes = 0;
      for (int64_t r = first; r < std::min<int64_t>(first + h.height, int64_t(counts.size())); ++r)
        channelBytes += counts[size_t(r)];
    }
    if (slot != kSkipSlot) {
      if (channelStart > src.Position()) src.Skip(channelStart - src.Position());
      const uint32_t* rowCounts = packBits && first < int64_t(counts.size()) ? counts.data() + first : nullptr;
      const int64_t rowsKnown = std::clamp<int64_t>(int64_t(counts.size()) - first, 0, h.height);
      if (packBits && !rowCounts) {
        // The count table ended before this channel: none of its rows is in the file.
        static const uint32_t kNone = 0;
        if (!ReadChannelRows(src, streamSize, layout, bitmap, slot, h.width, h.height, &kNone, 0, progress)) break;
      } else if (!ReadChannelRows(src, streamSize, layout, bitmap, slot, h.width, h.height, rowCounts, rowsKnown,
                                  progress)) {
        break;
      }
    }
    channelStart += channelBytes;
    if (packBits && first + h.height > int64_t(counts.size())) channelStart = INT64_MAX / 2;
  }
  if (h.mode == kModeIndexed) ApplyTransparentIndex(bitmap, context.transparentIndex);
  // Composites with transparency are stored blended over white.
  if (withAlpha) UnmatteFromWhite(bitmap);
  return TPsdFailure::None;
}

// Colour rasters become ie24RGB (bitmap-mode pictures stay 1-bit); the alpha plane is kept.
void ToTrueColour(TIEBitmap& b) {
  if (b.HasPixels() && b.PixelFormat() != ie1g && b.PixelFormat() != ie24RGB) b.ChangePixelFormat(ie24RGB);
}

// The load outcome and detail of each refusal the record names.
void Fail(TIOParamsVals& params, ProgressRecord& progress, TPsdFailure why) {
  params.PsdFailure = why;
  switch (why) {
    case TPsdFailure::None: break;
    case TPsdFailure::BadHeader: progress.Fail(TLoadOutcome::BadHeader, "PSD header"); break;
    case TPsdFailure::UnsupportedLayout:
      progress.Fail(TLoadOutcome::Unsupported, "PSD colour mode " + std::to_string(params.PsdColorMode) + " at " +
                                                   std::to_string(params.SampleBits) + " bits, " +
                                                   std::to_string(params.ChannelCount) + " channels");
      break;
    case TPsdFailure::UnsupportedCompression: progress.Fail(TLoadOutcome::Unsupported, "PSD compression"); break;
    case TPsdFailure::MissingComposite: progress.Fail(TLoadOutcome::Truncated, "PSD composite"); break;
    case TPsdFailure::NothingToCompose: progress.Fail(TLoadOutcome::BadData, "PSD without a composite or layers"); break;
    case TPsdFailure::OutOfMemory: progress.Fail(TLoadOutcome::OutOfMemory, "PSD raster"); break;
  }
}

// A document saved without its merged picture: the picture is made from every layer.
TPsdFailure ComposeFromLayers(TIEStream& stream, const THeader& h, const TLayerInfo& info, TIEBitmap& bitmap,
                              ProgressRecord& progress) {
  TPsdLayerList layers;
  if (info.count == 0) return TPsdFailure::NothingToCompose;
  // The canvas is bounded like a composite: a large one needs a file that could have filled it.
  const uint64_t canvasBytes = LayoutRasterBytes(TLayout{ie24RGB, Store::Rgb8, 8, 3, true}, h.width, h.height, true);
  const uint64_t needed = still::SatMul(uint64_t(h.width) * 3, uint64_t(h.height));
  if (!CompositeAllowed(canvasBytes, needed, still::SatMul(uint64_t(std::max<int64_t>(stream.Size(), 0)), 64)))
    return TPsdFailure::MissingComposite;
  if (!ReadLayers(stream, h, info, layers, progress)) return TPsdFailure::None;  // cancelled
  for (TPsdLayer& l : layers) {
    if (l.UndecodedChannels && l.Visible) return TPsdFailure::UnsupportedCompression;
    if (!l.IsMask && l.Bitmap) ToTrueColour(*l.Bitmap);
  }
  if (!ComposeLayers(layers, h.width, h.height, bitmap)) return TPsdFailure::NothingToCompose;
  return TPsdFailure::None;
}

void FillHeaderRecord(const THeader& h, TIOParamsVals& params) {
  params.SetFrameCount(1);
  params.ImageWidth = params.StoredWidth = h.width;
  params.ImageHeight = params.StoredHeight = h.height;
  params.SampleBits = h.depth;
  params.ChannelCount = h.channels;
  params.SetResolutionX(kPsdDefaultDpi);
  params.SetResolutionY(kPsdDefaultDpi);
  params.PsdParamsFields::ClearInfo();
  params.PsdColorMode = h.mode;
  params.PsdTransparentIndex = -1;
  params.PsdLayerCount = 0;
  params.PsdLoadedEmbeddedThumbnail = false;
  params.PsdHasRealMergedData = true;
  params.PsdLargeDocument = h.large;
}

// Where the sections after the header lie, and what the reader takes from them on the way.
struct TSections {
  bool intact = true;  // every section length was read
  std::vector<TBGR> palette;
  TLayerInfo info;
  int64_t compositePos = 0;
};

// Colour mode data (768 bytes are a palette: all reds, all greens, all blues) and the image
// resources, which fill the record. Returns the position after them.
int64_t ReadModeDataAndResources(TIEStream& stream, const THeader& h, TIOParamsVals& params, TSections& sections) {
  const int64_t size = stream.Size();
  int64_t pos = h.start + kHeaderSize;
  uint32_t length = 0;
  sections.intact = ReadU32At(stream, pos, length);
  if (sections.intact && length == kPaletteBytes) {
    uint8_t p[kPaletteBytes];
    if (stream.ReadExact(p, kPaletteBytes)) {
      sections.palette.resize(256);
      for (int i = 0; i < 256; ++i) sections.palette[size_t(i)] = TBGR{p[512 + i], p[256 + i], p[i]};
    }
  }
  pos += 4 + int64_t(length);
  sections.intact = sections.intact && ReadU32At(stream, pos, length);
  if (sections.intact) ReadResources(stream, h, pos + 4, std::min<int64_t>(pos + 4 + int64_t(length), size), params);
  return pos + 4 + int64_t(length);
}

// The layer and mask section (its length is 64-bit in large documents): where its layer
// information lies; the composite follows the section.
void LocateLayerSection(TIEStream& stream, const THeader& h, int64_t pos, TIOParamsVals& params, TSections& sections) {
  const int64_t size = stream.Size();
  uint64_t sectionLength = 0;
  uint32_t hi = 0, lo = 0;
  sections.intact = sections.intact && (!h.large || ReadU32At(stream, pos, hi)) &&
                    ReadU32At(stream, pos + (h.large ? 4 : 0), lo);
  sectionLength = std::min<uint64_t>((uint64_t(hi) << 32) | lo, uint64_t(INT64_MAX / 4));
  const int64_t sectionStart = pos + h.LengthBytes();
  const int64_t sectionEnd = std::min<int64_t>(sectionStart + int64_t(sectionLength), size);
  if (sections.intact && sectionLength > 0) sections.info = LocateLayerInfo(stream, h, sectionStart, sectionEnd);
  sections.info.end = std::min(sections.info.end, size);
  params.PsdLayerCount = sections.info.count;
  sections.compositePos = sectionStart + int64_t(sectionLength);
}

// The picture: the layers composed when the stored composite is a placeholder, else the
// composite. False when the load ends here: it failed, or the composing was cancelled (a
// composite cut short by a cancel is still converted like a whole one).
bool ReadPicture(TIEStream& stream, const THeader& h, const TSections& sections, TIEBitmap& bitmap,
                 TIOParamsVals& params, bool compose, ProgressRecord& progress) {
  if (compose) {
    const TPsdFailure why = sections.intact ? ComposeFromLayers(stream, h, sections.info, bitmap, progress)
                                            : TPsdFailure::NothingToCompose;
    if (progress.Aborted()) return false;
    if (why != TPsdFailure::None) Fail(params, progress, why);
    return why == TPsdFailure::None;
  }
  TCompositeContext context{&sections.palette, params.PsdTransparentIndex, sections.info.negative};
  const TPsdFailure why = sections.intact ? ReadComposite(stream, h, sections.compositePos, stream.Size(), context,
                                                          bitmap, progress)
                                          : TPsdFailure::MissingComposite;
  if (why != TPsdFailure::None) Fail(params, progress, why);
  return why == TPsdFailure::None;
}

void ReadPsdImpl(TIEStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TPsdLayerList* layers, bool loadLayers,
                 ProgressRecord& progress) {
  progress.SetWorkUnits(100);
  progress.Report(0);
  params.PsdFailure = TPsdFailure::None;
  THeader h;
  if (!ReadHeader(stream, h)) return Fail(params, progress, TPsdFailure::BadHeader);
  FillHeaderRecord(h, params);
  TSections sections;
  const int64_t layerSectionPos = ReadModeDataAndResources(stream, h, params, sections);

  bool thumbnailUsed = false;
  if (bitmap && params.PsdUseEmbeddedThumbnail && params.PsdThumbnail) {
    bitmap->CopyFrom(*params.PsdThumbnail);
    thumbnailUsed = bitmap->HasPixels();
    params.PsdLoadedEmbeddedThumbnail = thumbnailUsed;
  }
  LocateLayerSection(stream, h, layerSectionPos, params, sections);

  // Without real merged data the stored composite is a placeholder: the layers are composed instead.
  const TLayerInfo& info = sections.info;
  const bool placeholder = !params.PsdHasRealMergedData;
  const bool wantLayers = bitmap && layers && info.count > 0 && (loadLayers || (info.count == 1 && !placeholder)) &&
                          (loadLayers || !thumbnailUsed);
  if (wantLayers && !ReadLayers(stream, h, info, *layers, progress)) return;  // aborted

  const bool layersInstead = loadLayers && layers && !layers->empty();
  if (bitmap && !thumbnailUsed && !layersInstead &&
      !ReadPicture(stream, h, sections, *bitmap, params, placeholder, progress))
    return;

  if (!params.NativePixelFormat) {
    if (bitmap && bitmap->HasPixels()) {
      ToTrueColour(*bitmap);
      if (!bitmap->HasPixels()) return Fail(params, progress, TPsdFailure::OutOfMemory);
    }
    if (layers)
      for (TPsdLayer& l : *layers)
        if (!l.IsMask && l.Bitmap) ToTrueColour(*l.Bitmap);
  }
}

}  // namespace

void ReadPsdStream(TIEStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TPsdLayerList* layers,
                   bool loadLayers, ProgressRecord& progress) {
  try {
    ReadPsdImpl(stream, bitmap, params, layers, loadLayers, progress);
  } catch (const std::exception&) {
    params.PsdFailure = TPsdFailure::OutOfMemory;  // only allocations throw here
    FailForCurrentException(progress);
  }
}

void ApplyPsdSingleLayerTransparency(TIEBitmap& bitmap, TPsdLayerList& layers, const TIOParamsVals& params) {
  if (layers.size() != 1 || params.PsdUseEmbeddedThumbnail || !bitmap.HasPixels()) return;
  TPsdLayer& layer = layers.front();
  if (!layer.Bitmap || !layer.Bitmap->HasPixels()) return;
  TIEBitmap& src = *layer.Bitmap;
  const bool layerAlpha = src.HasAlphaPlane();
  TIEBitmap& alpha = bitmap.AlphaPlane();
  const int width = bitmap.Width();
  // The layer's columns on the canvas; transparent outside the layer's rectangle.
  const int64_t x0 = std::clamp<int64_t>(layer.Left, 0, width);
  const int64_t x1 = std::clamp<int64_t>(int64_t(layer.Left) + src.Width(), 0, width);
  for (int y = 0; y < bitmap.Height(); ++y) {
    uint8_t* a = alpha.RowPointer(y);
    if (!a) continue;
    std::memset(a, 0, size_t(width));
    const int64_t ly = int64_t(y) - layer.Top;
    if (ly < 0 || ly >= src.Height() || x0 >= x1) continue;
    if (!layerAlpha) {
      std::memset(a + x0, 255, size_t(x1 - x0));
    } else if (const uint8_t* s = src.AlphaPlane().RowPointer(int(ly))) {
      std::memcpy(a + x0, s + (x0 - layer.Left), size_t(x1 - x0));
    }
  }
}

void ReadPsdStream(TIEStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, bool paramsOnly,
                   ProgressRecord& progress, std::unique_ptr<TIEMask>*) {
  if (paramsOnly) {
    ReadPsdStream(stream, nullptr, params, nullptr, false, progress);
    return;
  }
  // The loader has nowhere to keep layers: it always takes the composite, and reads a single
  // layer only for its transparency.
  TPsdLayerList layers;
  ReadPsdStream(stream, &bitmap, params, &layers, false, progress);
  if (!progress.Aborted()) ApplyPsdSingleLayerTransparency(bitmap, layers, params);
}

}  // namespace vantrel
