#pragma once
// The values the app needs from its maker: privacy-policy page, store link, banner ad-unit id, the
// encryption password and salt. They ship in assets/settings.json and can be replaced with
// --settings FILE.
#include <filesystem>
#include <string>

namespace app {

struct AppSettings {
  std::string privacyPolicyUrl = "https://quorvel.app/netball-scoreboard/privacy";
  std::string storeLink = "https://quorvel.app/netball-scoreboard/get";
  std::string adUnitId = "ca-app-pub-0000000000000000/0000000000";
  // No built-in secret: these come only from the settings file.
  std::string encryptionPassword;
  std::string encryptionSalt;
};

// Reads the settings file; a missing or bad file keeps the built-in values with one warning, and
// a member that is missing or not text keeps its built-in value.
bool loadAppSettings(const std::filesystem::path& file);
const AppSettings& appSettings();
AppSettings& mutableAppSettings();  // tests

}  // namespace app
