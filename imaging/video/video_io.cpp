// Placeholder until video frames are read: no video file opens.
#include "imaging/core/imageio.h"
#include "imaging/video/video_state.h"

namespace vantrel {

int TImageIO::OpenAVIFile(const std::filesystem::path&) { return 0; }
void TImageIO::LoadFromAVI(int) {}
void TImageIO::CloseAVIFile() { video_.reset(); }
int TImageIO::OpenMediaFile(const std::filesystem::path&) { return 0; }
void TImageIO::LoadFromMediaFile(int) {}
void TImageIO::CloseMediaFile() { video_.reset(); }

}  // namespace vantrel
