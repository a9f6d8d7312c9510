// The real binary against hostile files: a `shot` aimed at what is not a regular file, a shot through
// a link, preference files nested deep or holding numbers beyond any range, and two instances
// changing settings on one data directory.
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "support/run_binary.h"

using testing_support::runBinary;

namespace {

namespace fs = std::filesystem;

struct Dir {
  fs::path path;
  explicit Dir(const std::string& tag) {
    std::random_device rd;
    path = fs::temp_directory_path() / ("netball-e2e-files-" + tag + "-" + std::to_string(rd()));
    fs::create_directories(path / "data");
  }
  ~Dir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

const std::vector<std::string> kDemo = {"--scene", "demo", "--fixed-dt", "0.0333", "--screen", "360x780"};

std::vector<std::string> args(const Dir& d) {
  auto a = kDemo;
  a.push_back("--data-dir");
  a.push_back((d.path / "data").string());
  return a;
}

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

TEST(FilesBinary, ShotRefusesWhatIsNotARegularFileAndFollowsALink) {
  Dir d("shot");
  struct Case {
    const char* name;
    std::function<bool(const fs::path&)> make;
    mode_t type;
  };
  const Case cases[] = {
      {"fifo", [](const fs::path& p) { return ::mkfifo(p.c_str(), 0644) == 0; }, S_IFIFO},
      {"directory", [](const fs::path& p) { return fs::create_directory(p); }, S_IFDIR},
      // A device node like /dev/null (root only): a shot must never replace it with a PNG.
      {"device", [](const fs::path& p) { return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; }, S_IFCHR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path node = d.path / c.name;
    if (!c.make(node)) {
      ASSERT_STREQ(c.name, "device") << "cannot make the " << c.name;
      continue;
    }
    auto r = runBinary(d.path, "frames 2\nshot " + node.string() + "\n", args(d));
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_TRUE(contains(r.output, node.string()) && contains(r.output, "not a regular file")) << r.output;
    struct stat st {};
    ASSERT_EQ(::lstat(node.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IFMT, c.type);
  }

  fs::create_directories(d.path / "pictures");
  fs::create_symlink("pictures/latest.png", d.path / "link.png");
  auto r = runBinary(d.path, "frames 2\nshot " + (d.path / "link.png").string() + "\n", args(d));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(d.path / "link.png")));
  std::ifstream in(d.path / "pictures" / "latest.png", std::ios::binary);
  const std::string head((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(head.substr(0, 8), "\x89PNG\r\n\x1a\n");
}

TEST(FilesBinary, HostilePreferenceFilesNeverStopTheStart) {
  Dir d("prefs");
  const fs::path prefs = d.path / "data" / "prefs.json";
  // Valid JSON nested 100 000 levels deep, well under the size cap: once a crash at every start.
  std::ofstream(prefs) << "{\"colorL\": 2, \"deep\": " << std::string(100'000, '[') << std::string(100'000, ']') << "}";
  auto r = runBinary(d.path, "frames 2\n", args(d));
  EXPECT_EQ(r.status, 0) << r.output.substr(0, 2000);
  EXPECT_TRUE(contains(r.output, "nested deeper than 64 levels")) << r.output.substr(0, 2000);
  EXPECT_TRUE(fs::exists(d.path / "data" / "prefs.json.corrupt-1"));

  // One number beyond any range costs only its member.
  const std::string good = "{\"colorL\": 3, \"x\": 1e400, \"timeSet2\": 450}";
  std::ofstream(prefs) << good;
  r = runBinary(d.path, "frames 2\n", args(d));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "dropping \"x\"") && contains(r.output, "1e400")) << r.output;
  EXPECT_FALSE(fs::exists(d.path / "data" / "prefs.json.corrupt-2"));
  std::ifstream in(prefs);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), good);
}

// Two windows on one data directory: the first opens the options screen, waits (in real time) while
// the second switches the effects off and quits, then changes a team colour. The first instance's
// write must keep the second's change, which it never saw.
TEST(FilesBinary, TwoInstancesOnOneDataDirectoryKeepEachOthersSettings) {
  Dir d("two");
  const std::string data = (d.path / "data").string();
  const std::string slowScript =
      "frames 3\nwait 3\ntap ColorL\nwait 0.4\nexpect-active Menu.objWindowColor true\ntap Color3\nwait 0.4\nquit\n";
  testing_support::BinaryResult slow;
  std::thread first([&] { slow = runBinary(d.path / "first", slowScript, {"--scene", "menu", "--data-dir", data}); });
  std::this_thread::sleep_for(std::chrono::milliseconds(800));  // the first has read the settings by now
  auto quick = runBinary(d.path / "second", "frames 3\ntap SoundSet\nwait 0.4\nexpect-text Menu.txtSound \"OFF\"\nquit\n",
                         {"--scene", "menu", "--fixed-dt", "0.0333", "--data-dir", data});
  first.join();
  ASSERT_EQ(quick.status, 0) << quick.output;
  ASSERT_EQ(slow.status, 0) << slow.output;
  std::ifstream in(d.path / "data" / "prefs.json");
  const nlohmann::json prefs = nlohmann::json::parse(in, nullptr, false);
  ASSERT_TRUE(prefs.is_object());
  EXPECT_EQ(prefs.value("optSE", -1), 0) << "the second instance's change was undone: " << prefs.dump();
  EXPECT_EQ(prefs.value("colorL", -1), 2) << prefs.dump();
}

}  // namespace
