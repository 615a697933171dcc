// Placeholder until metafiles are rasterised: loads fail cleanly.
#include "imaging/core/imageio.h"

namespace vantrel {

void TImageIO::LoadMetaFile(const std::filesystem::path&) {
  SetAborting(true);
  DoFinishWork();
}

}  // namespace vantrel
