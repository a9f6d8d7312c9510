#include "platform/core/input.h"

#include <algorithm>

namespace platform {

void Input::pushDown(int finger, Vec2 px) { queue_.push_back({Kind::Down, finger, px}); }
void Input::pushMove(int finger, Vec2 px) { queue_.push_back({Kind::Move, finger, px}); }
void Input::pushUp(int finger, Vec2 px) { queue_.push_back({Kind::Up, finger, px}); }
void Input::pushCancel(int finger) { queue_.push_back({Kind::Cancel, finger, {}}); }
void Input::pushBack() { queue_.push_back({Kind::Back, 0, {}}); }

namespace {
// The byte length of the first `chars` code points of `s` (UTF-8 assumed; a stray byte counts as one).
std::size_t prefixBytes(const std::string& s, std::size_t chars) {
  std::size_t i = 0;
  for (std::size_t n = 0; n < chars && i < s.size(); ++n) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  }
  return i;
}
}  // namespace

void Input::beginTextEntry(std::string text, Rect rect, std::size_t maxChars) {
  entryQueue_.clear();
  entryActive_ = true;
  entryMaxChars_ = maxChars;
  entryText_ = std::move(text);
  entryText_.resize(prefixBytes(entryText_, maxChars));
  entrySelected_ = !entryText_.empty();
  entryComposition_.clear();
  entryRect_ = rect;
  entered_.reset();
  cancelled_ = false;
  ++entryVersion_;
}

void Input::endTextEntry() {
  if (!entryActive_) return;
  entryActive_ = false;
  entryQueue_.clear();
  entryComposition_.clear();
  ++entryVersion_;
}

std::optional<std::string> Input::takeEnteredText() {
  std::optional<std::string> out = std::move(entered_);
  entered_.reset();
  return out;
}

bool Input::takeEntryCancelled() {
  bool c = cancelled_;
  cancelled_ = false;
  return c;
}

void Input::pushText(std::string utf8) { entryQueue_.push_back({EntryKind::Text, std::move(utf8)}); }
void Input::pushComposition(std::string utf8) { entryQueue_.push_back({EntryKind::Composition, std::move(utf8)}); }
void Input::pushBackspace() { entryQueue_.push_back({EntryKind::Backspace, {}}); }
void Input::pushEntryValue(std::string utf8) { entryQueue_.push_back({EntryKind::Value, std::move(utf8)}); }
void Input::pushEnter() { entryQueue_.push_back({EntryKind::Enter, {}}); }
void Input::pushEntryCancel() { entryQueue_.push_back({EntryKind::Cancel, {}}); }

void Input::applyEntry(const EntryEvent& e) {
  if (!entryActive_) return;  // typing with no field open goes nowhere
  switch (e.kind) {
    case EntryKind::Text:
      if (entrySelected_) entryText_.clear();
      entryText_ += e.text;
      entryText_.resize(prefixBytes(entryText_, entryMaxChars_));
      entryComposition_.clear();
      entrySelected_ = false;
      break;
    case EntryKind::Composition:
      if (entrySelected_ && !e.text.empty()) {
        entryText_.clear();
        entrySelected_ = false;
      }
      entryComposition_ = e.text;
      break;
    case EntryKind::Backspace:
      if (entrySelected_) {
        entryText_.clear();
        entrySelected_ = false;
      } else if (!entryText_.empty()) {
        std::size_t i = entryText_.size() - 1;
        while (i > 0 && (static_cast<unsigned char>(entryText_[i]) & 0xC0) == 0x80) --i;
        entryText_.resize(i);
      }
      break;
    case EntryKind::Value:
      entryText_ = e.text;
      entryText_.resize(prefixBytes(entryText_, entryMaxChars_));
      entryComposition_.clear();
      entrySelected_ = false;
      break;
    case EntryKind::Enter:
      entered_ = entryText_;
      entryActive_ = false;
      entryComposition_.clear();
      break;
    case EntryKind::Cancel:
      cancelled_ = true;
      entryActive_ = false;
      entryComposition_.clear();
      break;
  }
  ++entryVersion_;
}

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

  // Text events of the frame, in order; what follows an Enter or a cancel
  // in the same frame is dropped (no field is open for it).
  while (!entryQueue_.empty()) {
    EntryEvent e = std::move(entryQueue_.front());
    entryQueue_.pop_front();
    const bool ends = e.kind == EntryKind::Enter || e.kind == EntryKind::Cancel;
    applyEntry(e);
    if (ends) {
      entryQueue_.clear();
      break;
    }
  }
}

}  // namespace platform
