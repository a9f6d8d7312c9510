#pragma once
// What the renderer draws UI elements from: the looks of images, and the alignment of text.
#include <memory>
#include <string>

#include "platform/base/types.h"

namespace platform {

class Texture;

// A named look for images: a procedural shape (crisp at every size) or a picture file.
class Sprite {
 public:
  enum class Shape { Rect, Rounded, Circle, Ring, HalfRing, File };
  std::string name;
  Shape shape = Shape::Rect;
  float radius = 0;          // Rounded: corner radius in design units
  float thickness = 0;       // Ring / HalfRing / border: line width in design units
  Color fill{1, 1, 1, 1};    // multiplied with the element's colour
  Color border{1, 1, 1, 0};  // border colour (alpha 0: no border)
  std::string file;          // File: path below assets/images
  float pixelsPerUnit = 100; // File sprites drawn in the world: pixels of the picture per world unit
  std::shared_ptr<Texture> picture;  // File sprites, loaded once
};

enum class TextAlign { Left, Center, Right };

}  // namespace platform
