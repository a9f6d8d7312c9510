/*
 * Holds one process-wide settings object and fills it from a JSON file. A load passes three gates
 * (the file is readable, parses as JSON and holds one object) before any member is copied, so a
 * file stopped at a gate leaves the object as it was. Readers get a reference to that same object,
 * so a later load shows through references taken earlier. The privacy-policy address is checked
 * when it is opened, not when it is loaded.
 */
#include "util/app_settings.h"

#include <cctype>

#include <nlohmann/json.hpp>

#include "platform/services/device.h"
#include "platform/io/json.h"
#include "platform/base/log.h"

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
  platform::JsonOptions options;
  options.outOfRangeAsNull = true;  // a number beyond range costs its member (not text), not the file
  platform::JsonReadResult doc = platform::parseJson(text, options);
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
  // The contains test must come first: operator[] on a const json value has undefined behaviour
  // for an absent key. A member of another type, including a null left by an out-of-range number,
  // costs only itself, and the remaining members still load.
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
  take("liveBrokerUrl", gSettings.liveBrokerUrl);
  take("liveSiteUrl", gSettings.liveSiteUrl);
  return true;
}

bool isWebAddress(const std::string& url) {
  std::string head;
  for (std::size_t i = 0; i < url.size() && i < 8; ++i) head += char(std::tolower((unsigned char)url[i]));
  std::size_t rest = head.rfind("https://", 0) == 0 ? 8 : head.rfind("http://", 0) == 0 ? 7 : 0;
  if (rest == 0 || rest >= url.size() || url[rest] == '/') return false;  // no host
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return false;
  return true;
}

bool openPrivacyPolicy(platform::Device& device) {
  const std::string& url = gSettings.privacyPolicyUrl;
  if (!isWebAddress(url)) {
    platform::log::warning("privacy policy: the address in the settings is not an http(s) page; not opened");
    return false;
  }
  device.openURL(url);
  return true;
}

}  // namespace app
