// Sharing on the desktop: the picture goes to the desktop's default handler (xdg-open), started
// with an argument vector, never a shell, and no child is left behind as a zombie.
#include "platform/services/device.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/log.h"

namespace {

namespace fs = std::filesystem;

struct EnvGuard {
  std::string name, old;
  bool had;
  EnvGuard(const char* n, const std::string& v) : name(n) {
    const char* o = std::getenv(n);
    had = o != nullptr;
    if (had) old = o;
    setenv(n, v.c_str(), 1);
  }
  ~EnvGuard() {
    if (had) setenv(name.c_str(), old.c_str(), 1);
    else unsetenv(name.c_str());
  }
};

// This process's children that have ended and were not reaped.
int zombieChildren() {
  int n = 0;
  for (auto& e : fs::directory_iterator("/proc")) {
    std::ifstream in(e.path() / "stat");
    std::string line;
    if (!in || !std::getline(in, line)) continue;
    auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    long ppid = 0;
    rest >> state >> ppid;
    n += ppid == long(getpid()) && state == 'Z';
  }
  return n;
}

std::vector<std::string> lines(const fs::path& p) {
  std::ifstream in(p);
  std::vector<std::string> out;
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

struct Desktop {
  fs::path dir;
  Desktop() {
    std::random_device rd;
    dir = fs::temp_directory_path() / ("netball-device-" + std::to_string(rd()));
    fs::create_directories(dir / "bin");
    platform::log::setQuiet(true);
  }
  ~Desktop() {
    platform::log::setQuiet(false);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // A stand-in for xdg-open that writes its argument count and arguments, one a line, into a
  // file of its own in the folder $NETBALL_TEST_OPENED (handlers run at the same time, so lines
  // appended to one file would interleave). Written under a temporary name and renamed, so a
  // file that is there is whole.
  void fakeHandler() {
    fs::path h = dir / "bin" / "xdg-open";
    std::ofstream(h) << "#!/bin/sh\nf=\"$NETBALL_TEST_OPENED/$$\"\n"
                        "{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > \"$f.tmp\" && mv \"$f.tmp\" \"$f\"\n";
    fs::permissions(h, fs::perms::owner_all);
  }
  // What each handler run wrote, one entry a run.
  std::vector<std::vector<std::string>> runs() const {
    std::vector<std::vector<std::string>> out;
    for (auto& e : fs::directory_iterator(dir / "opened"))
      if (e.path().extension() != ".tmp") out.push_back(lines(e.path()));
    return out;
  }
};

TEST(DeviceShare, TheDesktopOpensThePictureWithItsHandlerAndReapsEveryChild) {
  Desktop d;
  d.fakeHandler();
  // A file name a shell would read as commands: only an argument vector hands it over whole.
  fs::path data = d.dir / "data; touch pwned $(id)";
  fs::create_directories(data);
  fs::path png = data / "ss.png";
  std::ofstream(png) << "png";
  EnvGuard path("PATH", (d.dir / "bin").string() + ":/usr/bin:/bin");
  fs::create_directories(d.dir / "opened");
  EnvGuard opened("NETBALL_TEST_OPENED", (d.dir / "opened").string());
  platform::Device device(platform::Device::Mode::Desktop, data.string(), (d.dir / "cache").string(), 1);
  const std::size_t presses = 5;
  for (std::size_t i = 0; i < presses; ++i) EXPECT_TRUE(device.share({png.string(), "subject", "text"}));
  // The handlers run on their own; wait until each has written its lines.
  for (int i = 0; i < 1000 && d.runs().size() < presses; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const auto got = d.runs();
  ASSERT_EQ(got.size(), presses);
  for (const auto& run : got) EXPECT_EQ(run, (std::vector<std::string>{"1", png.string()})) << "the file is the one argument";
  EXPECT_FALSE(fs::exists(d.dir / "pwned"));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(zombieChildren(), 0);
}

TEST(DeviceShare, NoHandlerOnTheDesktopIsAFailureWithAWarning) {
  Desktop d;
  fs::path png = d.dir / "ss.png";
  std::ofstream(png) << "png";
  EnvGuard path("PATH", (d.dir / "bin").string());
  std::vector<std::string> logged;
  int sink = platform::log::addSink([&](platform::log::Level, const std::string& l) { logged.push_back(l); });
  platform::Device device(platform::Device::Mode::Desktop, d.dir.string(), (d.dir / "cache").string(), 1);
  EXPECT_FALSE(device.share({png.string(), "subject", "text"}));
  EXPECT_FALSE(device.share({(d.dir / "missing.png").string(), "subject", "text"}));
  platform::log::removeSink(sink);
  ASSERT_EQ(logged.size(), 3u);
  EXPECT_NE(logged[1].find("xdg-open was not found"), std::string::npos) << logged[1];
  EXPECT_NE(logged[2].find("no file to hand over"), std::string::npos) << logged[2];
  EXPECT_EQ(zombieChildren(), 0);
}

}  // namespace
