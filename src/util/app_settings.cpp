#include "util/app_settings.h"

#include <nlohmann/json.hpp>

#include "platform/json.h"
#include "platform/log.h"

namespace app {
namespace {
AppSettings gSettings;
}

const AppSettings& appSettings() { return gSettings; }
AppSettings& mutableAppSettings() { return gSettings; }

bool loadAppSettings(const std::filesystem::path& file) {
  // A settings file is a few hundred bytes.
  constexpr std::size_t kMaxSettingsBytes = 1 << 20;
  std::string text, problem;
  switch (platform::readTextFile(file, kMaxSettingsBytes, text, problem)) {
    case platform::FileReadStatus::Missing:
      platform::log::warning("settings file " + file.string() + " not found: built-in settings apply");
      return false;
    case platform::FileReadStatus::Failed:
      platform::log::warning("settings file " + file.string() + " " + problem + ": built-in settings apply");
      return false;
    case platform::FileReadStatus::Ok:
      break;
  }
  platform::JsonReadResult doc = platform::parseJson(text);
  if (!doc.ok) {
    platform::log::warning("settings file " + file.string() + " is not valid JSON (" + doc.error +
                           "): built-in settings apply");
    return false;
  }
  const nlohmann::json& j = doc.value;
  if (!j.is_object()) {
    platform::log::warning("settings file " + file.string() + " must hold one object: built-in settings apply");
    return false;
  }
  auto take = [&](const char* key, std::string& field) {
    if (!j.contains(key)) return;
    if (j[key].is_string()) field = j[key].get<std::string>();
    else platform::log::warning(std::string("settings: \"") + key + "\" must be text; the built-in value applies");
  };
  take("privacyPolicyUrl", gSettings.privacyPolicyUrl);
  take("storeLink", gSettings.storeLink);
  take("adUnitId", gSettings.adUnitId);
  take("encryptionPassword", gSettings.encryptionPassword);
  take("encryptionSalt", gSettings.encryptionSalt);
  return true;
}

}  // namespace app
