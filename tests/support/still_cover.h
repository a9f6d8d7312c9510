#pragma once
// A cover over the whole screen laid in the GUI pass for a number of frames, as a fade lays one,
// but of one colour throughout: after its first frame only what the scene redrew is blended again.
#include "platform/core/engine.h"
#include "platform/core/scene.h"

namespace testing_support {

class StillCover : public platform::Component {
 public:
  explicit StillCover(int frames) : left_(frames) {}
  void onGUI() override {
    if (left_ <= 0) return;
    --left_;
    platform::Engine& e = engine();
    e.guiSetColor({0.05f, 0.1f, 0.2f, 0.6f});
    e.guiDrawTexture({0, 0, float(e.screenWidth()), float(e.screenHeight())}, nullptr);
  }

 private:
  int left_;
};

}  // namespace testing_support
