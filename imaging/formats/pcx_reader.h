// PCX images and multi-page DCX containers: the pieces that detection and strip loading
// share with the readers (the readers themselves are declared in imaging/core/readers.h).
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/core/reader.h"

namespace vantrel {

inline constexpr uint32_t kDcxIdentifier = 0x3ADE68B1;
inline constexpr int kDcxMaxPages = 1024;

// Reads one PCX image of byteCount bytes starting at the stream's position.
void ReadPcxImage(TIEStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, bool paramsOnly,
                  ProgressRecord& progress, int64_t byteCount);

// The page offset table read from the current position (just after the identifier): entries up
// to the first 0, the end of the stream or 1024 entries, whichever comes first.
std::vector<int64_t> DcxPageOffsets(TIEStream& stream);

// Per page: the bytes from its offset to the next larger offset of the table, or to the end of
// the stream for the last page.
std::vector<int64_t> DcxPageSizes(int64_t streamSize, const std::vector<int64_t>& offsets);

// Content test: the identifier, and every page offset below the stream size. The position is restored.
bool IsDcxStream(TIEStream& stream);

}  // namespace vantrel
