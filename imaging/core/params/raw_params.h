// Fields of the parameter record that the camera RAW reader fills and its callers read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/core/types.h"

namespace vantrel {

struct RawParamsFields {
  // ---- requests (kept by ClearInfo) ----
  // When set, a full load returns the camera's embedded preview, if the file has one.
  bool RawUseEmbeddedThumbnail = false;
  // Use the white balance the camera recorded (else the decoder's daylight balance).
  bool RawUseCameraWB = true;

  // ---- information from the last file read ----
  std::string RawMake;
  std::string RawModel;
  // Size of the embedded preview (0 x 0 when the file has none).
  int RawThumbnailWidth = 0;
  int RawThumbnailHeight = 0;
  // True when the last full load returned the embedded preview rather than the picture.
  bool RawLoadedEmbeddedThumbnail = false;

  // Empties the descriptive information (tag texts, metadata) before a read.
  void ClearInfo() {
    RawMake.clear();
    RawModel.clear();
  }
};

}  // namespace vantrel
