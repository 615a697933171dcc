/*
 * Runs a reference decoder as a child process and returns the PAM images it wrote, remembering
 * results on disk. RunReference derives a key from the file's bytes and the command, answers from
 * the cache if it can, and otherwise has Run write to a partial file that is parsed and then kept
 * or removed.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <system_error>

#include "reference/picture.h"
#include "support/test_support.h"

extern char** environ;

namespace vantrel::test::reference {
namespace {

namespace fs = std::filesystem;

uint64_t Fnv1a(uint64_t h, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
  return h;
}

std::string CacheKey(const std::vector<std::string>& args, const std::vector<uint8_t>& content) {
  uint64_t h = Fnv1a(0xcbf29ce484222325ull, content.data(), content.size());
  // The size + 1 hashes the terminating NUL too, so the arguments "ab", "c" and "a", "bc" give
  // different keys.
  for (const std::string& a : args) h = Fnv1a(h, a.c_str(), a.size() + 1);
  char key[17];
  std::snprintf(key, sizeof key, "%016llx", static_cast<unsigned long long>(h));
  return key;
}

// Runs the command with its standard output in `out`; true when it exits with
// status 0.
bool Run(const std::vector<std::string>& args, const fs::path& out) {
  std::vector<char*> argv;
  // The pointers borrow from args, which must stay unchanged until the spawn.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    // A signal may interrupt the wait; giving up then would leave the child running.
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

Frames RunReference(const std::vector<std::string>& args, const fs::path& file, const fs::path& cacheDir) {
  const std::string key = CacheKey(args, ReadFileBytes(file));
  std::error_code ec;
  const fs::path dir = cacheDir.empty() ? fs::temp_directory_path() : cacheDir;
  fs::create_directories(dir, ec);
  const fs::path pam = dir / (key + ".pam");
  const fs::path refused = dir / (key + ".refused");
  if (!cacheDir.empty()) {
    if (fs::exists(refused, ec)) return std::nullopt;
    if (fs::exists(pam, ec)) return ParsePamSequence(ReadFileBytes(pam));
  }
  // The process id keeps test processes running side by side from writing to the same file.
  const fs::path partial = dir / (key + ".part" + std::to_string(::getpid()));
  const bool ok = Run(args, partial);
  Frames frames = ok ? ParsePamSequence(ReadFileBytes(partial)) : std::nullopt;
  // Renaming only after a successful parse means that a cached .pam is complete, even if a run is
  // interrupted.
  if (!cacheDir.empty() && frames)
    fs::rename(partial, pam, ec);
  else if (!cacheDir.empty())
    WriteFileBytes(refused, {});
  fs::remove(partial, ec);
  return frames;
}

}  // namespace vantrel::test::reference
