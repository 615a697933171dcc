// Temporary pixel files and the machine facts the raster's storage rules depend on.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "imaging/core/stream.h"

namespace vantrel {

// The folder temporary pixel files go to: `preferred` when not empty, else $TMPDIR, else /tmp.
std::filesystem::path TemporaryFolder(const std::string& preferred);

// Creates a new, exclusively owned temporary file "IMG-xxxxxx.tmp" in `folder` (see
// TemporaryFolder) with room for `size` bytes. The name is removed from the folder at once,
// so the file disappears with its descriptor whatever happens to the process.
// Throws StreamError "Unable to create <name>" when the file or its space cannot be had.
// `createdName` (optional) receives the name the file was created under.
std::unique_ptr<TIEFileStream> CreateTemporaryFile(const std::string& folder, uint64_t size,
                                                   std::string* createdName = nullptr);

// Total physical memory in bytes; 0 when the system does not say.
uint64_t TotalPhysicalMemory();

// The temporary-file threshold a new raster starts with: the module setting when it is not
// -1, else Trunc(total physical memory / 1.3), else 32 MiB when the memory size is unknown.
uint64_t DefaultTempFileThreshold();

}  // namespace vantrel
