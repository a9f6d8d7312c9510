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

}  // namespace app::digit_wheel
