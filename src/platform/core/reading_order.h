#pragma once
// The order a reader takes the things on a screen: rows from the top down, each from left to right.
// Two things share a row when their centres lie within half the smaller height of each other. The
// focus ring and the screen reader's mirror go the same way.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace platform {

// Sorts items that have a `rect` (bottom-left origin, design or pixel units alike) into reading
// order; items in the same place keep their order.
template <typename Item>
void sortReadingOrder(std::vector<Item>& items) {
  auto centreY = [](const Item& a) { return a.rect.y + a.rect.h * 0.5f; };
  std::stable_sort(items.begin(), items.end(), [&](const Item& a, const Item& b) { return centreY(a) > centreY(b); });
  for (std::size_t i = 0; i < items.size();) {
    std::size_t j = i + 1;
    const float cy = centreY(items[i]);
    while (j < items.size() && std::fabs(centreY(items[j]) - cy) < 0.5f * std::min(items[i].rect.h, items[j].rect.h))
      ++j;
    std::stable_sort(items.begin() + std::ptrdiff_t(i), items.begin() + std::ptrdiff_t(j),
                     [](const Item& a, const Item& b) { return a.rect.x < b.rect.x; });
    i = j;
  }
}

}  // namespace platform
