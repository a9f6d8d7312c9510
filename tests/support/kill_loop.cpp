/*
 * Forks a child to run the caller's writer and counts the one-byte acknowledgements it put in a
 * pipe before SIGKILL. What the child wrote stays in the pipe after its death, so the parent kills
 * and reaps it first and counts the rest afterwards, up to end of file.
 */
#include "support/kill_loop.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace testing_support {

ScratchDir::ScratchDir(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  // mkdtemp replaces the X's inside `pattern` itself, so afterwards it holds the real name.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path, ec);
}

int envInt(const char* name, int def) {
  const char* v = std::getenv(name);
  if (!v || !*v) return def;
  char* end = nullptr;
  long n = std::strtol(v, &end, 10);
  // "0", "12x" and 10000000 all give `def`.
  return (end && *end == '\0' && n > 0 && n < 10'000'000) ? int(n) : def;
}

int killWriterAtRandom(const std::function<void(int ackFd)>& writer, std::mt19937& rng, int maxMicros,
                       std::string& error) {
  error.clear();
  int fds[2];
  if (::pipe(fds) != 0) {
    error = "pipe failed";
    return 0;
  }
  pid_t pid = ::fork();
  if (pid < 0) {
    error = "fork failed";
    ::close(fds[0]);
    ::close(fds[1]);
    return 0;
  }
  if (pid == 0) {
    ::close(fds[0]);
    writer(fds[1]);
    ::_exit(3);  // a writer must not return
  }
  ::close(fds[1]);
  char first = 0;
  ssize_t got = 0;
  // Blocks until the first acknowledgement. A result of 0 means that the child ended without one,
  // which shows only because the parent has closed its own write end.
  while ((got = ::read(fds[0], &first, 1)) < 0 && errno == EINTR) {
  }
  if (got == 1)
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, maxMicros)(rng)));
  ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  int acked = got == 1 ? 1 : 0;
  char c = 0;
  while (::read(fds[0], &c, 1) == 1) ++acked;
  ::close(fds[0]);
  if (got != 1) {
    error = "the writer died before its first write";
    return 0;
  }
  if (!(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)) {
    error = "the writer stopped by itself (status " + std::to_string(status) + ")";
    return 0;
  }
  return acked;
}

}  // namespace testing_support
