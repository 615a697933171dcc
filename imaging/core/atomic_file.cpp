/*
 * Builds a file's replacement under a random name in the target's own folder and puts it in place
 * by rename. Callers go through Open, Stream and Commit in that order; Commit gathers any write
 * error, flushes, copies the mode bits, closes and renames, and the destructor unlinks a temporary
 * file that was not committed. The first recorded failure sticks, while a short write is held in
 * the stream until Commit moves it over. An empty temp_ means writing in place and switches off
 * the unlink, the mode copy and the rename.
 */
#include "imaging/core/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

namespace vantrel {

namespace {

constexpr int kTemporaryNameAttempts = 100;

// ".<target name>.<16 hex digits>.tmp": hidden, and never the name of a file we would keep.
std::filesystem::path TemporaryName(const std::filesystem::path& target, uint64_t random) {
  std::filesystem::path dir = target.parent_path();
  // A bare file name has no parent path. Staying in the target's folder matters because rename
  // cannot cross file systems.
  if (dir.empty()) dir = ".";
  char suffix[17];
  std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random));
  std::string name(".");
  name += target.filename().string();
  name += '.';
  name += suffix;
  name += ".tmp";
  return dir / name;
}

// Only these errors permit the in-place fallback; a full disk (ENOSPC), for one, does not, so the
// target is not truncated then.
bool FolderRefused(int err) { return err == EACCES || err == EPERM || err == EROFS; }

}  // namespace

// The temporary file as a stream that remembers the first write falling short.
class TAtomicFile::TTemporaryStream : public TIEFileStream {
 public:
  using TIEFileStream::TIEFileStream;

  int64_t Write(const void* buffer, int64_t count) override {
    // Cleared first so that a short write which sets no errno is recorded as EIO and not as some
    // stale earlier error.
    errno = 0;
    const int64_t done = TIEFileStream::Write(buffer, count);
    if (done < count && writeErrno_ == 0) writeErrno_ = errno != 0 ? errno : EIO;
    return done;
  }
  int WriteErrno() const { return writeErrno_; }

 private:
  int writeErrno_ = 0;
};

TAtomicFile::TAtomicFile(std::filesystem::path target, TInPlaceFallback fallback)
    : target_(std::move(target)), fallback_(fallback) {}

TAtomicFile::~TAtomicFile() {
  stream_.reset();
  if (!temp_.empty() && !committed_) ::unlink(temp_.c_str());
}

// The first failure wins, so a later one cannot hide the original cause and its errno.
void TAtomicFile::Fail(TAtomicFileFailure failure, int err) {
  if (failure_ != TAtomicFileFailure::None) return;
  failure_ = failure;
  errno_ = err;
}

TAtomicFileFailure TAtomicFile::Failure() const {
  // Makes Failed() true as soon as a write falls short, before Commit has copied the error into
  // failure_.
  if (failure_ == TAtomicFileFailure::None && stream_ && stream_->WriteErrno() != 0)
    return TAtomicFileFailure::WriteFailed;
  return failure_;
}

int TAtomicFile::ErrorNumber() const {
  if (failure_ == TAtomicFileFailure::None && stream_) return stream_->WriteErrno();
  return errno_;
}

bool TAtomicFile::Open() {
  std::error_code ec;
  // With the error_code overload a failed query throws nothing and counts as "not a folder".
  if (std::filesystem::is_directory(target_, ec)) {
    Fail(TAtomicFileFailure::TargetIsFolder, EISDIR);
    return false;
  }
  std::random_device rd;
  std::mt19937_64 rng(uint64_t(rd()) << 32 ^ uint64_t(rd()) ^ uint64_t(::getpid()));
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    const std::filesystem::path temp = TemporaryName(target_, rng());
    // 0666 less the umask, as a file created directly would get.
    const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      stream_ = std::make_unique<TTemporaryStream>(fd);
      temp_ = temp;
      return true;
    }
    if (errno == EEXIST) continue;
    // Saved because the system calls in OpenInPlace may change errno, and the folder's refusal is
    // what gets reported.
    const int err = errno;
    if (fallback_ == TInPlaceFallback::WhenFolderLocked && FolderRefused(err) && OpenInPlace()) return true;
    Fail(TAtomicFileFailure::CannotCreate, err);
    return false;
  }
  Fail(TAtomicFileFailure::NoTemporaryName, EEXIST);
  return false;
}

bool TAtomicFile::OpenInPlace() {
  if (::access(target_.c_str(), W_OK) != 0) return false;
  // Without O_CREAT only an existing target is opened, and O_TRUNC empties it at once.
  const int fd = ::open(target_.c_str(), O_RDWR | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return false;
  stream_ = std::make_unique<TTemporaryStream>(fd);
  return true;
}

TIEStream& TAtomicFile::Stream() { return *stream_; }

bool TAtomicFile::Commit() {
  if (failure_ != TAtomicFileFailure::None || !stream_) return false;
  int err = stream_->WriteErrno();
  // fsync reports what the kernel could not write back, so closing cannot fail after it.
  if (err == 0 && !stream_->Flush()) err = errno;
  struct stat st{};
  // Needs the descriptor, so it comes before the stream is closed. The mask strips the file type:
  // 0100644 becomes 0644. A target that does not exist yet fails the stat, and the new file keeps
  // its creation mode.
  if (err == 0 && !temp_.empty() && ::stat(target_.c_str(), &st) == 0)
    ::fchmod(stream_->Descriptor(), st.st_mode & 07777);
  if (err != 0) {
    Fail(TAtomicFileFailure::WriteFailed, err);
    return false;
  }
  stream_.reset();
  if (!temp_.empty() && ::rename(temp_.c_str(), target_.c_str()) != 0) {
    Fail(TAtomicFileFailure::RenameFailed, errno);
    return false;
  }
  committed_ = true;
  return true;
}

std::string TAtomicFile::FailureText() const {
  const std::string target = target_.string();
  const int err = ErrorNumber();
  switch (Failure()) {
    case TAtomicFileFailure::None: return {};
    case TAtomicFileFailure::TargetIsFolder: return "cannot create " + target + ": it is a folder";
    case TAtomicFileFailure::CannotCreate: return "cannot create " + target + ": " + std::strerror(err);
    case TAtomicFileFailure::NoTemporaryName: return "cannot create a temporary file beside " + target;
    case TAtomicFileFailure::WriteFailed:
    case TAtomicFileFailure::RenameFailed: return "cannot write " + target + ": " + std::strerror(err);
  }
  return {};
}

bool ReplaceFileAtomically(const std::filesystem::path& target, const std::vector<uint8_t>& bytes,
                           TInPlaceFallback fallback, TAtomicFileFailure* failure, std::string* failureText) {
  TAtomicFile file(target, fallback);
  if (file.Open()) {
    // Empty input skips the write but still commits, which leaves an empty target.
    if (!bytes.empty()) file.Stream().Write(bytes.data(), int64_t(bytes.size()));
    file.Commit();  // a short write fails here
  }
  if (failure) *failure = file.Failure();
  if (failureText) *failureText = file.FailureText();
  return !file.Failed();
}

}  // namespace vantrel
