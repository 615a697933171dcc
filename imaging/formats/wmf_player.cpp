// Windows metafile (WMF) record player. Placeholder until the player lands.
#include "imaging/formats/metafile_player.h"

namespace vantrel {

TMetafilePlay PlayWmf(const uint8_t*, size_t, TMetaCanvas&) { return TMetafilePlay::NotMetafile; }

}  // namespace vantrel
