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
  if (dir.empty()) dir = ".";
  char suffix[17];
  std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random));
  return dir / ("." + target.filename().string() + "." + suffix + ".tmp");
}

bool FolderRefused(int err) { return err == EACCES || err == EPERM || err == EROFS; }

}  // namespace

// The temporary file as a stream that remembers the first write falling short.
class TAtomicFile::TTemporaryStream : public TIEStream {
 public:
  explicit TTemporaryStream(int fd) : fd_(fd) {}
  ~TTemporaryStream() override { Close(); }

  int64_t Read(void* buffer, int64_t count) override {
    int64_t done = 0;
    auto* out = static_cast<uint8_t*>(buffer);
    while (done < count) {
      const ssize_t n = ::pread(fd_, out + done, size_t(count - done), pos_ + done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += n;
    }
    pos_ += done;
    return done;
  }
  int64_t Write(const void* buffer, int64_t count) override {
    int64_t done = 0;
    const auto* in = static_cast<const uint8_t*>(buffer);
    while (done < count) {
      const ssize_t n = ::pwrite(fd_, in + done, size_t(count - done), pos_ + done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (writeErrno_ == 0) writeErrno_ = n < 0 ? errno : EIO;
        break;
      }
      done += n;
    }
    pos_ += done;
    return done;
  }
  int64_t Seek(int64_t offset, SeekOrigin origin) override {
    const int64_t base = origin == SeekOrigin::Begin ? 0 : origin == SeekOrigin::Current ? pos_ : Size();
    if (base + offset < 0) return -1;
    pos_ = base + offset;
    return pos_;
  }
  int64_t Size() override {
    struct stat st{};
    return ::fstat(fd_, &st) == 0 ? int64_t(st.st_size) : 0;
  }

  int Descriptor() const { return fd_; }
  int WriteErrno() const { return writeErrno_; }
  // Closes the file once; the errno of a failed close, else 0.
  int Close() {
    if (fd_ < 0) return 0;
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0 ? 0 : errno;
  }

 private:
  int fd_;
  int64_t pos_ = 0;
  int writeErrno_ = 0;
};

TAtomicFile::TAtomicFile(std::filesystem::path target, TInPlaceFallback fallback)
    : target_(std::move(target)), fallback_(fallback) {}

TAtomicFile::~TAtomicFile() {
  stream_.reset();
  if (!temp_.empty() && !committed_) ::unlink(temp_.c_str());
}

void TAtomicFile::Fail(TAtomicFileFailure failure, int err) {
  if (failure_ != TAtomicFileFailure::None) return;
  failure_ = failure;
  errno_ = err;
}

TAtomicFileFailure TAtomicFile::Failure() const {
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
  const int fd = ::open(target_.c_str(), O_RDWR | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return false;
  stream_ = std::make_unique<TTemporaryStream>(fd);
  return true;
}

TIEStream& TAtomicFile::Stream() { return *stream_; }

bool TAtomicFile::Commit() {
  if (failure_ != TAtomicFileFailure::None || !stream_) return false;
  const int fd = stream_->Descriptor();
  int err = stream_->WriteErrno();
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  struct stat st{};
  if (err == 0 && !temp_.empty() && ::stat(target_.c_str(), &st) == 0) ::fchmod(fd, st.st_mode & 07777);
  const int closeErr = stream_->Close();
  if (err == 0) err = closeErr;
  if (err != 0) {
    Fail(TAtomicFileFailure::WriteFailed, err);
    return false;
  }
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
    if (!bytes.empty()) file.Stream().Write(bytes.data(), int64_t(bytes.size()));
    file.Commit();  // a short write fails here
  }
  if (failure) *failure = file.Failure();
  if (failureText) *failureText = file.FailureText();
  return !file.Failed();
}

}  // namespace vantrel
