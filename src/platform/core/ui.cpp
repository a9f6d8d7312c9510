/*
 * Changes to UI elements are passed on to the engine here: a setter stores the new value and then
 * marks its object. A button press goes the other way, from stored ids to a live behaviour whose
 * handler is called by name.
 */
#include "platform/core/ui.h"

#include "platform/core/engine.h"
#include "platform/base/log.h"

namespace platform {

void Graphic::setColor(const Color& c) {
  if (color_ == c) return;
  const Color before = color_;
  color_ = c;
  engine().markTinted(*this, before);
}

void Text::setText(std::string t) {
  if (text_ == t) return;
  std::string before = std::move(text_);
  text_ = std::move(t);
  engine().markTextChanged(*this, before);
}

void Image::setSprite(Sprite* s) {
  if (sprite_ == s) return;
  sprite_ = s;
  engine().markChanged(object());
}

// Unlike the sprite setter, this one marks the object even when the same texture is set again.
void RawImage::setTexture(std::shared_ptr<Texture> t) {
  texture_ = std::move(t);
  engine().markChanged(object());
}

void Button::press() {
  Component* c = engine().componentById(targetComponent);
  auto* b = dynamic_cast<Behaviour*>(c);
  if (!b || b->destroyed()) return;  // the controller is gone: the binding is dead
  switch (argKind) {
    case ArgKind::None: b->call(handler); break;
    case ArgKind::Self: b->call(handler, &object()); break;
    case ArgKind::Object: {
      SceneObject* o = engine().objectById(argObject);
      if (o && !o->destroyed()) b->call(handler, o);
      break;
    }
    case ArgKind::Bool: b->call(handler, argBool); break;
  }
}

}  // namespace platform
