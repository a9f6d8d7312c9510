#pragma once
// Touch input, the back key and the platform id. Backends and the script runner push raw events;
// at the start of each frame the engine turns them into this frame's touches, one per physical
// finger, so that every press shows a Began frame and every lift an Ended frame.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/types.h"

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
  bool idle() const { return queue_.empty() && touches_.empty() && entryQueue_.empty() && keys_.empty(); }

  // --- text entry
  // A screen opens text entry for a field: the platform's own text input then opens over `rect`
  // (screen pixels, bottom-left origin): SDL's text input with IME composition on the desktop, an
  // <input> element in the browser. It starts with `text`, selected whole, so what is typed first
  // replaces it. At most `maxChars` code points are kept.
  void beginTextEntry(std::string text, Rect rect, std::size_t maxChars);
  // Closes it (the screen leaves, or takes the text); what was typed is dropped.
  void endTextEntry();
  bool textEntryActive() const { return entryActive_; }
  const Rect& textEntryRect() const { return entryRect_; }
  std::size_t textEntryMaxChars() const { return entryMaxChars_; }
  // The text as it stands and the IME's composition not yet committed (shown after it).
  const std::string& entryText() const { return entryText_; }
  const std::string& entryComposition() const { return entryComposition_; }
  // Bumped whenever the text or the composition changed.
  std::uint64_t entryVersion() const { return entryVersion_; }
  // The text, once when Enter finished the entry (the entry is closed then); or once a cancel.
  std::optional<std::string> takeEnteredText();
  bool takeEntryCancelled();

  // Raw text events (backends, scripts), applied at the next frame in order. Text committed at the
  // cursor (the end); the composition in progress; one character off the end; the whole text at
  // once (the browser's field, which edits itself); Enter; a cancel (Escape).
  void pushText(std::string utf8);
  void pushComposition(std::string utf8);
  void pushBackspace();
  void pushEntryValue(std::string utf8);
  void pushEnter();
  void pushEntryCancel();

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

  enum class EntryKind { Text, Composition, Backspace, Value, Enter, Cancel };
  struct EntryEvent {
    EntryKind kind;
    std::string text;
  };
  void applyEntry(const EntryEvent& e);
  std::deque<EntryEvent> entryQueue_;
  bool entryActive_ = false;
  bool entrySelected_ = false;  // the starting text is selected: typing replaces it
  Rect entryRect_{0, 0, 0, 0};
  std::size_t entryMaxChars_ = 0;
  std::string entryText_, entryComposition_;
  std::uint64_t entryVersion_ = 0;
  std::optional<std::string> entered_;
  bool cancelled_ = false;
};

}  // namespace platform
