#include "util/app_settings.h"

#include <fstream>

#include <nlohmann/json.hpp>

#include "platform/log.h"

namespace app {
namespace {
AppSettings gSettings;
}

const AppSettings& appSettings() { return gSettings; }
AppSettings& mutableAppSettings() { return gSettings; }

bool loadAppSettings(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) {
    platform::log::warning("settings file " + file.string() + " not found: built-in settings apply");
    return false;
  }
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(in);
  } catch (const std::exception& e) {
    platform::log::warning("settings file " + file.string() + " is not valid JSON (" + e.what() +
                           "): built-in settings apply");
    return false;
  }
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
