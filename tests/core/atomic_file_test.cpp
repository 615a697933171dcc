// Replacing a file all at once: success puts the new bytes in place with the old file's
// permissions; any failure leaves the target as it was and no temporary file behind.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <functional>

#include "imaging/core/atomic_file.h"
#include "support/test_support.h"

namespace vantrel::test {
namespace {

size_t EntriesIn(const std::filesystem::path& folder) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++n;
  return n;
}

// Lets writes fail with EFBIG beyond `limit` bytes per file while it lives.
class TFileSizeLimit {
 public:
  explicit TFileSizeLimit(rlim_t limit) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit r = saved_;
    r.rlim_cur = limit;
    ::setrlimit(RLIMIT_FSIZE, &r);
  }
  ~TFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit saved_{};
  void (*oldHandler_)(int) = nullptr;
};

TEST(AtomicFile, ReplacesTheTargetKeepingItsPermissions) {
  TempDir dir;
  const auto target = dir / "out.gif";
  WriteFileBytes(target, {1, 2, 3, 4, 5});
  ::chmod(target.c_str(), 0640);
  ASSERT_TRUE(ReplaceFileAtomically(target, {9, 8}));
  EXPECT_EQ(ReadFileBytes(target), (std::vector<uint8_t>{9, 8}));
  struct stat st{};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(EntriesIn(dir.path()), 1u);

  // A new target, and bytes patched through the stream before the commit.
  const auto fresh = dir / "new.bin";
  TAtomicFile file(fresh);
  ASSERT_TRUE(file.Open());
  const uint8_t bytes[] = {1, 2, 3, 4}, patch[] = {7};
  file.Stream().Write(bytes, 4);
  file.Stream().SetPosition(1);
  file.Stream().Write(patch, 1);
  EXPECT_FALSE(std::filesystem::exists(fresh));  // nothing shows before the commit
  ASSERT_TRUE(file.Commit());
  EXPECT_EQ(ReadFileBytes(fresh), (std::vector<uint8_t>{1, 7, 3, 4}));
  EXPECT_EQ(EntriesIn(dir.path()), 2u);
}

TEST(AtomicFile, FailureLeavesTheTargetAndNoTemporary) {
  const std::vector<uint8_t> old{1, 2, 3}, big(4096, 0xAB);
  // Each case tries to replace `target` and gives the failure reported (None: no failure
  // reported, but no commit either).
  struct Case {
    const char* name;
    std::function<TAtomicFileFailure(const std::filesystem::path& target)> replace;
    TAtomicFileFailure expected;
  };
  const Case cases[] = {
      {"a short write",
       [&](const std::filesystem::path& t) {
         TFileSizeLimit limit(1000);
         TAtomicFileFailure failure = TAtomicFileFailure::None;
         EXPECT_FALSE(ReplaceFileAtomically(t, big, TInPlaceFallback::Never, &failure));
         return failure;
       },
       TAtomicFileFailure::WriteFailed},
      {"dropped before the commit",
       [&](const std::filesystem::path& t) {
         TAtomicFile file(t);
         EXPECT_TRUE(file.Open());
         file.Stream().Write(big.data(), int64_t(big.size()));
         return file.Failure();
       },
       TAtomicFileFailure::None},
      {"a folder that is not there",
       [&](const std::filesystem::path& t) {
         TAtomicFile file(t.parent_path() / "gone" / "x.gif");
         EXPECT_FALSE(file.Open());
         return file.Failure();
       },
       TAtomicFileFailure::CannotCreate},
      {"a target that is a folder",
       [&](const std::filesystem::path& t) {
         TAtomicFile file(t.parent_path());
         EXPECT_FALSE(file.Open());
         EXPECT_NE(file.FailureText().find("it is a folder"), std::string::npos);
         return file.Failure();
       },
       TAtomicFileFailure::TargetIsFolder},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const auto target = dir / "out.gif";
    WriteFileBytes(target, old);
    EXPECT_EQ(c.replace(target), c.expected) << c.name;
    EXPECT_EQ(ReadFileBytes(target), old) << c.name;
    EXPECT_EQ(EntriesIn(dir.path()), 1u) << c.name;
  }
}

}  // namespace
}  // namespace vantrel::test
