#pragma once
// The values the app needs from its maker: privacy-policy page, store link, banner ad-unit id, the
// encryption password and salt. They ship in assets/settings.json and can be replaced with
// --settings FILE.
#include <filesystem>
#include <string>

namespace platform {
class Device;
}

namespace app {

struct AppSettings {
  std::string privacyPolicyUrl = "https://quorvel.app/netball-scoreboard/privacy";
  std::string storeLink = "https://quorvel.app/netball-scoreboard/get";
  std::string adUnitId = "ca-app-pub-0000000000000000/0000000000";
  // No built-in secret: these come only from the settings file.
  std::string encryptionPassword;
  std::string encryptionSalt;
  // Live follow: the MQTT broker the scorer publishes to and followers read from ("" for none:
  // live follow is off), and the site whose address the follow link carries.
  std::string liveBrokerUrl;
  std::string liveSiteUrl = "https://quorvel.app/netball-scoreboard/";
};

// Reads the settings file; a missing or bad file keeps the built-in values with one warning, and
// a member that is missing or not text keeps its built-in value.
bool loadAppSettings(const std::filesystem::path& file);
const AppSettings& appSettings();
AppSettings& mutableAppSettings();  // tests

// Whether an address from the settings is a web page the browser may be handed: http:// or
// https:// (either case) followed by a host, with no blanks or control characters anywhere.
bool isWebAddress(const std::string& url);
// Opens the privacy-policy page of the settings when it is a web address (the hub and the options
// screen both come here); anything else is not opened and a warning is logged. True when opened.
bool openPrivacyPolicy(platform::Device& device);

}  // namespace app
