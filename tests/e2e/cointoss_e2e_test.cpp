// The real binary, headless, on the coin toss: a real swipe flicks the coin, it lands and rests,
// the camera moves in over it (one vibration), the screenshot shows the coin large in the middle
// of the screen, and a tap leaves through the fade towards the mode select screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/io/png.h"
#include "support/run_binary.h"

using testing_support::runBinary;

namespace {

std::filesystem::path tempDir() {
  std::random_device rd;
  return std::filesystem::temp_directory_path() / ("netball-e2e-cointoss-" + std::to_string(rd()));
}

// Design coordinates, origin bottom-left (one unit a pixel at 720 x 1280). The lift comes in the
// frame of the last move, 100 up: the strongest throw that is not drawn at random (100 / 2 = 50).
std::string flickScript(const std::filesystem::path& shot) {
  return R"(frames 5
expect-active Canvas/Finger true
expect-text CoinToss.txtTitle "Flick up to toss"
down 360 300
frames 3
expect-active Canvas/Finger false
move 360 340
frames 1
move 360 420
frames 1
up 360 520
expect-log "ObjCoin: thrown at 50.0 from a last move of 100.0 design units"
frames 1
wait 6
expect-log "device: vibrate"
expect-text CoinToss.txtTitle "Tap to return"
shot )" + shot.string() + R"(
tap 360 640
wait 1.0
)";
}

}  // namespace

TEST(CoinTossBinary, SwipeFlicksTheCoinZoomsOnItAndATapLeaves) {
  auto dir = tempDir();
  std::filesystem::create_directories(dir);
  auto shot = dir / "result.png";
  bool hubExists = std::filesystem::exists(std::filesystem::path(NETBALL_SOURCE_ASSETS) / "scenes" / "select.json");
  std::string script = flickScript(shot);
  script += hubExists ? "expect-active ButtonPolicy true\n" : "expect-log \"scene load failed: scenes/select.json\"\n";
  auto r = runBinary(dir, script,
                     {"--scene", "cointoss", "--fixed-dt", "0.02", "--screen", "720x1280", "--data-dir",
                      (dir / "data").string()});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.find("script line"), std::string::npos) << r.output;

  // The coin fills the middle of the result: gold or silver metal, not the court or the sky.
  std::ifstream in(shot, std::ios::binary);
  ASSERT_TRUE(in) << "no screenshot";
  std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), {});
  std::vector<std::uint8_t> rgb;
  int w = 0, h = 0;
  ASSERT_TRUE(platform::png::decodeRgb24(file.data(), file.size(), rgb, w, h, nullptr));
  ASSERT_EQ(w, 720);
  int metal = 0, total = 0;
  for (int y = h / 2 - 100; y < h / 2 + 100; y += 4)
    for (int x = w / 2 - 100; x < w / 2 + 100; x += 4) {
      const std::uint8_t* p = &rgb[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 3];
      bool gold = p[0] > 140 && p[1] > 90 && p[2] < p[0] - 60;
      bool silver = p[0] > 120 && p[1] > 120 && p[2] > 120;
      bool navy = p[2] > p[0] + 30 && p[2] > 60;  // the netball mark on the tails face
      metal += gold || silver || navy;
      ++total;
    }
  EXPECT_GT(metal, total * 6 / 10) << "the coin does not fill the middle of " << shot;
  std::filesystem::remove_all(dir);
}

// A scripted flick has the speed it asks for: the throw is half the last move in pixels, drawn at
// random only below 10 or above 50.
TEST(CoinTossBinary, AScriptedFlickThrowsAtTheSpeedOfItsLastMove) {
  struct Case {
    const char* flick;
    const char* thrown;
  };
  const Case cases[] = {
      {"swipe 360 300 360 500 0.1", "thrown at 20.0 from a last move of 40.0 design units"},  // five steps of 40
      {"swipe 360 300 360 360 0.02", "thrown at 30.0 from a last move of 60.0 design units"},  // one step
      {"down 360 300\nframes 2\nmove 360 330\nup 360 400", "thrown at 35.0 from a last move of 70.0 design units"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flick);
    auto dir = tempDir();
    std::string script = std::string("frames 5\n") + c.flick + "\nexpect-log \"" + c.thrown + "\"\n";
    auto r = runBinary(dir, script,
                       {"--scene", "cointoss", "--fixed-dt", "0.02", "--screen", "720x1280", "--data-dir",
                        (dir / "data").string()});
    EXPECT_EQ(r.status, 0) << r.output;
    std::filesystem::remove_all(dir);
  }
}
