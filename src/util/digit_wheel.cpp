/*
 * Reads and writes the digits shown by a window's wheels and steps them. The wheel texts are the
 * only state: a step adds the four digits up to seconds, moves that total and writes all the
 * digits back. stepUp and stepDown work on one digit alone, with no carry to a neighbour.
 */
#include "util/digit_wheel.h"

#include <charconv>
#include <string>

#include "platform/core/ui.h"

namespace app::digit_wheel {

namespace {
int modulus(const std::string& wheelName) { return wheelName == "Time3" ? 6 : 10; }
}  // namespace

int stepUp(const std::string& wheelName, int digit) { return (digit + 1) % modulus(wheelName); }

int stepDown(const std::string& wheelName, int digit) {
  if (digit <= 0) return modulus(wheelName) - 1;
  return digit - 1;
}

// A missing "Number" child or text component also reads as 0. from_chars stops at the first
// character that is no digit, so "7x" reads as 7.
int read(const platform::SceneObject& wheel) {
  platform::SceneObject* n = wheel.findChild("Number");
  platform::Text* t = n ? n->getComponentInChildren<platform::Text>() : nullptr;
  if (!t) return 0;
  int v = 0;
  const std::string& s = t->text();
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() ? v : 0;
}

void write(platform::SceneObject& wheel, int digit) {
  platform::SceneObject* n = wheel.findChild("Number");
  if (auto* t = n ? n->getComponentInChildren<platform::Text>() : nullptr) t->setText(std::to_string(digit));
}

platform::SceneObject* wheel(const platform::SceneObject& window, int n) {
  return window.findDescendant("Time" + std::to_string(n));
}

// A wheel that is missing adds nothing to the total, and the others keep their weights.
int seconds(const platform::SceneObject& window) {
  static constexpr int weight[4] = {600, 60, 10, 1};
  int total = 0;
  for (int i = 0; i < 4; ++i)
    if (auto* w = wheel(window, i + 1)) total += read(*w) * weight[i];
  return total;
}

void show(platform::SceneObject& window, int d1, int d2, int d3, int d4) {
  int d[4] = {d1, d2, d3, d4};
  for (int i = 0; i < 4; ++i)
    if (auto* w = wheel(window, i + 1)) write(*w, d[i]);
}

int step(platform::SceneObject& window, const std::string& wheelName, int direction) {
  static constexpr int weight[4] = {600, 60, 10, 1};
  static constexpr int kRound = 6000;  // 0:00 to 99:59
  int t = seconds(window);
  int n = 0;
  for (int i = 1; i <= 4; ++i)
    if (wheelName == "Time" + std::to_string(i)) n = i;
  if (n == 0) return t;
  // The remainder of a negative number is negative in C++, so kRound is added and the remainder
  // taken again. "Time1" down from 0:30 gives 30 - 600 = -570, then 5430, shown as 90:30. A
  // direction of 0 counts as a step up.
  t = ((t + (direction < 0 ? -1 : 1) * weight[n - 1]) % kRound + kRound) % kRound;
  show(window, t / 600, (t / 60) % 10, (t % 60) / 10, t % 10);
  return t;
}

}  // namespace app::digit_wheel
