// Small helpers: digit count, data and cache paths, the version text, an empty hook.
#include "platform/core/engine.h"
#include "platform/rendering/renderer.h"
#include "util/team_name.h"
#include "util/util.h"

namespace app {

int Util::calcDigit(int data) {
  ensureInit();
  int count = 1;
  while (data > 9) {
    data /= 10;
    ++count;
  }
  return count;
}

// Plain concatenation: callers pass a name that begins with the path separator ("/ss.png").
std::string Util::getFilePath(const std::string& filename) {
  ensureInit();
  return platform::Engine::current().device().persistentDataPath() + filename;
}
std::string Util::getTempFilePath(const std::string& filename) {
  ensureInit();
  return platform::Engine::current().device().temporaryCachePath() + filename;
}

std::string Util::getVersion() {
  ensureInit();
  return platform::Engine::current().device().version();
}

void Util::changeToTitle() { ensureInit(); }

void Util::setFittedText(platform::Text* t, const std::string& text, float minFontSize) {
  if (!t) return;
  // Each fit starts from the size the text was given, so a shorter text after a long one is
  // not left small; a size set since the last fit is the new given size.
  if (t->fit.chosen <= 0 || t->fontSize != t->fit.chosen) t->fit.given = t->fontSize;
  t->fontSize = t->fit.given;
  struct Chosen {
    platform::Text* t;
    ~Chosen() { t->fit.chosen = t->fontSize; }
  } chosen{t};
  platform::Renderer* r = platform::Engine::current().renderer();
  const float box = t->object().size().x;
  const int chars = utf8Length(text);
  if (!r || box <= 0 || chars <= 0) {
    t->setText(text);
    return;
  }
  // Measured at four times the design size, for whole pixels that do not round the width away.
  constexpr float kScale = 4;
  auto width = [&](const std::string& s) { return r->measureText(s, t->font, t->fontSize * kScale).x / kScale; };
  while (minFontSize > 0 && t->fontSize - 2 >= minFontSize && width(text) > box) t->fontSize -= 2;
  if (width(text) <= box) {
    t->setText(text);
    return;
  }
  // The longest start that fits with the ellipsis.
  int lo = 0, hi = chars - 1;
  while (lo < hi) {
    const int mid = (lo + hi + 1) / 2;
    if (width(utf8Prefix(text, std::size_t(mid)) + "\u2026") <= box) lo = mid;
    else hi = mid - 1;
  }
  std::string cut = utf8Prefix(text, std::size_t(lo));
  while (!cut.empty() && cut.back() == ' ') cut.pop_back();
  t->setText(cut + "\u2026");
}

void Util::resetForTests() {
  initialised = false;
  resetMetrics();
  resultTexture.reset();
  bannerView.reset();
  adReq = {};
}

}  // namespace app
