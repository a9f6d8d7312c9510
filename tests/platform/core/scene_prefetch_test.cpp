// The pictures of a scene read ahead are decoded before its load, one after the other, through the
// picture store the load takes them from.
#include "platform/core/scene_prefetch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "platform/rendering/texture.h"

namespace {

namespace fs = std::filesystem;
using platform::Texture;

class PrefetchPictures : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("netball-prefetch-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(dir_ / "scenes");
    fs::create_directories(dir_ / "images");
    // Pictures of the app, under names of this scene's own (the store knows them by path).
    const fs::path src = fs::path(NETBALL_SOURCE_ASSETS) / "images";
    fs::copy_file(src / "logo01.png", dir_ / "images" / "big.png");
    fs::copy_file(src / "coin_court.png", dir_ / "images" / "court.png");
    fs::copy_file(src / "logo02.png", dir_ / "images" / "small.png");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  void writeScene(const std::string& name, const std::string& json) {
    std::ofstream(dir_ / "scenes" / (name + ".json")) << json;
  }
  fs::path images() const { return dir_ / "images"; }
  fs::path dir_;
};

TEST_F(PrefetchPictures, EachPictureTheSceneNamesIsDecodedOnceOneAtATimeAndSharedWithItsLoad) {
  // A sprite's "file", a mesh part's "texture", the same picture twice, a missing one and a "file"
  // that is not a picture.
  writeScene("next", R"({
    "sprites": {"a": {"file": "big.png"}, "b": {"file": "small.png"}, "again": {"file": "big.png"},
                "gone": {"file": "gone.png"}, "notes": {"file": "notes.txt"}},
    "objects": [{"name": "Coin", "components": [{"type": "MeshRenderer", "mesh": "cylinder",
                 "parts": [{"texture": "court.png"}]}]}]})");
  platform::ScenePrefetch prefetch(dir_ / "scenes");
  prefetch.request("next", false);
  ASSERT_EQ(prefetch.held(), "next");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::size_t calls = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    prefetch.warmPictures(images());
    ++calls;
    int decoding = 0;
    for (const auto& t : prefetch.warmed()) decoding += t->decoded() ? 0 : 1;
    EXPECT_LE(decoding, 1) << "decodes started side by side after call " << calls;
    if (prefetch.warmed().size() == 3 && decoding == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(prefetch.warmed().size(), 3u);
  // Each the store's own (what the load's loadKept returns), once.
  for (const char* name : {"big.png", "small.png", "court.png"}) {
    SCOPED_TRACE(name);
    const auto kept = Texture::loadKept((images() / name).string());
    EXPECT_EQ(std::count(prefetch.warmed().begin(), prefetch.warmed().end(), kept), 1)
        << "the load would decode it again";
  }
  // Nothing more to start, and a new request lets them go.
  prefetch.warmPictures(images());
  EXPECT_EQ(prefetch.warmed().size(), 3u);
  writeScene("plain", R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}]}]})");
  prefetch.request("plain", false);
  prefetch.warmPictures(images());
  EXPECT_TRUE(prefetch.warmed().empty());
}

}  // namespace
