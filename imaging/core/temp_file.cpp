#include "imaging/core/temp_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "imaging/core/bitmap.h"

namespace vantrel {

std::filesystem::path TemporaryFolder(const std::string& preferred) {
  if (!preferred.empty()) return std::filesystem::path(preferred);
  const char* env = std::getenv("TMPDIR");
  if (env && *env) return std::filesystem::path(env);
  return std::filesystem::path("/tmp");
}

std::unique_ptr<TIEFileStream> CreateTemporaryFile(const std::string& folder, uint64_t size,
                                                   std::string* createdName) {
  const std::string templ = (TemporaryFolder(folder) / "IMG-XXXXXX.tmp").string();
  std::vector<char> name(templ.begin(), templ.end());
  name.push_back('\0');
  // mkostemps picks a free name and creates the file in one step: no window in which another
  // process could take the name between the check and the creation.
  const int fd = ::mkostemps(name.data(), 4, O_CLOEXEC);
  if (fd < 0) throw StreamError("Unable to create " + templ);
  const std::string created(name.data());
  ::unlink(name.data());
  auto file = std::make_unique<TIEFileStream>(fd);
  if (size > uint64_t(INT64_MAX)) throw StreamError("Unable to create " + created);
  if (size > 0) {
    // Reserve the blocks now so that a full disk fails here, not in a later row write-back.
    int rc = ::posix_fallocate(fd, 0, off_t(size));
    if (rc == EOPNOTSUPP || rc == EINVAL) rc = file->SetSize(int64_t(size)) ? 0 : -1;
    if (rc != 0) throw StreamError("Unable to create " + created);
  }
  if (createdName) *createdName = created;
  return file;
}

uint64_t TotalPhysicalMemory() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || pageSize <= 0) return 0;
  const uint64_t p = uint64_t(pages), s = uint64_t(pageSize);
  if (p > UINT64_MAX / s) return UINT64_MAX;
  return p * s;
}

uint64_t DefaultTempFileThreshold() {
  const int64_t setting = BitmapSettings().DefaultTempFileThreshold;
  if (setting != -1) return setting < 0 ? 0 : uint64_t(setting);
  const uint64_t total = TotalPhysicalMemory();
  if (total == 0) return uint64_t(32) << 20;
  return uint64_t(double(total) / 1.3);
}

}  // namespace vantrel
