#pragma once
#include "platform/base/types.h"

namespace platform {

// How the screens are coloured: as their scenes say (dark), or for direct sunlight (sun): every
// plain colour of the UI (grounds, texts, edges; grey-blue, not a team's or a signal's colour)
// turned over in lightness, so light text on a dark ground becomes dark text on a light ground;
// a see-through veil (a window's dimming) turns light and washes out what is behind it instead of
// darkening it; saturated colours and pictures' own colours stay as they are.
enum class Theme { Dark, Sun };
// The colour a UI element of `c` is drawn in under `theme`.
Color themedColor(const Color& c, Theme theme);
// The same for a text: a light one (white, a signal's amber) turns dark, a dark one is meant for a
// light or coloured ground and stays.
Color themedTextColor(const Color& c, Theme theme);

}  // namespace platform
