// The desktop's system half of the backend contract (platform/backends/backend.h): POSIX.
#include "platform/backends/backend.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace platform::backend {
namespace {

// The program's path: `name` itself when it has a slash, else the first executable of that name on
// PATH. Empty when there is none.
std::string findProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : "";
  const char* env = std::getenv("PATH");
  std::string path = env && *env ? env : "/usr/local/bin:/usr/bin:/bin";
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(start, end - start);
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

// A fork in the child of a process with threads: the async-signal-safe form where glibc has it.
pid_t forkInChild() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  return _Fork();
#else
  return fork();
#endif
}

// Starts a program with an argument vector (no shell) without waiting for it to end. A child forks
// the program's process and ends at once; the child is reaped here, and the program, whose parent is
// gone, belongs to init, which reaps it when it ends: no zombie is left behind. Whether the program
// could be started comes back through a pipe that closes on its exec.
bool spawnDetached(const std::vector<std::string>& args, std::string& error) {
  std::string program = findProgram(args.at(0));
  if (program.empty()) {
    error = args[0] + " was not found";
    return false;
  }
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    error = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  pid_t child = fork();
  if (child < 0) {
    error = std::string("fork: ") + std::strerror(errno);
    close(report[0]);
    close(report[1]);
    return false;
  }
  if (child == 0) {
    // Only async-signal-safe calls from here on.
    close(report[0]);
    pid_t grandchild = forkInChild();
    if (grandchild == 0) {
      execve(program.c_str(), argv.data(), environ);
      int e = errno;
      ssize_t written = write(report[1], &e, sizeof e);
      (void)written;
      _exit(127);
    }
    if (grandchild < 0) {
      int e = errno;
      ssize_t written = write(report[1], &e, sizeof e);
      (void)written;
    }
    _exit(0);
  }
  close(report[1]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int e = 0;
  ssize_t n = 0;
  do n = read(report[0], &e, sizeof e);
  while (n < 0 && errno == EINTR);
  close(report[0]);
  if (n == ssize_t(sizeof e)) {
    error = program + ": " + std::strerror(e);
    return false;
  }
  return true;
}
}  // namespace

std::int64_t steadyMicros() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

bool hasThreads() { return true; }

bool writerMayBeAlive(long pid) {
  // Only a temporary whose writer is gone is stale: a live process (ours included) may be writing it now.
  return pid == long(::getpid()) || ::kill(pid_t(pid), 0) == 0 || errno != ESRCH;
}

bool sweepsAfterEachWrite() {
  // Another process killed in the middle of its write may have left its temporary.
  return true;
}

int tryLockExclusive(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno; }

// The mapping's length stays whole small pages: the part past the last whole huge page takes small
// ones (a length rounded up to huge pages made a 2.1 MB picture hold 4 MB).
void* mapPixels(std::size_t bytes, std::size_t& mapped) {
  constexpr std::size_t kHugePage = std::size_t(2) << 20;
  const bool huge = bytes >= kHugePage;
  const std::size_t align = huge ? kHugePage : std::size_t(4096);
  const std::size_t len = (bytes + 4095) & ~std::size_t(4095);
  const std::size_t slack = huge ? kHugePage : 0;
  void* p = ::mmap(nullptr, len + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  auto base = reinterpret_cast<std::uintptr_t>(p);
  std::uintptr_t aligned = (base + align - 1) & ~std::uintptr_t(align - 1);
  if (aligned > base) ::munmap(p, aligned - base);
  std::uintptr_t end = base + len + slack;
  if (end > aligned + len) ::munmap(reinterpret_cast<void*>(aligned + len), end - (aligned + len));
  if (huge) ::madvise(reinterpret_cast<void*>(aligned), len, MADV_HUGEPAGE);
  mapped = len;
  return reinterpret_cast<void*>(aligned);
}

void unmapPixels(void* pixels, std::size_t mapped) {
  if (pixels) ::munmap(pixels, mapped);
}

void preferSmallPages(void* pixels, std::size_t mapped) {
  if (pixels) ::madvise(pixels, mapped, MADV_NOHUGEPAGE);
}

const void* mapFile(const std::string& path, std::size_t& size) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  void* data = nullptr;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    void* p = ::mmap(nullptr, std::size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (p != MAP_FAILED) {
      ::madvise(p, std::size_t(st.st_size), MADV_RANDOM);
      data = p;
      size = std::size_t(st.st_size);
    }
  }
  ::close(fd);
  return data;
}

void unmapFile(const void* data, std::size_t size) {
  if (data) ::munmap(const_cast<void*>(data), size);
}

bool startProgram(const std::vector<std::string>& args, std::string& error) { return spawnDetached(args, error); }

// Waits until `fd` can be read, or SIGINT/SIGTERM asks to quit. The two signals are blocked until
// ppoll lets them through, so one that comes just before the wait still ends it; the flag is read
// again every 0.1 s as well, for a signal that another thread took.
bool waitReadable(int fd, int (*quitSignal)() noexcept) {
  sigset_t stop, old;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, &old);
  bool ready = false;
  while (quitSignal() == 0) {
    pollfd p{fd, POLLIN, 0};
    const timespec tick{0, 100'000'000};
    int rc = ppoll(&p, 1, &tick, &old);
    if (rc > 0) {
      ready = true;
      break;
    }
    if (rc < 0 && errno != EINTR) {
      ready = true;  // the read that follows reports the error
      break;
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return ready;
}

void reportScriptOutcome(const std::string&) {}  // the exit status says it

bool opensSockets() { return true; }

}  // namespace platform::backend
