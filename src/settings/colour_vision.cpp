/*
 * Measures how far apart two colours stay once a colour-vision deficiency has changed them.
 * hardToTellApart tries each deficiency in turn through difference, which passes both colours
 * through seen (decode to linear light, then a 3x3 matrix) and toLab, then takes the straight-line
 * distance. Nothing is kept between calls.
 */
#include "settings/colour_vision.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace app::colour_vision {

namespace {

using Vec = std::array<double, 3>;
using Mat = std::array<Vec, 3>;

// Machado, Oliveira and Fernandes (2009), severity 1.0.
constexpr Mat kProtan{{{0.152286, 1.052583, -0.204868}, {0.114503, 0.786281, 0.099216}, {-0.003882, -0.048116, 1.051998}}};
// Each row sums to 1 within rounding, so greys stay grey.
constexpr Mat kDeutan{{{0.367322, 0.860646, -0.227968}, {0.280085, 0.672501, 0.047413}, {-0.011820, 0.042940, 0.968881}}};
constexpr Mat kTritan{{{1.255528, -0.076749, -0.178779}, {-0.078411, 0.930809, 0.147602}, {0.004733, 0.691367, 0.303900}}};

// Undoes the sRGB curve (0.5 becomes about 0.214), as the matrices and toLab work on linear
// values.
double toLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

Vec seen(const platform::Color& c, Deficiency d) {
  const Mat& m = d == Deficiency::Protanopia ? kProtan : d == Deficiency::Deuteranopia ? kDeutan : kTritan;
  const Vec lin{toLinear(std::clamp(double(c.r), 0.0, 1.0)), toLinear(std::clamp(double(c.g), 0.0, 1.0)),
                toLinear(std::clamp(double(c.b), 0.0, 1.0))};
  Vec out{};
  // Negative and above-one coefficients can leave the range: pure blue under kProtan gives red
  // -0.205, held at 0.
  for (int i = 0; i < 3; ++i)
    out[std::size_t(i)] = std::clamp(m[std::size_t(i)][0] * lin[0] + m[std::size_t(i)][1] * lin[1] + m[std::size_t(i)][2] * lin[2], 0.0, 1.0);
  return out;
}

Vec toLab(const Vec& lin) {
  // Dividing by the white point makes white L 100 with a and b near 0.
  const double x = (0.4124564 * lin[0] + 0.3575761 * lin[1] + 0.1804375 * lin[2]) / 0.95047;
  const double y = 0.2126729 * lin[0] + 0.7151522 * lin[1] + 0.0721750 * lin[2];
  const double z = (0.0193339 * lin[0] + 0.1191920 * lin[1] + 0.9503041 * lin[2]) / 1.08883;
  auto f = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; };
  return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

}  // namespace

const char* name(Deficiency d) {
  switch (d) {
    case Deficiency::Protanopia: return "protanopia";
    case Deficiency::Deuteranopia: return "deuteranopia";
    default: return "tritanopia";
  }
}

double difference(const platform::Color& a, const platform::Color& b, Deficiency d) {
  const Vec la = toLab(seen(a, d)), lb = toLab(seen(b, d));
  return std::sqrt((la[0] - lb[0]) * (la[0] - lb[0]) + (la[1] - lb[1]) * (la[1] - lb[1]) + (la[2] - lb[2]) * (la[2] - lb[2]));
}

std::optional<Deficiency> hardToTellApart(const platform::Color& a, const platform::Color& b) {
  std::optional<Deficiency> worst;
  // Starting at the threshold leaves the result empty unless a difference is strictly below it:
  // 40, 28, 35 gives deuteranopia, exactly 30 gives none.
  double least = kMinDifference;
  for (Deficiency d : kAll)
    if (double e = difference(a, b, d); e < least) {
      least = e;
      worst = d;
    }
  return worst;
}

}  // namespace app::colour_vision
