// The page's system half of the backend contract (platform/backends/backend.h).
#include "platform/backends/backend.h"

#include <emscripten.h>
#include <emscripten/html5.h>
#include <sys/file.h>

#include <cerrno>
#include <cmath>
#include <cstdio>

#include "platform/backends/web/sleep_clock.h"

namespace platform::backend {

// Monotonic, and counting the time a phone sleeps.
std::int64_t steadyMicros() {
  static SleepAwareClock clock;
  return std::llround(clock.read(emscripten_get_now(), emscripten_date_now()) * 1000.0);
}

// The page runs without threads: background jobs run at once.
bool hasThreads() { return false; }

// The browser runs one instance, always under the same pid, and writes without threads: no
// temporary is being written while a sweep runs, so every one is left over.
bool writerMayBeAlive(long) { return false; }

// The page is the only writer, writes without threads, and its storage is saved between frames:
// no write's temporary outlives it (the stores still sweep when they open).
bool sweepsAfterEachWrite() { return false; }

int tryLockExclusive(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno; }

// The page's memory is one heap, which never shrinks: pictures take their pixels from it.
void* mapPixels(std::size_t, std::size_t& mapped) {
  mapped = 0;
  return nullptr;
}
void unmapPixels(void*, std::size_t) {}
void preferSmallPages(void*, std::size_t) {}

// The page's files are in memory already: fonts open as files.
const void* mapFile(const std::string&, std::size_t& size) {
  size = 0;
  return nullptr;
}
void unmapFile(const void*, std::size_t) {}

bool startProgram(const std::vector<std::string>& args, std::string& error) {
  error = args.at(0) + " cannot be started from a page";
  return false;
}

// A page has no FIFOs and no signals: the script file is in memory.
bool waitReadable(int, int (*)() noexcept) { return true; }

// The page's last word on the script, for whoever drives the browser.
void reportScriptOutcome(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// Only the page's WebSockets.
bool opensSockets() { return false; }

}  // namespace platform::backend
