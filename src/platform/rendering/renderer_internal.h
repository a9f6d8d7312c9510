#pragma once
// What the renderer's files share: the colour conversion every drawing path rounds the same way.
#include <SDL.h>

#include <algorithm>

namespace platform::render_detail {

// 0..1 to 0..255, rounding halves up: the same as std::lround on the scaled float (the sum is exact
// in double), without the library call, which the shape rasteriser makes for every pixel.
inline Uint8 to8(float v) { return Uint8(int(double(std::clamp(v, 0.0f, 1.0f) * 255.0f) + 0.5)); }

}  // namespace platform::render_detail
