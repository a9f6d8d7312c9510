#include "util/digit_wheel.h"

#include <charconv>

#include "platform/rendering/ui.h"

namespace app::digit_wheel {

namespace {
int modulus(const std::string& wheelName) { return wheelName == "Time3" ? 6 : 10; }
}  // namespace

int stepUp(const std::string& wheelName, int digit) { return (digit + 1) % modulus(wheelName); }

int stepDown(const std::string& wheelName, int digit) {
  if (digit <= 0) return modulus(wheelName) - 1;
  return digit - 1;
}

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

}  // namespace app::digit_wheel
