#pragma once
// The four digit wheels of a time window ("Time1".."Time4": tens of minutes, minutes, tens of
// seconds, seconds), shared by the scoreboard and the options screen. Each wheel has a "Number"
// text showing one decimal digit; "Time3" runs 0..5, the others 0..9.
#include <string>

#include "platform/core/scene.h"

namespace app::digit_wheel {

// The digit after one step up or down on the wheel named `wheelName`.
int stepUp(const std::string& wheelName, int digit);
int stepDown(const std::string& wheelName, int digit);
// The digit a wheel shows (0 when its text is not a number).
int read(const platform::SceneObject& wheel);
void write(platform::SceneObject& wheel, int digit);
// The wheel "TimeN" below the window, at any depth (nullptr when missing).
platform::SceneObject* wheel(const platform::SceneObject& window, int n);
// d1 x 600 + d2 x 60 + d3 x 10 + d4 seconds, 0 to 5999.
int seconds(const platform::SceneObject& window);
// Fills the wheels with the digits of a length in seconds (m:ss up to 99:59).
void show(platform::SceneObject& window, int d1, int d2, int d3, int d4);
// One step up (+1) or down (-1) on the wheel named `wheelName` of the window: the length moves by
// that wheel's worth (10 min, 1 min, 10 s, 1 s) and the wheels carry and borrow like an odometer,
// so 4 s off 5:12 gives 5:08 and 1 s onto 0:59 gives 1:00. Past 99:59 it runs round to 0:00 and
// below 0:00 to 99:59, as each wheel alone runs round. Returns the new length in seconds (the
// length unchanged for a name that is no wheel).
int step(platform::SceneObject& window, const std::string& wheelName, int direction);

}  // namespace app::digit_wheel
