#include "platform/core/scene_prefetch.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "platform/base/workers.h"
#include "platform/io/files.h"
#include "platform/io/json.h"
#include "platform/rendering/texture.h"

namespace platform {

namespace {

// The picture files a scene names (a mesh part's "texture", a sprite's "file"), each once.
void collectPictures(const nlohmann::json& j, std::vector<std::string>& out) {
  if (j.is_object()) {
    for (auto it = j.begin(); it != j.end(); ++it) {
      if ((it.key() == "texture" || it.key() == "file") && it.value().is_string()) {
        const std::string& f = it.value().get_ref<const std::string&>();
        const auto ext = std::filesystem::path(f).extension();
        if ((ext == ".png" || ext == ".jpg" || ext == ".jpeg") && std::find(out.begin(), out.end(), f) == out.end())
          out.push_back(f);
      } else {
        collectPictures(it.value(), out);
      }
    }
  } else if (j.is_array()) {
    for (const auto& v : j) collectPictures(v, out);
  }
}

}  // namespace

struct ScenePrefetch::Parsed {
  std::string name, text;
  nlohmann::json doc;
};

ScenePrefetch::ScenePrefetch(std::filesystem::path sceneDir) : sceneDir_(std::move(sceneDir)) {}
ScenePrefetch::~ScenePrefetch() = default;

void ScenePrefetch::request(const std::string& name, bool later) {
  held_.reset();
  wanted_.clear();
  pictures_.clear();
  warmed_.clear();
  if (later) {
    wanted_ = name;  // read at the end of a frame that drew nothing
    return;
  }
  read(name);
}

void ScenePrefetch::frameEnded(bool drewNothing) {
  if (!wanted_.empty() && drewNothing) read(std::exchange(wanted_, std::string()));
}

void ScenePrefetch::read(const std::string& name) {
  const auto file = sceneDir_ / (name + ".json");
  std::string text, problem;
  if (readTextFile(file, kMaxSceneFileBytes, text, problem) != FileReadStatus::Ok) return;
  JsonReadResult doc = parseJson(text);
  if (!doc.ok) return;
  held_ = std::make_unique<Parsed>(Parsed{name, std::move(text), std::move(doc.value)});
  collectPictures(held_->doc, pictures_);
  std::reverse(pictures_.begin(), pictures_.end());  // taken from the back: in the document's order
}

void ScenePrefetch::warmPictures(const std::filesystem::path& imageDir) {
  if (!workers::threaded()) pictures_.clear();  // decoded on the spot: the load's frame pays, as before
  if (!warmed_.empty() && !warmed_.back()->decoded()) return;  // one decode at a time
  while (!pictures_.empty()) {
    const auto path = imageDir / pictures_.back();
    pictures_.pop_back();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) continue;  // the load reports it
    auto t = Texture::loadKept(path.string());  // one kept from an earlier visit is decoded already
    if (!t) continue;
    warmed_.push_back(std::move(t));
    // Started: the next when this one is decoded (decodes side by side would pile their CPU
    // into the same frames, and a phone's cores are few).
    if (!warmed_.back()->decoded()) return;
  }
}

std::string ScenePrefetch::held() const { return held_ ? held_->name : std::string(); }

void ScenePrefetch::beginLoad() {
  forLoad_ = std::move(held_);
  wanted_.clear();
}

bool ScenePrefetch::takeParsed(const std::string& name, const std::string& text, nlohmann::json& doc) {
  const auto parsed = std::move(forLoad_);
  if (!parsed || parsed->name != name || parsed->text != text) return false;
  doc = std::move(parsed->doc);
  return true;
}

}  // namespace platform
