#pragma once
// What is laid over the finished frame: the banner, the keyboard's focus ring and the notices (a
// short one for its seconds, else the lasting one). None of it is part of a capture of the screen.
#include <optional>
#include <string>
#include <vector>

#include "platform/base/types.h"

namespace platform {

class Engine;
class Renderer;

class Overlays {
 public:
  explicit Overlays(Engine& engine) : engine_(engine) {}

  // A short message for `seconds` of app time; a new one replaces the old.
  void showNotice(std::string text, float seconds);
  // A message that stays until it is changed or cleared (an empty text); a short notice shows in
  // its place for its seconds, then the lasting one again.
  void setLastingNotice(std::string text);
  const std::string& lastingNotice() const { return lastingNotice_; }
  // The message showing now; empty when none.
  const std::string& notice() const { return notice_; }

  // At the start of a frame at app time `time`: a short notice whose time is up gives way.
  void beginFrame(double time);
  // True when what the overlays show (banner, notice, ring) differs from the last frame's.
  bool changedSinceLastFrame();
  bool shown() const;
  // The app time at which the short notice showing gives way; none while none shows.
  std::optional<double> noticeEnds() const { return noticeShort_ ? std::optional<double>(noticeUntil_) : std::nullopt; }
  std::optional<Rect> bannerRect() const;
  std::optional<Rect> noticeArea(Renderer& r) const;
  // Where they are: the banner, the notice (measured with `r`, when drawing) and the ring.
  std::vector<Rect> areas(Renderer* r) const;
  // The banner, the focus ring and the notice, in that order.
  void draw(Renderer& r) const;

 private:
  void drawBanner(Renderer& r) const;
  void drawNotice(Renderer& r) const;

  Engine& engine_;
  std::string lastKey_;
  std::string notice_;
  double noticeUntil_ = 0;
  bool noticeShort_ = false;  // notice_ is a short one, until noticeUntil_
  std::string lastingNotice_;
};

}  // namespace platform
