#include "imaging/frames/frame_route.h"

#include "imaging/core/format_table.h"
#include "imaging/core/types.h"

namespace vantrel {

bool LoadsAsGif(const std::filesystem::path& file, int code) {
  if (code == fmtGIF) return true;
  if (code == fmtTIFF || code == fmtICO || code == fmtDCX || code == fmtAVI) return false;
  return LowerExtension(file) == ".gif";
}

}  // namespace vantrel
