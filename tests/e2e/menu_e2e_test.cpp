// The real binary, headless, on the options screen: a preset, a team colour and the effects switch
// are changed by taps, and a second run on the same data directory shows them again (and the
// scoreboard, where it ships, shows the new preset).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/io/png.h"
#include "support/run_binary.h"

using testing_support::runBinary;

namespace {

namespace fs = std::filesystem;

fs::path tempDir() {
  std::random_device rd;
  return fs::temp_directory_path() / ("netball-e2e-menu-" + std::to_string(rd()));
}

// Preset 2 from 5:00 to 7:30, the left team to green (the third swatch), the effects off.
const char* kChange = R"(frames 3
expect-text Menu.txtTimer[1] "5:00"
expect-text Menu.txtSound "ON"
tap TimeSet2
wait 0.4
expect-active Menu.objWindow true
expect-text Time2/Number "5"
tap Time2/ButtonUp
tap Time2/ButtonUp
tap Time3/ButtonUp
tap Time3/ButtonUp
tap Time3/ButtonUp
expect-text Time2/Number "7"
expect-text Time3/Number "3"
tap ButtonOK
wait 0.4
expect-active Menu.objWindow false
expect-text Menu.txtTimer[1] "7:30"
tap ColorL
wait 0.4
expect-active Menu.objWindowColor true
tap Color3
wait 0.4
expect-active Menu.objWindowColor false
tap SoundSet
wait 0.4
expect-text Menu.txtSound "OFF"
quit
)";

// The second run: the labels, and a picture of the screen for the team colour.
std::string kShowAgain(const fs::path& shot) {
  return "frames 3\n"
         "expect-text Menu.txtTimer[0] \"15:00\"\n"
         "expect-text Menu.txtTimer[1] \"7:30\"\n"
         "expect-text Menu.txtTimer[2] \"3:00\"\n"
         "expect-text Menu.txtSound \"OFF\"\n"
         "shot " + shot.string() + "\n"
         "tap TimeSet2\n"
         "wait 0.4\n"
         "expect-text Time1/Number \"0\"\n"
         "expect-text Time2/Number \"7\"\n"
         "expect-text Time3/Number \"3\"\n"
         "expect-text Time4/Number \"0\"\n"
         "quit\n";
}

std::vector<std::uint8_t> readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(MenuBinary, ChangedSettingsSurviveARestart) {
  const fs::path dir = tempDir();
  fs::create_directories(dir);
  const fs::path data = dir / "data";
  const std::vector<std::string> common = {"--fixed-dt", "0.0333", "--screen", "720x1280", "--data-dir", data.string()};
  auto args = [&](const std::string& scene) {
    std::vector<std::string> a = {"--scene", scene};
    a.insert(a.end(), common.begin(), common.end());
    return a;
  };

  auto first = runBinary(dir, kChange, args("menu"));
  ASSERT_EQ(first.status, 0) << first.output;
  EXPECT_EQ(first.output.find("script line"), std::string::npos) << first.output;

  // What the store holds: only what was changed, with the effects switch saved explicitly.
  std::ifstream prefsFile(data / "prefs.json");
  ASSERT_TRUE(prefsFile) << "no prefs.json in " << data;
  nlohmann::json prefs = nlohmann::json::parse(prefsFile, nullptr, false);
  ASSERT_TRUE(prefs.is_object()) << "prefs.json is not a JSON object";
  EXPECT_EQ(prefs.value("timeSet2", -1), 450);
  EXPECT_EQ(prefs.value("colorL", -1), 2);
  EXPECT_EQ(prefs.value("optSE", -1), 0);
  EXPECT_FALSE(prefs.contains("timeSet1"));
  EXPECT_FALSE(prefs.contains("timeSet3"));
  EXPECT_FALSE(prefs.contains("colorR"));

  const fs::path shot = dir / "again.png";
  auto second = runBinary(dir, kShowAgain(shot), args("menu"));
  ASSERT_EQ(second.status, 0) << second.output;
  EXPECT_EQ(second.output.find("script line"), std::string::npos) << second.output;

  // The left team's colour square (design centre (88, 704) from the bottom-left) is green, the
  // right one still blue. At 720 x 1280 one design unit is one pixel; rows run from the top.
  auto bytes = readAll(shot);
  std::vector<std::uint8_t> rgb;
  int w = 0, h = 0;
  std::string err;
  ASSERT_TRUE(platform::png::decodeRgb24(bytes.data(), bytes.size(), rgb, w, h, &err)) << err;
  ASSERT_EQ(w, 720);
  ASSERT_EQ(h, 1280);
  auto pixel = [&](int x, int yUp) {
    std::size_t i = (std::size_t(1280 - 1 - yUp) * 720 + std::size_t(x)) * 3;
    return std::vector<int>{rgb[i], rgb[i + 1], rgb[i + 2]};
  };
  EXPECT_EQ(pixel(88, 704), (std::vector<int>{0, 255, 0}));
  EXPECT_EQ(pixel(88, 604), (std::vector<int>{0, 0, 255}));

  // The scoreboard reads the same store: its second preset button shows the new length.
  if (fs::exists(fs::path(NETBALL_SOURCE_ASSETS) / "scenes" / "main.json")) {
    auto board = runBinary(dir, "frames 3\nexpect-text TimeSet2/Time \"7:30\"\nquit\n", args("main"));
    EXPECT_EQ(board.status, 0) << board.output;
    EXPECT_EQ(board.output.find("script line"), std::string::npos) << board.output;
  } else {
    std::printf("note: no scoreboard scene in this tree; its preset label was not checked\n");
  }
  fs::remove_all(dir);
}
