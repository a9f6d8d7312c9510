#pragma once
// UI elements on the 720 x 1280 design canvas: text, image, raw image, button.
// Positions are local, in the parent's space, y up, pivot at the centre; an object's size() is its
// rectangle in design units. Every setter marks the frame as changed, so an unchanged frame is not
// redrawn.
#include <memory>
#include <string>

#include "platform/core/scene.h"
#include "platform/rendering/sprite.h"

namespace platform {

// The root of a UI tree: its children are placed on the design canvas (origin at the centre of the
// 720 x 1280 area, which is fitted into the screen and centred).
class Canvas : public Component {
 public:
  static constexpr const char* kKind = "canvas";
  int sortOrder = 0;
};

// A line of `width` design units around a text's glyphs or an image's shape, drawn behind it in
// its own colour (not tinted by the element's colour; its alpha is multiplied by the element's):
// keeps a label legible whatever it stands on, and a coloured shape visible on any background.
struct Outline {
  Color color{0, 0, 0, 1};
  float width = 0;  // 0: none
};

class Graphic : public Component {
 public:
  const Color& color() const { return color_; }
  void setColor(const Color& c);
  bool raycastTarget = true;

 protected:
  Color color_{1, 1, 1, 1};
};

class Text : public Graphic {
 public:
  static constexpr const char* kKind = "text";
  using Align = TextAlign;
  const std::string& text() const { return text_; }
  void setText(std::string t);
  std::string font = "regular";  // regular, bold, mono, monobold
  float fontSize = 40;           // design units
  Align align = Align::Center;
  Outline outline;
  // A text fitted to its box by shrinking its font: the size it was given and the size the fit
  // chose, so the next fit starts from the given size again (0: never fitted).
  struct Fit {
    float given = 0, chosen = 0;
  } fit;

 private:
  std::string text_;
};

class Image : public Graphic {
 public:
  static constexpr const char* kKind = "image";
  Sprite* sprite() const { return sprite_; }
  void setSprite(Sprite* s);
  bool fillScreen = false;  // covers the whole screen, bands included (backgrounds)
  Outline outline;          // procedural sprites and plain rectangles

 private:
  Sprite* sprite_ = nullptr;
};

class RawImage : public Graphic {
 public:
  static constexpr const char* kKind = "rawimage";
  Texture* texture() const { return texture_.get(); }
  void setTexture(std::shared_ptr<Texture> t);

 private:
  std::shared_ptr<Texture> texture_;
};

// A button calls a handler by name on a target behaviour when the finger lifts over the button it
// went down on. The argument is fixed by the scene: the pressed object, another object, a bool, or none.
class Button : public Component {
 public:
  static constexpr const char* kKind = "button";
  enum class ArgKind { None, Self, Object, Bool };
  std::string handler;
  ObjectId targetComponent = 0;  // id of the behaviour that owns the handler
  ArgKind argKind = ArgKind::Self;
  ObjectId argObject = 0;
  bool argBool = false;
  bool interactable = true;
  void press();  // invokes the handler (used by the event system)
};

}  // namespace platform
