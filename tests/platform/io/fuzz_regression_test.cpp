// Replays the fuzz seed corpus and every saved crashing input (tests/fuzz/corpus/<target>/ and
// tests/fuzz/regressions/<target>/) through the fuzz targets' own entry points under the normal build.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/targets.h"
#include "platform/base/log.h"

namespace {

namespace fs = std::filesystem;

const fs::path kFuzzDir = fs::path(NETBALL_SOURCE_ASSETS).parent_path() / "tests" / "fuzz";

std::vector<fs::path> inputs(const std::string& target) {
  std::vector<fs::path> out;
  for (const char* kind : {"corpus", "regressions"}) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(kFuzzDir / kind / target, ec))
      if (entry.is_regular_file()) out.push_back(entry.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::uint8_t> bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Quiet {
  Quiet() { platform::log::setQuiet(true); }
  ~Quiet() { platform::log::setQuiet(false); }
};

class FuzzRegression : public ::testing::TestWithParam<const char*> {};

TEST_P(FuzzRegression, EverySavedInputKeepsItsProperties) {
  Quiet quiet;
  const std::string target = GetParam();
  const auto files = inputs(target);
  ASSERT_FALSE(files.empty()) << "no seed inputs under " << (kFuzzDir / "corpus" / target);
  std::unique_ptr<fuzz_targets::SceneRig> rig;
  if (target == "scene") rig = std::make_unique<fuzz_targets::SceneRig>();
  for (const auto& file : files) {
    const auto data = bytes(file);
    std::string broken;
    if (target == "scene") broken = fuzz_targets::checkScene(*rig, data.data(), data.size());
    else if (target == "prefs") broken = fuzz_targets::checkPrefsText(data.data(), data.size());
    else if (target == "prefs_file") broken = fuzz_targets::checkPrefsFile(data.data(), data.size());
    else if (target == "crypto") broken = fuzz_targets::checkCrypto(data.data(), data.size());
    else if (target == "live") broken = fuzz_targets::checkLive(data.data(), data.size());
    else if (target == "match") broken = fuzz_targets::checkMatchFile(data.data(), data.size());
    else broken = fuzz_targets::checkScript(data.data(), data.size());
    EXPECT_EQ(broken, "") << file;
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzRegression, ::testing::Values("scene", "prefs", "prefs_file", "crypto", "script", "live", "match"),
                         [](const auto& info) { return std::string(info.param); });

// The scene seeds are only worth fuzzing from if they load: a seed that fails at its first line
// leaves the fuzzer outside the loader's component code.
TEST(FuzzSeeds, SceneSeedsLoadAndBindEveryKindOfReference) {
  Quiet quiet;
  fuzz_targets::SceneRig rig;
  for (const char* name : {"demo-layout.json", "every-component.json", "empty.json"}) {
    const auto data = bytes(kFuzzDir / "corpus" / "scene" / name);
    ASSERT_FALSE(data.empty()) << name;
    const int loads = rig.engine->sceneLoads();
    EXPECT_EQ(fuzz_targets::checkScene(rig, data.data(), data.size()), "") << name;
    EXPECT_EQ(rig.engine->sceneLoads(), loads + 1) << name << " did not load";
  }
  // The last full seed bound the controller's references of every kind.
  const auto data = bytes(kFuzzDir / "corpus" / "scene" / "every-component.json");
  ASSERT_EQ(fuzz_targets::checkScene(rig, data.data(), data.size()), "");
  auto* c = rig.engine->findBehaviour("FuzzController");
  auto* fc = dynamic_cast<fuzz_targets::FuzzController*>(c);
  ASSERT_NE(fc, nullptr);
  EXPECT_NE(fc->obj, nullptr);
  EXPECT_NE(fc->txt, nullptr);
  EXPECT_NE(fc->img, nullptr);
  EXPECT_NE(fc->spr, nullptr);
  EXPECT_NE(fc->objs[1], nullptr);
  EXPECT_NE(fc->txts[1], nullptr);
}

// Each crypto seed with a real cipher text must decrypt, or the fuzzer never starts inside the
// re-encryption property.
TEST(FuzzSeeds, CryptoSeedsHoldRealCipherTexts) {
  for (const char* name : {"short.bin", "block.bin", "prefs.bin"}) {
    const auto data = bytes(kFuzzDir / "corpus" / "crypto" / name);
    ASSERT_GT(data.size(), 49u) << name;
    platform::crypto::Bytes key(data.begin() + 1, data.begin() + 33), iv(data.begin() + 33, data.begin() + 49);
    auto cipher = platform::crypto::base64Decode(std::string(data.begin() + 49, data.end()));
    ASSERT_TRUE(cipher.has_value()) << name;
    EXPECT_TRUE(platform::crypto::aes256CbcDecrypt(key, iv, *cipher).has_value()) << name;
  }
}

}  // namespace
