// Fields of the parameter record that the JPEG reader fills and its callers read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/core/types.h"

namespace vantrel {

// Colour space of the JPEG data as stored in the file.
enum TJpegColorSpace : uint8_t {
  ioJPEG_UNKNOWN = 0,
  ioJPEG_GRAYLEV = 1,
  ioJPEG_RGB = 2,
  ioJPEG_YCbCr = 3,
  ioJPEG_CMYK = 4,
  ioJPEG_YCbCrK = 5,
};

// Decoder scale: Automatic picks the smallest output that still covers the requested size.
enum TJpegScale : uint8_t {
  ioJPEG_AUTOCALC = 0,
  ioJPEG_FULLSIZE = 1,
  ioJPEG_HALF = 2,
  ioJPEG_QUARTER = 3,
  ioJPEG_EIGHTH = 4,
};

enum TJpegDCTMethod : uint8_t {
  ioJPEG_ISLOW = 0,  // accurate integer
  ioJPEG_IFAST = 1,  // fast integer
  ioJPEG_FLOAT = 2,
};

// One kept marker segment: COM (0xFE) or APP0..APP15 (0xE0..0xEF), payload without the length.
struct TJpegMarker {
  uint8_t Marker = 0;
  std::vector<uint8_t> Data;
};

struct JpegParamsFields {
  // ---- requests (kept by ClearInfo) ----
  TJpegScale JpegScale = ioJPEG_FULLSIZE;
  // Size the automatic scale must still cover; both must be above 0, else full size.
  int JpegRequestedWidth = 0;
  int JpegRequestedHeight = 0;
  TJpegDCTMethod JpegDCTMethod = ioJPEG_ISLOW;
  // When set, a full load returns the EXIF thumbnail instead of the picture, if the file has one
  // and it decodes; the record still describes the picture itself (sizes, markers).
  bool JpegUseEmbeddedThumbnail = false;

  // ---- information from the last file read ----
  TJpegColorSpace JpegColorSpace = ioJPEG_UNKNOWN;
  bool JpegProgressive = false;
  std::vector<TJpegMarker> JpegMarkers;
  // The EXIF thumbnail (a complete JPEG stream), empty when the file has none.
  std::vector<uint8_t> JpegEmbeddedThumbnail;
  // True when the last full load returned the embedded thumbnail rather than the picture.
  bool JpegLoadedEmbeddedThumbnail = false;

  // Empties the descriptive information (tag texts, metadata) before a read.
  void ClearInfo() {
    JpegMarkers.clear();
    JpegEmbeddedThumbnail.clear();
  }
};

}  // namespace vantrel
