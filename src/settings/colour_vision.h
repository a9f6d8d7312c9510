#pragma once
// Whether two team colours can be told apart by a scorer with one of the common colour-vision
// deficiencies. Each colour is seen as a dichromat sees it (the full-severity matrices of Machado,
// Oliveira and Fernandes 2009, applied to linear RGB) and the two are compared in CIELAB (D65).
//
// The threshold, a CIELAB difference of 30: the strips are small, seen at a glance and often in
// glare, and a scorer has to name which team is which, not just see that two patches differ; a
// just-noticeable difference (about 2.3) is far too little for that, and colour-coding guidance for
// displays asks for tens of units. Every pair of the palette that normal vision names apart differs
// by 48 or more; red and green under deuteranopia, the pair a red-green colour-blind scorer loses,
// by 28. So 30 warns about every pair that such a scorer would have to guess at and about none that
// all scorers see as different colours.
#include <optional>

#include "platform/base/types.h"

namespace app::colour_vision {

enum class Deficiency { Protanopia, Deuteranopia, Tritanopia };
constexpr Deficiency kAll[] = {Deficiency::Protanopia, Deficiency::Deuteranopia, Deficiency::Tritanopia};
constexpr double kMinDifference = 30.0;

const char* name(Deficiency d);
// The CIELAB difference (CIE76) of two sRGB colours as seen with the deficiency.
double difference(const platform::Color& a, const platform::Color& b, Deficiency d);
// The deficiency under which the two are hardest to tell apart, if it puts them below the threshold.
std::optional<Deficiency> hardToTellApart(const platform::Color& a, const platform::Color& b);

}  // namespace app::colour_vision
