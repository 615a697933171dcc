// Fields of the parameter record that the psd reader fills and its callers read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/types.h"

namespace vantrel {

class TIEBitmap;

// Why the last PSD read failed; None after a read that succeeded or was cancelled.
enum class TPsdFailure : uint8_t {
  None,
  BadHeader,            // not a document: signature, version, channels, depth or mode out of range
  UnsupportedLayout,    // a colour mode and depth combination that is not decoded
  UnsupportedCompression,  // composite data in a compression we do not decode
  MissingComposite,     // the file ends before the composite, or the composite cannot be allocated
  NothingToCompose,     // no merged picture is stored and no layer could be read in its place
  OutOfMemory,          // a raster could not be allocated
};

struct PsdParamsFields {
  // ---- requests (kept by ClearInfo) ----
  // When set, a full load returns the document's thumbnail resource instead of its composite,
  // if the file has one that decodes (strip thumbnails).
  bool PsdUseEmbeddedThumbnail = false;
  // Read every layer into the caller's layer list instead of the composite (never set by the
  // program itself).
  bool PsdLoadLayers = false;

  // ---- information from the last file read ----
  int PsdColorMode = 0;  // 0 bitmap, 1 grey, 2 indexed, 3 RGB, 4 CMYK, 7 multichannel, 8 duotone, 9 Lab
  int PsdTransparentIndex = -1;  // resource 1047 of an indexed document, -1 when absent
  int PsdLayerCount = 0;         // layer count of the layer section (absolute value)
  // Resource 1057: false when the stored composite is only a placeholder (the picture was then
  // composed from the layers).
  bool PsdHasRealMergedData = true;
  bool PsdLargeDocument = false;  // version 2 (PSB)
  TPsdFailure PsdFailure = TPsdFailure::None;
  // Metadata resources, stored only (the program never interprets them).
  std::vector<uint8_t> PsdIPTC;        // resource 1028
  std::vector<uint8_t> PsdICCProfile;  // resource 1039, never applied to the pixels
  std::string PsdXMP;                  // resource 1060
  // The thumbnail resource (1036) decoded to ie24RGB; empty when the file has none that decodes.
  // Shared so that copies of the record stay cheap; never changed once read.
  std::shared_ptr<const TIEBitmap> PsdThumbnail;
  // True when the last full load returned the thumbnail rather than the composite.
  bool PsdLoadedEmbeddedThumbnail = false;

  // Empties the descriptive information (tag texts, metadata) before a read.
  void ClearInfo() {
    PsdIPTC.clear();
    PsdICCProfile.clear();
    PsdXMP.clear();
    PsdThumbnail.reset();
  }
};

}  // namespace vantrel
