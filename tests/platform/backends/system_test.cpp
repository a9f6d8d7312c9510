// The desktop's system half of the backend contract: what the files, the device services and the
// script reader ask of it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/backends/backend.h"

namespace {

namespace fs = std::filesystem;
namespace backend = platform::backend;

TEST(DesktopSystem, TheClockNeverGoesBackAndFollowsRealTime) {
  const auto first = backend::steadyMicros();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const auto second = backend::steadyMicros();
  // sleep_for sleeps at least as long as asked, so 20 ms is a firm lower bound. The upper one
  // leaves a busy machine 5 seconds, yet a clock counting nanoseconds would give at least
  // 20'000'000 and fail.
  EXPECT_GE(second - first, 20'000);
  EXPECT_LT(second - first, 5'000'000);
  EXPECT_TRUE(backend::hasThreads());
  EXPECT_TRUE(backend::sweepsAfterEachWrite());
  EXPECT_TRUE(backend::opensSockets());
}

TEST(DesktopSystem, AWriterIsAliveWhileItsProcessIsAndGoneOnceReaped) {
  EXPECT_TRUE(backend::writerMayBeAlive(long(::getpid())));
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child only waits to be killed, and should pause return, _exit ends it before it can run
  // the rest of the test program.
  if (child == 0) {
    ::pause();
    ::_exit(0);
  }
  EXPECT_TRUE(backend::writerMayBeAlive(long(child)));
  ::kill(child, SIGKILL);
  int status = 0;
  // A killed child keeps its process id as a zombie until waitpid collects it, so the check that
  // the writer is gone has to come after this.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_FALSE(backend::writerMayBeAlive(long(child)));
}

TEST(DesktopSystem, TheLockIsExclusiveBetweenOpenFilesAndFreedByClosing) {
  const fs::path file = fs::temp_directory_path() / ("layers-lock-" + std::to_string(::getpid()));
  int a = ::open(file.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
  // A second open, not a dup: the two descriptors have separate open file descriptions, so they
  // compete for the lock even inside one process. A lock owned by the process would let both
  // through.
  int b = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_EQ(backend::tryLockExclusive(a), 0);
  EXPECT_EQ(backend::tryLockExclusive(b), EWOULDBLOCK);
  ::close(a);
  // Closing the first descriptor is the only release here; no unlock call comes before it.
  EXPECT_EQ(backend::tryLockExclusive(b), 0);
  ::close(b);
  fs::remove(file);
}

TEST(DesktopSystem, AProgramThatCannotStartSaysWhy) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const fs::path plain = fs::temp_directory_path() / ("layers-not-a-program-" + std::to_string(::getpid()));
  { int fd = ::open(plain.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0700); ::close(fd); }  // empty: exec fails
  const std::vector<Case> cases = {
      {{"netball-no-such-program-anywhere"}, "netball-no-such-program-anywhere was not found"},
      {{"/nonexistent/dir/tool"}, "/nonexistent/dir/tool was not found"},
      {{plain.string()}, plain.string() + ": "},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(backend::startProgram(c.args, error)) << c.args[0];
    // rfind from position 0 can match only at the start, so this is a prefix test. The third case
    // thus pins the path and colon but leaves the reason after them open.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
  fs::remove(plain);
  std::string error;
  EXPECT_TRUE(backend::startProgram({"true"}, error)) << error;
}

TEST(DesktopSystem, PixelPagesComeZeroedWholeAndLargeOnesOnAHugePageBoundary) {
  constexpr std::size_t kSmall = 4096, kHuge = std::size_t(2) << 20;
  for (std::size_t bytes : {std::size_t(256) << 10, std::size_t(300001), kHuge, kHuge + 100'000, std::size_t(10'108'800)}) {
    std::size_t mapped = 0;
    auto* px = static_cast<unsigned char*>(backend::mapPixels(bytes, mapped));
    ASSERT_NE(px, nullptr) << bytes;
    EXPECT_GE(mapped, bytes);
    // With the multiple-of-4096 check below, this allows exactly one length: 300001 bytes must map
    // 303104 (74 pages), and 256 KiB must map just itself.
    EXPECT_LT(mapped, bytes + kSmall) << "a length rounded past the next small page holds memory for nothing";
    EXPECT_EQ(mapped % kSmall, 0u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(px) % (bytes >= kHuge ? kHuge : kSmall), 0u) << bytes;
    std::size_t nonZero = 0;
    // A step of 997 reads every 4096-byte page at least four times, at offsets that shift from
    // page to page, without visiting each byte.
    for (std::size_t i = 0; i < mapped; i += 997) nonZero += px[i] != 0;
    EXPECT_EQ(nonZero, 0u) << bytes;
    px[0] = 1;
    px[mapped - 1] = 2;  // the whole length is the caller's
    backend::preferSmallPages(px, mapped);
    EXPECT_EQ(px[mapped - 1], 2);
    backend::unmapPixels(px, mapped);
  }
  backend::unmapPixels(nullptr, 0);  // nothing mapped: nothing to hand back
}

TEST(DesktopSystem, AFileMapsWholeAndReadOnlyOrNotAtAll) {
  const fs::path dir = fs::temp_directory_path() / ("layers-map-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string content(70'000, '\0');
  // The pattern repeats every 251 bytes, which does not divide the page size, so a page mapped in
  // the wrong place would not compare equal.
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = char(i * 31 % 251);
  {
    int fd = ::open((dir / "font.ttf").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_EQ(::write(fd, content.data(), content.size()), ssize_t(content.size()));
    ::close(fd);
    fd = ::open((dir / "empty.ttf").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ::close(fd);
  }
  std::size_t size = 0;
  const void* data = backend::mapFile((dir / "font.ttf").string(), size);
  ASSERT_NE(data, nullptr);
  // 70'000 is not a whole number of pages, so a size rounded up to 73'728 would fail here.
  ASSERT_EQ(size, content.size());
  EXPECT_EQ(std::string(static_cast<const char*>(data), size), content);
  backend::unmapFile(data, size);
  for (const char* name : {"empty.ttf", "missing.ttf", ""}) {
    std::size_t none = 0;
    EXPECT_EQ(backend::mapFile((dir / name).string(), none), nullptr) << name;  // "": the folder itself
  }
  fs::remove_all(dir);
}

// Atomic because the signaller thread stores it while the main thread's wait may be reading it
// through quitFlag.
std::atomic<int> gQuit{0};
int quitFlag() noexcept { return gQuit.load(); }

TEST(DesktopSystem, TheScriptWaitEndsOnDataOrOnAQuitSignal) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  gQuit = 0;
  ASSERT_EQ(::write(fds[1], "x", 1), 1);
  EXPECT_TRUE(backend::waitReadable(fds[0], &quitFlag));  // data waiting
  char c;
  // Takes the byte out again; left in the pipe, it would end the second wait with true.
  ASSERT_EQ(::read(fds[0], &c, 1), 1);
  // Only the flag changes: no signal is raised and the write end stays open, so neither an
  // interrupted call nor a hang-up can end the wait.
  std::thread signaller([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    gQuit = SIGTERM;
  });
  EXPECT_FALSE(backend::waitReadable(fds[0], &quitFlag));  // nothing came, and quit was asked
  signaller.join();
  gQuit = 0;
  ::close(fds[0]);
  ::close(fds[1]);
}

}  // namespace
