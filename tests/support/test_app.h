#pragma once
// The test backend: an engine on a virtual clock with chosen frame times, scripted touches and back
// key, recorded side effects (device events, audio events, log lines), and the app's statics reset.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/engine.h"

namespace testing_support {

struct TestAppOptions {
  int width = 1080;
  int height = 2340;
  std::string platform = "android";
  bool render = false;  // drawing costs time; the tests that look at pixels turn it on
  std::filesystem::path dataDir;  // empty: a fresh temporary directory
  std::filesystem::path assetDir;  // empty: the app's own assets
  // Drawing on, at a screen of `width` x `height`: for the tests that look at pixels.
  static TestAppOptions drawing(int width, int height) {
    TestAppOptions o;
    o.width = width;
    o.height = height;
    o.render = true;
    return o;
  }
};

class TestApp {
 public:
  explicit TestApp(TestAppOptions options = {});
  ~TestApp();

  platform::Engine& engine() { return *engine_; }
  platform::Input& input() { return engine_->input(); }
  const std::filesystem::path& dataDir() const { return dataDir_; }

  // Runs one frame of `dt` seconds.
  void frame(float dt = 1.0f / 30.0f);
  void frames(int n, float dt = 1.0f / 30.0f);
  // Runs frames of `dt` until `seconds` of app time have passed.
  void run(float seconds, float dt = 1.0f / 30.0f);
  // Loads a scene from assets/scenes at once; fails the test on a load error.
  bool load(const std::string& scene);
  // A finger down on the centre of the object's on-screen rectangle, one frame, up, one frame.
  void tap(const platform::SceneObject* obj, float dt = 1.0f / 30.0f);
  void tapDesign(float x, float y, float dt = 1.0f / 30.0f);
  void backKey(float dt = 1.0f / 30.0f);
  // An object by the end of its path ("Time2/ButtonUp"); nullptr when not exactly one matches.
  platform::SceneObject* object(const std::string& pathSuffix) const;

  const std::vector<std::string>& logs() const { return logs_; }
  bool logged(const std::string& substring) const;
  int countLogged(const std::string& substring) const;
  // Sound effects started (one-shots and plays) by clip path, in order: "sound/se20", ...
  std::vector<std::string> soundsPlayed() const;
  void clearRecords();

 private:
  std::filesystem::path dataDir_;
  bool ownDir_ = false;
  std::unique_ptr<platform::Engine> engine_;
  std::vector<std::string> logs_;
  int sink_ = 0;
};

// The screen as captured (RGB, rows without padding), for comparing whole frames byte for byte.
std::string screenBytes(platform::Engine& engine);

}  // namespace testing_support
