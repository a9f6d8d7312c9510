#pragma once
// A triangle rasteriser for the 3D scenes (a textured floor, a coin), made to give the same pixels
// as SDL's software geometry path, the drawing it stands in for: corners on the half-pixel grid,
// the top-left rule, texels and colours by exact integer division of the barycentric sums, straight
// alpha blending with divisions by 255. It walks each row's covered span instead of testing every
// pixel of the bounding box, and steps the divisions instead of dividing per pixel.
#include <cstdint>

namespace platform::raster {

// v / 255 for v <= 255 * 255, exactly, without a division (both blitters blend with it).
inline std::uint32_t div255(std::uint32_t v) { return (v + 1 + (v >> 8)) >> 8; }

struct Target {
  std::uint32_t* pixels = nullptr;  // 32-bit ARGB rows, top row first
  int pitch = 0;                    // in pixels
  int width = 0, height = 0;
  int clipX = 0, clipY = 0, clipW = 0, clipH = 0;  // within the target, top-left origin
};

struct Source {
  const std::uint32_t* pixels = nullptr;  // 32-bit ARGB
  int pitch = 0;                          // in pixels
  int width = 0, height = 0;
};

struct Corner {
  int x = 0, y = 0;  // pixels (top-left origin) truncated to whole pixels, as SDL takes them
  int u = 0, v = 0;  // texel, the texture coordinate times the texture's size, truncated
  std::uint8_t r = 255, g = 255, b = 255, a = 255;
};

// Draws one triangle (texture blended straight, or an opaque colour without one). Returns false,
// drawing nothing, for the cases it does not cover (an untextured triangle that is not opaque,
// values beyond SDL's 32-bit arithmetic); the caller hands those to SDL.
bool drawTriangle(const Target& target, const Source* texture, Corner c0, Corner c1, Corner c2);

}  // namespace platform::raster
