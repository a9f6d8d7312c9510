// The real binary, headless, on the engine's demo scene.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

#include "platform/io/png.h"
#include "support/run_binary.h"

using testing_support::runBinary;

namespace {

// Only builds the path and creates nothing. The random suffix keeps runs that overlap, or
// leftovers of an aborted one, from sharing a directory.
std::filesystem::path tempDir(const std::string& tag) {
  std::random_device rd;
  return std::filesystem::temp_directory_path() / ("netball-e2e-" + tag + "-" + std::to_string(rd()));
}

// A file that cannot be opened gives an empty vector, not an error, so the caller has to notice
// it.
std::vector<std::uint8_t> readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// One tap goes by object name and one by position, so the count of 2 needs both to land.
const char* kDemoScript = R"(# two taps through the input path, then a picture
wait 0.3
tap ButtonCount
tap 360 440
expect-text Demo.txtCount "2"
wait 0.4
expect-log "press feedback ended"
shot shot.png
)";

TEST(EngineBinary, ScriptedDemoRunWritesAScreenSizedPngAndIsRepeatable) {
  auto dir = tempDir("demo");
  std::vector<std::vector<std::uint8_t>> shots;
  for (int run = 0; run < 2; ++run) {
    auto runDir = dir / std::to_string(run);
    std::filesystem::create_directories(runDir);
    auto shot = runDir / "shot.png";
    std::string script = kDemoScript;
    // The 8 is the length of "shot.png". The search passes over the command word "shot" because a
    // space follows it, so only the file name becomes this run's own path.
    script.replace(script.find("shot.png"), 8, shot.string());
    // Each run gets its own data directory, so nothing saved by the first can change the second's
    // picture.
    auto r = runBinary(runDir, script,
                       {"--scene", "demo", "--fixed-dt", "0.0333", "--screen", "540x1170", "--data-dir", (runDir / "data").string()});
    ASSERT_EQ(r.status, 0) << r.output;
    shots.push_back(readFile(shot));
    std::vector<std::uint8_t> rgb;
    int w = 0, h = 0;
    std::string err;
    ASSERT_TRUE(platform::png::decodeRgb24(shots.back().data(), shots.back().size(), rgb, w, h, &err)) << err;
    EXPECT_EQ(w, 540);
    EXPECT_EQ(h, 1170);
  }
  // This compares the encoded files, not the decoded pixels, so the PNG encoder has to be
  // repeatable too.
  EXPECT_EQ(shots[0], shots[1]) << "the same scripted run must give the same picture";
  std::filesystem::remove_all(dir);
}

TEST(EngineBinary, FailedExpectationsAndUnknownCommandsGiveStatusOneWithTheLine) {
  auto dir = tempDir("fail");
  // The bad lines are 2, 3 and 4, counting from 1. Finding all three messages shows that the
  // script runs on after a failure.
  auto r = runBinary(dir, "frames 2\nexpect-text Demo.txtCount \"7\"\nfly away\nexpect-active Nowhere true\nframes 1\n",
                     {"--scene", "demo", "--fixed-dt", "0.05", "--screen", "360x640", "--data-dir", (dir / "data").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("line 2: expect-text: expected \"7\" at Canvas/Count, found \"0\""), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("line 3: unknown command \"fly\""), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("line 4: expect-active: no object matches \"Nowhere\""), std::string::npos) << r.output;
  // The same scene and options with a true expectation must give 0, which ties the status 1 above
  // to the failed lines.
  auto ok = runBinary(dir, "frames 2\nexpect-text Demo.txtCount \"0\"\n",
                      {"--scene", "demo", "--fixed-dt", "0.05", "--screen", "360x640", "--data-dir", (dir / "data").string()});
  EXPECT_EQ(ok.status, 0) << ok.output;
  std::filesystem::remove_all(dir);
}

TEST(EngineBinary, AMissingStartSceneExitsWithTheMessage) {
  auto dir = tempDir("missing");
  // The scene name given here comes back in the message as a path, with "scenes/" before it and
  // ".json" after it.
  auto r = runBinary(dir, "frames 1\n", {"--scene", "no-such-scene", "--data-dir", (dir / "data").string()});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.output.find("scenes/no-such-scene.json: no such scene file"), std::string::npos) << r.output;
  std::filesystem::remove_all(dir);
}

}  // namespace
