// The real binary, headless, through the hub into the scoreboard in each scoring mode: goals, a
// subtraction, a quarter change, a 0:05 length typed on the wheels, start and run-out, with the
// capture file checked for the screen's pixel size.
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

namespace fs = std::filesystem;

fs::path tempDir(const std::string& tag) {
  std::random_device rd;
  return fs::temp_directory_path() / ("netball-e2e-score-" + tag + "-" + std::to_string(rd()));
}

// From 15:00 on the wheels to 00:05, then start and run out.
const char* kLengthAndRunOut = R"(tap Clock
wait 0.3
expect-active Main.objWindow true
tap Time1/ButtonDown
tap Time2/ButtonDown
tap Time2/ButtonDown
tap Time2/ButtonDown
tap Time2/ButtonDown
tap Time2/ButtonDown
tap Time4/ButtonUp
tap Time4/ButtonUp
tap Time4/ButtonUp
tap Time4/ButtonUp
tap Time4/ButtonUp
expect-text Time2/Number "0"
expect-text Time4/Number "5"
tap ButtonOK
wait 0.4
expect-active Main.objWindow false
expect-text Main.txtTime " 5.00"
tap ButtonStart
expect-text Main.txtButtonStart "PAUSE"
expect-active Main.objWindowButtonMask true
wait 2
tap ButtonStart
expect-text Main.txtButtonStart "START"
wait 2
tap ButtonStart
wait 4
expect-text Main.txtButtonStart "TIME UP"
expect-text Main.txtTime " 0.00"
expect-active Main.objWindowTimeup true
expect-active Main.objWindowButtonMask false
tap ButtonShare
wait 0.4
expect-log "share: file"
tap ButtonClose
wait 0.4
expect-active Main.objWindowTimeup false
quit
)";

struct ModeRun {
  const char* tag;
  const char* modeButton;
  const char* screen;
  int w, h;
  const char* match;
};

const char* kNormal = R"(tap PointGSL
wait 0.3
tap PointGSL
tap PointGAL
tap PointGAR
expect-text Main.txtPointL "3"
expect-text Main.txtPointGSL "GS 2"
expect-text Main.txtPointGAR "GA 1"
tap ButtonPointMode
expect-text Main.txtPointMode "POINT-"
wait 0.3
tap PointGSL
expect-text Main.txtPointGSL "GS 1"
expect-text Main.txtPointMode "POINT+"
tap ButtonQ
expect-text Main.txtQ "2"
tap PointGSR
expect-text Main.txtPointQR[1] "1"
expect-text Main.txtPointQL[0] "2"
)";

const char* kSimple = R"(tap Teams/PointL
wait 0.3
tap Teams/PointL
tap Teams/PointR
expect-text Main.txtPointL "2"
expect-text Main.txtPointR "1"
tap ButtonPointMode
wait 0.3
tap Teams/PointL
expect-text Main.txtPointL "1"
tap ButtonQ
expect-text Main.txtQ "2"
tap Teams/PointR
expect-text Main.txtPointQR[1] "1"
expect-text Main.txtPointR "2"
)";

const char* kFast5 = R"(tap PointF52L
tap PointF5PL
expect-text PointF5PL/Text "ON"
tap PointF53L
tap PointF51R
expect-text Main.txtPointL "8"
expect-text Main.txtPointR "1"
tap ButtonPointMode
tap PointF51L
expect-text Main.txtPointL "6"
tap ButtonQ
expect-text Main.txtQ "2"
expect-text PointF5PL/Text "OFF"
tap PointF53R
expect-text Main.txtPointQR[1] "3"
expect-text Main.txtPointR "4"
)";

}  // namespace

TEST(ScoreboardE2E, ShortMatchInEachModeThroughTheHub) {
  for (ModeRun run : {ModeRun{"normal", "ModeNormal", "720x1280", 720, 1280, kNormal},
                      ModeRun{"simple", "ModeSimple", "1080x2340", 1080, 2340, kSimple},
                      ModeRun{"fast5", "ModeFast5", "1536x2048", 1536, 2048, kFast5}}) {
    SCOPED_TRACE(run.tag);
    fs::path dir = tempDir(run.tag);
    fs::path data = dir / "data";
    std::string script = std::string("frames 3\ntap ") + run.modeButton + "\nwait 1.0\n" + run.match + kLengthAndRunOut;
    auto r = runBinary(dir, script,
                       {"--fixed-dt", "0.0333", "--scene", "select", "--screen", run.screen, "--data-dir", data.string()});
    EXPECT_EQ(r.status, 0) << r.output;
    fs::path png = data / "ss.png";
    ASSERT_TRUE(fs::exists(png)) << r.output;
    std::ifstream in(png, std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::uint8_t> rgb;
    int w = 0, h = 0;
    std::string err;
    ASSERT_TRUE(platform::png::decodeRgb24(bytes.data(), bytes.size(), rgb, w, h, &err)) << err;
    EXPECT_EQ(w, run.w);
    EXPECT_EQ(h, run.h);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
}

// A refused expectation makes the run fail: the checks above are live.
TEST(ScoreboardE2E, WrongExpectationFails) {
  fs::path dir = tempDir("wrong");
  auto r = runBinary(dir, "frames 3\nexpect-text Main.txtTime \"14:00\"\nquit\n",
                     {"--fixed-dt", "0.0333", "--scene", "main", "--data-dir", (dir / "data").string()});
  EXPECT_EQ(r.status, 1) << r.output;
  std::error_code ec;
  fs::remove_all(dir, ec);
}

// A 3 s quarter with a 5 s break between quarters set in the options: the time-up window closed,
// the break counts down in the clock area, then the second quarter is ready with the 3 s preset.
TEST(ScoreboardE2E, ABreakCountsDownAndLoadsTheNextQuarter) {
  fs::path dir = tempDir("break");
  fs::path data = dir / "data";
  fs::create_directories(data);
  std::ofstream(data / "prefs.json") << R"({"timeSet1": 3, "breakSet1": 5})";
  const char* script = R"(frames 3
tap PointF52L
wait 0.3
tap ButtonStart
wait 3.3
expect-active Main.objWindowTimeup true
tap ButtonClose
wait 0.5
expect-active BreakLabel true
expect-text BreakLabel "BREAK"
expect-text Main.txtButtonStart "END BREAK"
expect-text Main.txtTime " 4.74"
expect-log "sleep timeout never sleep"
wait 2
expect-text Main.txtTime " 2.74"
expect-text Main.txtQ "1"
wait 3
expect-active BreakLabel false
expect-text Main.txtQ "2"
expect-text Main.txtTime " 3.00"
expect-text Main.txtButtonStart "START"
expect-text Main.txtPointQL[0] "2"
tap ButtonStart
wait 1
expect-text Main.txtButtonStart "PAUSE"
quit
)";
  auto r = runBinary(dir, script, {"--fixed-dt", "0.0333", "--scene", "main", "--data-dir", data.string()});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.find("script line"), std::string::npos) << r.output;
  // The time-up's vibration, and the break end's.
  std::size_t vibrations = 0;
  for (std::size_t at = r.output.find("device: vibrate"); at != std::string::npos;
       at = r.output.find("device: vibrate", at + 1))
    ++vibrations;
  EXPECT_EQ(vibrations, 2u) << r.output;
  std::error_code ec;
  fs::remove_all(dir, ec);
}

// Double taps in a script at the fixed frame time: taps one frame apart are one press, taps 0.3 s
// apart are two; START and the quarter button likewise.
TEST(ScoreboardE2E, ADoubleTapInAScriptIsOnePress) {
  fs::path dir = tempDir("double");
  const char* script = R"(frames 3
tap ModeNormal
wait 1
tap PointGSL
tap PointGSL
expect-text Main.txtPointGSL "GS 1"
expect-log "double tap, ignored"
wait 0.3
tap PointGSL
expect-text Main.txtPointGSL "GS 2"
tap ButtonQ
tap ButtonQ
expect-text Main.txtQ "2"
wait 0.3
tap ButtonQ
expect-text Main.txtQ "3"
tap ButtonStart
tap ButtonStart
expect-text Main.txtButtonStart "PAUSE"
wait 0.3
tap ButtonStart
expect-text Main.txtButtonStart "START"
quit
)";
  auto r = runBinary(dir, script,
                     {"--fixed-dt", "0.0333", "--scene", "select", "--data-dir", (dir / "data").string()});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.find("script line"), std::string::npos) << r.output;
  std::error_code ec;
  fs::remove_all(dir, ec);
}
