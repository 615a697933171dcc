// tests: one GoogleTest or Qt Test executable per folder; support/ holds what they share.
//
// Helpers shared by the test executables: fixture and corpus locations, manifest rows.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::test {

// tests/data
std::filesystem::path DataDir();

// ../shared/corpus/<format>, or nullopt when the shared corpus is absent.
std::optional<std::filesystem::path> CorpusDir(const std::string& format);

// One row of ../shared/corpus/MANIFEST.tsv.
struct ManifestRow {
  std::string relativePath;  // relative to the corpus root, e.g. "bmp/bmpsuite/g/pal8.bmp"
  std::string source;
  std::string licence;
  std::string note;
  std::filesystem::path fullPath;
};
// Rows whose relative path starts with "<format>/"; empty when the corpus is absent.
std::vector<ManifestRow> ManifestRows(const std::string& format);

std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

// A fresh empty folder under the system temporary folder, removed when the object dies.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace vantrel::test

// Skips the current test with a clear message when the shared corpus is absent.
#define VANTREL_REQUIRE_CORPUS(format, dirVar)                                                   \
  auto dirVar##_opt = ::vantrel::test::CorpusDir(format);                                       \
  if (!dirVar##_opt) GTEST_SKIP() << "shared corpus not found (../shared/corpus/" << (format) \
                                  << "); skipping real-file test";                              \
  const std::filesystem::path dirVar = *dirVar##_opt
