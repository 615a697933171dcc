#include "imaging/core/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

// Sanitizer runtimes, when linked, would turn a failure in the child into a report of the
// parent (and libFuzzer into a crash file): the child turns that off.
extern "C" void __sanitizer_set_death_callback(void (*)(void)) __attribute__((weak));

namespace vantrel {

SharedRegion::SharedRegion(size_t bytes) {
  if (bytes == 0) return;
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return;
  data_ = static_cast<uint8_t*>(p);
  size_ = bytes;
}

SharedRegion::~SharedRegion() {
  if (data_) munmap(data_, size_);
}

namespace {

[[noreturn]] void RunChild(const std::function<bool()>& work) {
  // A crash ends the child at once: no sanitizer or fuzzer handler runs in it.
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP}) signal(sig, SIG_DFL);
  // A damaged file is not worth a core dump.
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(nullptr);
  const int null = open("/dev/null", O_RDWR);
  if (null >= 0) {
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    close(null);
  }
  bool ok = false;
  try {
    ok = work();
  } catch (...) {
    ok = false;
  }
  _exit(ok ? 0 : 1);
}

}  // namespace

bool RunInChild(const std::function<bool()>& work, int64_t timeoutMs, const std::function<bool()>& cancelled) {
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) RunChild(work);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  auto pause = std::chrono::microseconds(20);
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return false;  // e.g. SIGCHLD ignored: the status is lost
    if (std::chrono::steady_clock::now() >= deadline || (cancelled && cancelled())) {
      kill(pid, SIGKILL);
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return false;
    }
    std::this_thread::sleep_for(pause);
    pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(2));
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace vantrel
