#pragma once
// Touch input, the back key and the platform id. Backends and the script runner push raw events;
// at the start of each frame the engine turns them into this frame's touches, one per physical
// finger, so that every press shows a Began frame and every lift an Ended frame.
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/types.h"

namespace platform {

enum class TouchPhase { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Canceled = 4 };

// Keys that move over or press the screen's controls (Escape is the back key, pushBack). Every other
// key, digits included, does nothing: a stray key never books a point.
enum class Key { FocusNext, FocusPrevious, Press };

struct Touch {
  int fingerId = 0;
  TouchPhase phase = TouchPhase::Began;
  Vec2 position{0, 0};  // screen pixels, origin at the bottom-left corner
};

class Input {
 public:
  int touchCount() const { return int(touches_.size()); }
  const Touch& touch(int i) const { return touches_.at(std::size_t(i)); }
  const std::vector<Touch>& touches() const { return touches_; }
  bool backKeyDown() const { return backDown_; }
  // Whether the back gesture of a browser leaves the app on this screen. Only a screen that says so
  // (the logo splash) lets it leave; on every other screen the gesture stays in the app, as the back
  // key, whether or not the screen has a back action (the scoreboard has none: there it does
  // nothing, instead of leaving mid-quarter). Every scene load sets it back to false.
  bool backLeavesApp() const { return backLeavesApp_; }
  void setBackLeavesApp(bool leaves) { backLeavesApp_ = leaves; }

  const std::string& platform() const { return platform_; }
  void setPlatform(std::string p) { platform_ = std::move(p); }
  bool isAndroid() const { return platform_ == "android"; }

  // Raw events, in screen pixels with the origin at the bottom-left.
  void pushDown(int finger, Vec2 px);
  void pushMove(int finger, Vec2 px);
  void pushUp(int finger, Vec2 px);
  void pushCancel(int finger);
  void pushBack();
  void pushKey(Key key) { keys_.push_back(key); }
  // The keys that arrived since the last frame, in order (taken by the engine each frame).
  std::vector<Key> takeKeys() { return std::exchange(keys_, {}); }
  bool fingerDown(int finger) const;
  bool idle() const { return queue_.empty() && touches_.empty() && keys_.empty(); }

  // Applies queued events for a new frame.
  void beginFrame();

 private:
  enum class Kind { Down, Move, Up, Cancel, Back };
  struct Event {
    Kind kind;
    int finger;
    Vec2 px;
  };
  std::deque<Event> queue_;
  std::vector<Touch> touches_;
  std::vector<Key> keys_;
  bool backDown_ = false;
  bool backLeavesApp_ = false;
  std::string platform_ = "android";
};

}  // namespace platform
