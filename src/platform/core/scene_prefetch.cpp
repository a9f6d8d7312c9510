#include "platform/core/scene_prefetch.h"

#include <nlohmann/json.hpp>

#include "platform/io/files.h"
#include "platform/io/json.h"

namespace platform {

struct ScenePrefetch::Parsed {
  std::string name, text;
  nlohmann::json doc;
};

ScenePrefetch::ScenePrefetch(std::filesystem::path sceneDir) : sceneDir_(std::move(sceneDir)) {}
ScenePrefetch::~ScenePrefetch() = default;

void ScenePrefetch::request(const std::string& name, bool later) {
  held_.reset();
  wanted_.clear();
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
