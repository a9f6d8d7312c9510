#pragma once
// Input dispatch: the frame's touches reach the buttons (a button fires when the finger lifts over
// the button it went down on), hit tests find the topmost raycast target, and the keyboard's focus
// ring moves over the screen's controls and presses them as a finger would.
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "platform/core/scene.h"
#include "platform/core/render.h"

namespace platform {

class Engine;
class Renderer;
class Graphic;
class Button;

class InputDispatch {
 public:
  explicit InputDispatch(Engine& engine) : engine_(engine) {}

  // The frame's keys (the focus ring), then its touches (the buttons).
  void dispatch();
  // The scene was replaced: a finger down on one of its buttons presses nothing when it lifts.
  void forgetPresses() { pressedButton_.clear(); }

  // Hit testing: the topmost active raycast target at a pixel, and the button it presses.
  Graphic* raycast(Vec2 pixel) const;
  Button* buttonAt(Vec2 pixel) const;
  // The screen's hit targets with their rectangles, bottom to top: taken once for many hit tests
  // on the same screen (one walk of the UI instead of one per test).
  struct HitTargets {
    std::vector<std::pair<Graphic*, Rect>> items;
  };
  HitTargets hitTargets() const;
  Graphic* raycast(Vec2 pixel, const HitTargets& targets) const;
  Button* buttonAt(Vec2 pixel, const HitTargets& targets) const;

  // The screen's active controls a finger can reach, in reading order.
  std::vector<Button*> focusableButtons() const;
  // The control in the ring (nullptr while no ring shows).
  Button* focusedButton() const;
  // Presses a control through the same path as a finger; false when no reachable control has that id.
  bool pressControl(ObjectId id);
  // The ring's area and drawing (an overlay of the presented frame).
  std::optional<Rect> focusRingArea() const;
  void drawFocusRing(Renderer& r) const;

 private:
  Button* focusHolder() const;  // the focused control also while the ring is put away (a finger came)
  void moveFocus(int step);
  void processKeys();
  bool pressThroughTouch(Button& b);

  Engine& engine_;
  ObjectId focused_ = 0;
  bool focusShown_ = false;
  // The button each finger went down on.
  std::map<int, ObjectId> pressedButton_;
};

}  // namespace platform
