/*
 * Finds fixtures and corpus files, reads the manifest, moves whole files in and out of memory, and
 * owns temporary folders. CorpusDir and ManifestRows both go through CorpusRoot, so the
 * VANTREL_CORPUS environment variable redirects the two together and otherwise the compiled-in
 * path applies. A missing corpus gives nullopt or an empty list, not an error.
 */
#include "support/test_support.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace vantrel::test {

namespace fs = std::filesystem;

fs::path DataDir() { return fs::path(VANTREL_TEST_DATA); }

static fs::path CorpusRoot() {
  if (const char* env = std::getenv("VANTREL_CORPUS")) return fs::path(env);
  return fs::path(VANTREL_CORPUS);
}

std::optional<fs::path> CorpusDir(const std::string& format) {
  fs::path dir = CorpusRoot() / format;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return std::nullopt;
  return dir;
}

std::vector<ManifestRow> ManifestRows(const std::string& format) {
  std::vector<ManifestRow> rows;
  std::ifstream in(CorpusRoot() / "MANIFEST.tsv");
  std::string line;
  bool header = true;
  while (std::getline(in, line)) {
    if (header) {
      header = false;
      continue;
    }
    std::vector<std::string> cols;
    std::stringstream ss(line);
    std::string col;
    while (std::getline(ss, col, '\t')) cols.push_back(col);
    // The prefix must match at position 0, slash included, so "tiff" does not take "tiff2/a.tif".
    // Seven columns are needed because cols[6] is read below.
    if (cols.size() < 7 || cols[0].rfind(format + "/", 0) != 0) continue;
    ManifestRow row;
    row.relativePath = cols[0];
    row.source = cols[1];
    row.licence = cols[4];
    row.note = cols[6];
    row.fullPath = CorpusRoot() / cols[0];
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<uint8_t> ReadFileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

TempDir::TempDir() {
  std::string tmpl = (fs::temp_directory_path() / "vantrel-test-XXXXXX").string();
  // mkdtemp overwrites the X characters in place, so it needs a writable, null-terminated copy.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (char* made = ::mkdtemp(buf.data())) path_ = made;
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  if (!path_.empty()) fs::remove_all(path_, ec);
}

}  // namespace vantrel::test
