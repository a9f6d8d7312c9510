// The sun theme's colours: plain UI colours turned over in lightness (see Theme in engine.h).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>

#include "platform/core/engine.h"

namespace platform {

namespace {

float hueToRgb(float p, float q, float t) {
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (t < 1.0f / 6) return p + (q - p) * 6 * t;
  if (t < 0.5f) return q;
  if (t < 2.0f / 3) return p + (q - p) * (2.0f / 3 - t) * 6;
  return p;
}

}  // namespace

namespace {

struct Hsl {
  float h, s, l, chroma;
};

Hsl toHsl(const Color& c) {
  const float mx = std::max({c.r, c.g, c.b}), mn = std::min({c.r, c.g, c.b});
  Hsl o{0, 0, (mx + mn) * 0.5f, mx - mn};
  if (o.chroma > 0) {
    o.s = o.chroma / (1 - std::fabs(2 * o.l - 1));
    if (mx == c.r) o.h = std::fmod((c.g - c.b) / o.chroma + 6, 6.0f);
    else if (mx == c.g) o.h = (c.b - c.r) / o.chroma + 2;
    else o.h = (c.r - c.g) / o.chroma + 4;
    o.h /= 6;
  }
  return o;
}

Color fromHsl(float h, float s, float l, float a) {
  if (s <= 0) return Color{l, l, l, a};
  const float q = l < 0.5f ? l * (1 + s) : l + s - l * s;
  const float p = 2 * l - q;
  return Color{hueToRgb(p, q, h + 1.0f / 3), hueToRgb(p, q, h), hueToRgb(p, q, h - 1.0f / 3), a};
}

}  // namespace

Color themedTextColor(const Color& c, Theme theme) {
  if (theme == Theme::Dark) return c;
  const Hsl x = toHsl(c);
  // A dark text is meant for a light or coloured ground: darker still, near black.
  if (x.l < 0.5f) return fromHsl(x.h, x.s, x.l * 0.3f, c.a);
  // A coloured light text keeps its hue, deep enough to read on a light ground.
  if (x.chroma > 0.35f) return fromHsl(x.h, std::min(x.s, 0.9f), 0.12f, c.a);
  return fromHsl(x.h, std::min(x.s, 0.45f), (1 - x.l) * 0.25f, c.a);
}

Color themedColor(const Color& c, Theme theme) {
  if (theme == Theme::Dark) return c;
  const Hsl x = toHsl(c);
  // A team's or a signal's colour (red, green, amber...) stays: it means something.
  if (x.chroma > 0.35f) return c;
  // Light colours (texts, edges) become near-black, dark ones (grounds, panels) near-white, kept
  // well apart so every text stands at 7:1 or more on its ground.
  const float l2 = x.l >= 0.5f ? (1 - x.l) * 0.4f : 1 - x.l * 0.55f;
  // A veil turned light washes out more than a dark one darkens: half as thick, so what is behind
  // it (a control that cannot be pressed now) keeps its contrast.
  const float a = c.a < 0.9f ? c.a * 0.5f : c.a;
  return fromHsl(x.h, std::min(x.s, 0.45f), l2, a);
}

std::shared_ptr<Texture> themedTexture(const std::shared_ptr<Texture>& t, Theme theme) {
  if (!t || theme == Theme::Dark) return t;
  // One copy per picture while both live (every tile of a floor shares its picture). The frame loop
  // is the only caller.
  static std::map<std::uint64_t, std::weak_ptr<Texture>> made;
  if (auto it = made.find(t->uid()); it != made.end()) {
    if (auto copy = it->second.lock()) return copy;
  }
  std::erase_if(made, [](const auto& entry) { return entry.second.expired(); });
  t->ready();
  const int w = t->width(), h = t->height();
  auto copy = std::make_shared<Texture>(w, h, Texture::Format::RGBA32);
  const bool rgb = t->format() == Texture::Format::RGB24;
  const std::uint8_t* from = t->pixels();
  std::uint8_t* to = copy->pixels();
  if (!from || !to) return t;
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* src = from + std::ptrdiff_t(y) * t->pitch();
    std::uint8_t* dst = to + std::ptrdiff_t(y) * copy->pitch();
    for (int x = 0; x < w; ++x) {
      // RGB24 is red, green, blue in memory; RGBA32 a 32-bit ARGB word: blue, green, red, alpha.
      const std::uint8_t* p = src + std::ptrdiff_t(x) * (rgb ? 3 : 4);
      const float r = float(rgb ? p[0] : p[2]) / 255, g = float(p[1]) / 255, b = float(rgb ? p[2] : p[0]) / 255;
      const float a = rgb ? 1.0f : float(p[3]) / 255;
      // Opaque: a texel's alpha is its own coverage, not a veil.
      const Color c = themedColor(Color{r, g, b, 1}, theme);
      auto byte = [](float v) { return std::uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
      dst[4 * x + 0] = byte(c.b);
      dst[4 * x + 1] = byte(c.g);
      dst[4 * x + 2] = byte(c.r);
      dst[4 * x + 3] = byte(a);
    }
  }
  made[t->uid()] = copy;
  return copy;
}

}  // namespace platform
