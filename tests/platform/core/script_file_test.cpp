// Reading a script file: one buffer, a cap, a directory refused, a FIFO waited for until its writer
// ends or a stop signal comes; and the lines the parser refuses.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "platform/core/engine.h"
#include "platform/core/script.h"

namespace {

namespace fs = std::filesystem;
using platform::readScriptFile;

// A directory of its own for each test, with a random suffix so that runs side by side don't share
// files. The destructor removes it, also when an ASSERT returns from the test early.
struct TempDir {
  fs::path dir;
  TempDir() {
    std::random_device rd;
    dir = fs::temp_directory_path() / ("netball-script-" + std::to_string(rd()));
    fs::create_directories(dir);
  }
  ~TempDir() {
    // The overload taking an error code doesn't throw; an exception leaving a destructor would end
    // the whole test program.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

TEST(ScriptFile, ReadsFilesWholeAndRefusesWhatIsNoScript) {
  TempDir t;
  std::ofstream(t.dir / "ok.txt") << "frames 1\nquit\n";
  // The cap is inclusive: a file of exactly kMaxScriptBytes is read, one byte more is refused.
  std::ofstream(t.dir / "cap.txt") << std::string(platform::kMaxScriptBytes, '#');
  std::ofstream(t.dir / "over.txt") << std::string(platform::kMaxScriptBytes + 1, '#');
  struct Case {
    fs::path path;
    const char* error;  // nullptr: read
  };
  // /dev/zero has no end and no useful size to ask for, so its refusal shows that the cap also
  // holds on the bytes as they are read.
  const Case cases[] = {
      {t.dir / "ok.txt", nullptr},
      {t.dir / "cap.txt", nullptr},
      {t.dir / "over.txt", "larger than 1 MiB"},
      {"/dev/zero", "larger than 1 MiB"},
      {t.dir, "it is a directory"},
      {t.dir / "missing.txt", "No such file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    std::string text, error;
    bool ok = readScriptFile(c.path.string(), text, error);
    if (!c.error) {
      EXPECT_TRUE(ok) << error;
      // Asked only for the files that are read, as file_size throws for a missing path.
      EXPECT_EQ(text.size(), fs::file_size(c.path));
    } else {
      EXPECT_FALSE(ok);
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
      EXPECT_NE(error.find(c.path.string()), std::string::npos) << "names the file: " << error;
    }
  }
}

TEST(ScriptFile, AFifoIsReadOnceItsWriterHasWrittenAndClosed) {
  TempDir t;
  fs::path fifo = t.dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO for writing blocks until a reader has it open, so the writer needs its own
  // thread. The first sleep lets the reader find no writer yet.
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::ofstream out(fifo);
    out << "frames 2\n";
    // Sends the first line by itself; the pause after it leaves the FIFO empty but open, which the
    // reader must not take for the end. The stream closes when the lambda returns.
    out.flush();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    out << "quit\n";
  });
  std::string text, error;
  EXPECT_TRUE(readScriptFile(fifo.string(), text, error)) << error;
  // Reached even when the read fails, because the check above is an EXPECT: destroying a thread
  // still joinable would terminate the program.
  writer.join();
  EXPECT_EQ(text, "frames 2\nquit\n");
}

// A stop signal while nobody writes to the FIFO ends the wait, with a message.
TEST(ScriptFile, AStopSignalEndsTheWaitForAFifosWriter) {
  TempDir t;
  fs::path fifo = t.dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct sigaction sa {}, old {};
  sa.sa_handler = [](int s) { platform::Engine::requestQuitFromSignal(s); };
  sigemptyset(&sa.sa_mask);
  // Installed before the thread starts, since SIGTERM's default action would kill the test
  // program.
  ASSERT_EQ(sigaction(SIGTERM, &sa, &old), 0);
  std::thread killer([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(getpid(), SIGTERM);
  });
  std::string text, error;
  bool ok = readScriptFile(fifo.string(), text, error);
  killer.join();
  // Read before it is cleared. The flag and the handler belong to the process, so both are put
  // back before the checks, for the tests that follow.
  int sig = platform::Engine::quitSignal();
  platform::Engine::clearQuitSignal();
  sigaction(SIGTERM, &old, nullptr);
  EXPECT_FALSE(ok);
  EXPECT_EQ(sig, SIGTERM);
  EXPECT_NE(error.find("interrupted"), std::string::npos) << error;
}

// Numbers are read whole and within their ranges; an error quoting the script writes its control
// bytes out.
TEST(ScriptParse, RefusesJunkNumbersAndQuotesSafely) {
  struct Case {
    const char* line;
    const char* error;  // nullptr: accepted
  };
  const Case cases[] = {
      {"frames 3", nullptr},
      {"frames 1e3", nullptr},
      {"frames 2.5", "bad arguments for frames"},
      {"wait 2junk", "bad arguments for wait"},
      {"swipe 1 2 3 4 0.5", nullptr},
      {"swipe 1 2 3 4 -1", "bad arguments for swipe"},
      {"swipe 1 2 3 4 1e9", "bad arguments for swipe"},
      {"up", nullptr},
      {"up 10 20", nullptr},
      {"up 10", "bad arguments for up"},
      {"up 10 x", "bad arguments for up"},
      // Coordinates far off the screen are taken; ones the float touch arithmetic cannot hold are not.
      {"tap -1e6 1e6", nullptr},
      {"tap 3e38 0", "bad arguments for tap"},
      {"down 0 -1e300", "bad arguments for down"},
      {"move 1e7 0", "bad arguments for move"},
      {"up 0 3e38", "bad arguments for up"},
      {"swipe 360 300 360 3e38 0.1", "bad arguments for swipe"},
      {"fly\x1b[2J", "unknown command \"fly\\x1b[2J\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<platform::ScriptCommand> commands;
    std::vector<std::string> errors;
    bool ok = platform::parseScript(c.line, commands, errors);
    if (!c.error) {
      EXPECT_TRUE(ok);
      EXPECT_EQ(commands.size(), 1u);
    } else {
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0], std::string("line 1: ") + c.error);
    }
  }
}

}  // namespace
