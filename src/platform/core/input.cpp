#include "platform/core/input.h"

#include <algorithm>

namespace platform {

void Input::pushDown(int finger, Vec2 px) { queue_.push_back({Kind::Down, finger, px}); }
void Input::pushMove(int finger, Vec2 px) { queue_.push_back({Kind::Move, finger, px}); }
void Input::pushUp(int finger, Vec2 px) { queue_.push_back({Kind::Up, finger, px}); }
void Input::pushCancel(int finger) { queue_.push_back({Kind::Cancel, finger, {}}); }
void Input::pushBack() { queue_.push_back({Kind::Back, 0, {}}); }

bool Input::fingerDown(int finger) const {
  for (auto& t : touches_)
    if (t.fingerId == finger && t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled) return true;
  return false;
}

void Input::beginFrame() {
  // Touches that ended last frame are gone now; the others stand still unless an event moves them.
  std::erase_if(touches_, [](const Touch& t) {
    return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
  });
  for (auto& t : touches_) t.phase = TouchPhase::Stationary;
  backDown_ = false;

  // Apply events in order; a finger changes state at most once per frame between "down" and "up",
  // so a press and a lift that arrived together still show a Began frame and then an Ended frame.
  std::vector<int> changed;
  std::deque<Event> rest;
  bool deferAll = false;
  for (auto& e : queue_) {
    if (deferAll) {
      rest.push_back(e);
      continue;
    }
    auto it = std::find_if(touches_.begin(), touches_.end(), [&](const Touch& t) { return t.fingerId == e.finger; });
    bool touchedThisFrame = std::find(changed.begin(), changed.end(), e.finger) != changed.end();
    switch (e.kind) {
      case Kind::Back:
        backDown_ = true;
        break;
      case Kind::Down:
        if (it != touches_.end()) {
          if (touchedThisFrame) { deferAll = true; rest.push_back(e); break; }
          it->position = e.px;  // already down: treat as a move
          if (it->phase != TouchPhase::Began) it->phase = TouchPhase::Moved;
        } else {
          touches_.push_back({e.finger, TouchPhase::Began, e.px});
          changed.push_back(e.finger);
        }
        break;
      case Kind::Move:
        if (it != touches_.end()) {
          if (it->phase == TouchPhase::Ended || it->phase == TouchPhase::Canceled) {
            deferAll = true;
            rest.push_back(e);
            break;
          }
          if (it->position != e.px) {
            it->position = e.px;
            if (it->phase != TouchPhase::Began) it->phase = TouchPhase::Moved;
          }
        }
        break;
      case Kind::Up:
      case Kind::Cancel:
        if (it != touches_.end()) {
          if (it->phase == TouchPhase::Began && touchedThisFrame) {
            deferAll = true;  // keep the Began frame visible
            rest.push_back(e);
            break;
          }
          if (e.kind == Kind::Up) it->position = e.px;
          it->phase = e.kind == Kind::Up ? TouchPhase::Ended : TouchPhase::Canceled;
          changed.push_back(e.finger);
        }
        break;
    }
  }
  queue_ = std::move(rest);
}

}  // namespace platform
