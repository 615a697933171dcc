// Placeholder until the GIF writer exists.
#include "imaging/core/imageio.h"

namespace vantrel {

bool TImageIO::SaveGifFile(const std::filesystem::path&) { aborting_ = true; return false; }
bool TImageIO::SaveGifStream(TIEStream&) { aborting_ = true; return false; }
int TImageIO::InsertGifFrame(const std::filesystem::path&) { aborting_ = true; return 0; }

}  // namespace vantrel
