#pragma once
// The court-position guide (scene "position"): seven position buttons; the selected one turns red
// and the court areas its player may enter are shaded by pulsing translucent masks, while the
// direction text blinks. A second press on the selected button clears the selection. The back
// button (after its press feedback) and the Android back key fade back to the mode select screen.
#include <array>
#include <cstdint>

#include "platform/core/scene.h"
#include "platform/core/ui.h"

namespace app {

class Position : public platform::Behaviour {
 public:
  enum ID : std::int32_t { GS = 0, GA = 1, WA = 2, C = 3, WD = 4, GD = 5, GK = 6, NONE = 7 };

  static constexpr int kMaskCount = 5;
  // Which of objMask01 ... objMask05 are shown for a position: the areas the player may enter, with
  // mask 1 the attacking third with its goal circle, 2 the attacking third without the circle, 3 the
  // centre third, 4 the defending third without the circle, 5 the defending third with its circle.
  // NONE (and any value outside the positions) shows none.
  static std::array<bool, kMaskCount> MasksFor(std::int32_t id);
  // The position a button name stands for; NONE for any other name (case-sensitive).
  static ID IdOfName(const std::string& name);

  Position();

  void start() override;
  void update() override;
  double nextFrameIn() const override;
  void onSceneLoadFailed(const std::string& scene) override;

  void ValueChange(float value);
  void ChangeButtonImage(platform::SceneObject* obj, platform::Sprite* spr);
  void ChangePushButtonImage(platform::Sprite* img);
  void ChangeMask();
  void PushGS(platform::SceneObject* obj);
  void PushBack(platform::SceneObject* obj);
  void procEnd();

  platform::SceneObject* objMask01 = nullptr;
  platform::SceneObject* objMask02 = nullptr;
  platform::SceneObject* objMask03 = nullptr;
  platform::SceneObject* objMask04 = nullptr;
  platform::SceneObject* objMask05 = nullptr;
  platform::SceneObject* txtDir = nullptr;
  platform::SceneObject* objButtonGS = nullptr;
  platform::SceneObject* objButtonGA = nullptr;
  platform::SceneObject* objButtonWA = nullptr;
  platform::SceneObject* objButtonC = nullptr;
  platform::SceneObject* objButtonWD = nullptr;
  platform::SceneObject* objButtonGD = nullptr;
  platform::SceneObject* objButtonGK = nullptr;
  platform::Sprite* sprButtonOn = nullptr;
  platform::Sprite* sprButtonOff = nullptr;
  std::int32_t selectID = NONE;
  float blinkTimer = 0;
  bool flgEnd = false;
  platform::Image* imgMask01 = nullptr;
  platform::Image* imgMask02 = nullptr;
  platform::Image* imgMask03 = nullptr;
  platform::Image* imgMask04 = nullptr;
  platform::Image* imgMask05 = nullptr;

 private:
  std::array<platform::SceneObject*, kMaskCount> masks() const;
  std::array<platform::Image*, kMaskCount> maskImages() const;
  platform::SceneObject* buttonOf(std::int32_t id) const;
};

}  // namespace app
