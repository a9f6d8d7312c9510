// The real binary, headless, on the court-position guide: a real tap selects a position, its court
// areas are shaded, and the back button leaves through the fade to the mode select screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "support/run_binary.h"

using testing_support::runBinary;

namespace {

std::filesystem::path tempDir() {
  std::random_device rd;
  return std::filesystem::temp_directory_path() / ("netball-e2e-position-" + std::to_string(rd()));
}

// Design coordinates (origin bottom-left of the 720 x 1280 area): GA's button at (610, 874), the
// back button at (98, 1225).
const char* kSelectAndLeave = R"(wait 0.2
expect-active Position.objMask01 false
expect-active Position.txtDir false
tap 610 874
expect-active Position.objMask01 true
expect-active Position.objMask02 false
expect-active Position.objMask03 true
expect-active Position.objMask04 false
expect-active Position.objMask05 false
expect-active Position.txtDir true
# a second tap on the same position clears it
tap ButtonGA
expect-active Position.objMask01 false
expect-active Position.objMask03 false
expect-active Position.txtDir false
tap ButtonGK
expect-active Position.objMask05 true
expect-active Position.objMask04 false
tap 98 1225
# the press feedback runs first: still on the guide
expect-active ButtonGK true
wait 1.0
)";

}  // namespace

TEST(PositionBinary, TapSelectsAPositionAndTheBackButtonFadesToTheHub) {
  auto dir = tempDir();
  std::filesystem::create_directories(dir);
  bool hubExists = std::filesystem::exists(std::filesystem::path(NETBALL_SOURCE_ASSETS) / "scenes" / "select.json");
  std::string script = kSelectAndLeave;
  // The fade's load of "select": either the hub is on screen, or (in a tree without the hub yet) the
  // load was attempted and reported.
  script += hubExists ? "expect-active ButtonPolicy true\n" : "expect-log \"scene load failed: scenes/select.json\"\n";
  auto r = runBinary(dir, script,
                     {"--scene", "position", "--fixed-dt", "0.0333", "--screen", "1080x2340", "--data-dir",
                      (dir / "data").string()});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.find("script line"), std::string::npos) << r.output;
  std::filesystem::remove_all(dir);
}

TEST(PositionBinary, BackKeyLeavesOnAndroidOnly) {
  auto dir = tempDir();
  std::filesystem::create_directories(dir);
  const std::string press = "wait 0.2\nkey back\nwait 1.0\n";
  auto run = [&](const std::string& platform, const std::string& checks) {
    return runBinary(dir, press + checks,
                     {"--scene", "position", "--platform", platform, "--fixed-dt", "0.0333", "--screen", "720x1280",
                      "--data-dir", (dir / "data").string()});
  };
  // On the desktop the key is not read: still on the guide, nothing selected, not leaving.
  auto desktop = run("desktop", "expect-active ButtonGS true\nexpect-active Position.txtDir false\n");
  EXPECT_EQ(desktop.status, 0) << desktop.output;
  EXPECT_EQ(desktop.output.find("select.json"), std::string::npos) << desktop.output;

  bool hubExists = std::filesystem::exists(std::filesystem::path(NETBALL_SOURCE_ASSETS) / "scenes" / "select.json");
  auto android = run("android", hubExists ? "expect-active ButtonPolicy true\n"
                                          : "expect-log \"scene load failed: scenes/select.json\"\n");
  EXPECT_EQ(android.status, 0) << android.output;
  std::filesystem::remove_all(dir);
}
