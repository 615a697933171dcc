// Placeholder until format detection exists: dispatch fails cleanly.
#include "imaging/core/imageio.h"

namespace vantrel {

void TImageIO::LoadFromFile(const std::filesystem::path&) { aborting_ = true; DoFinishWork(); }
void TImageIO::LoadFromFileFormat(const std::filesystem::path&, int) { aborting_ = true; DoFinishWork(); }
void TImageIO::LoadFromFileByExtension(const std::filesystem::path&) { aborting_ = true; DoFinishWork(); }
void TImageIO::LoadFromStreamFormat(TIEStream&, int) { aborting_ = true; DoFinishWork(); }
void TImageIO::ParamsFromFile(const std::filesystem::path&) { params_.FileFormat = fmtUnknown; }
void TImageIO::ParamsFromStreamFormat(TIEStream&, int) { params_.FileFormat = fmtUnknown; }

}  // namespace vantrel
