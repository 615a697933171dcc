// Replacing a file all at once: the bytes go to a new file in the target's folder, which is
// flushed to disk and renamed over the target, so that nobody ever sees half a file and a
// failure leaves the target as it was.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/stream.h"

namespace vantrel {

enum class TAtomicFileFailure {
  None,
  TargetIsFolder,      // the target names a folder
  CannotCreate,        // the folder refused a new file (errno says why)
  NoTemporaryName,     // every temporary name tried was taken
  WriteFailed,         // writing, flushing or closing the temporary file failed
  RenameFailed,        // the finished file could not take the target's name
};

// What to do when the folder refuses a new file but the target exists and may be written:
// fail, or write the target in place (not atomic, but the only way to keep the change).
enum class TInPlaceFallback { Never, WhenFolderLocked };

// The target's replacement, written through Stream() and put in place by Commit(). Dropped
// without Commit (or after a failure), the temporary file is removed and the target stays as
// it was.
class TAtomicFile {
 public:
  explicit TAtomicFile(std::filesystem::path target, TInPlaceFallback fallback = TInPlaceFallback::Never);
  ~TAtomicFile();
  TAtomicFile(const TAtomicFile&) = delete;
  TAtomicFile& operator=(const TAtomicFile&) = delete;

  // Creates the temporary file. False on failure (Failure() says why).
  bool Open();
  // The temporary file, for reading and writing from its start; a write that falls short is
  // remembered and fails the Commit. Only between a successful Open and Commit.
  TIEStream& Stream();
  // Flushes the temporary file to disk, gives it the target's permissions and renames it over
  // the target. False on failure; the target is then unchanged.
  bool Commit();

  // A failure so far, a short write through Stream() included.
  bool Failed() const { return Failure() != TAtomicFileFailure::None; }
  TAtomicFileFailure Failure() const;
  int ErrorNumber() const;
  // "cannot write <target>: <system reason>" and the like.
  std::string FailureText() const;
  const std::filesystem::path& Target() const { return target_; }

 private:
  class TTemporaryStream;
  void Fail(TAtomicFileFailure failure, int err);
  bool OpenInPlace();

  std::filesystem::path target_;
  TInPlaceFallback fallback_;
  std::filesystem::path temp_;  // empty when writing in place
  std::unique_ptr<TTemporaryStream> stream_;
  bool committed_ = false;
  TAtomicFileFailure failure_ = TAtomicFileFailure::None;
  int errno_ = 0;
};

// Replaces `target` with `bytes` through a TAtomicFile. False on failure; `failure` and
// `failureText` (both optional) then receive why.
bool ReplaceFileAtomically(const std::filesystem::path& target, const std::vector<uint8_t>& bytes,
                           TInPlaceFallback fallback = TInPlaceFallback::Never,
                           TAtomicFileFailure* failure = nullptr, std::string* failureText = nullptr);

}  // namespace vantrel
