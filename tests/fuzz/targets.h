#pragma once
// The bodies of the fuzz targets, shared by the libFuzzer executables (tests/fuzz/fuzz_*.cpp) and the
// regression test that replays saved inputs under the normal build (tests/platform/fuzz_regression_test.cpp).
// Each takes one input and returns an empty string when every property held, or a description of the
// property that broke. Crashes, leaks and undefined behaviour are the sanitizers' to report.
#include <unistd.h>

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>
#include <vector>

#include "platform/crypto.h"
#include "platform/engine.h"
#include "platform/prefs.h"
#include "platform/scene.h"
#include "platform/script.h"
#include "platform/ui.h"

#ifndef NETBALL_SOURCE_ASSETS
#error "NETBALL_SOURCE_ASSETS must name the assets folder"
#endif

namespace fuzz_targets {

namespace fs = std::filesystem;

// A directory of its own, removed when the object goes.
struct ScratchDir {
  fs::path path;
  explicit ScratchDir(const std::string& tag) {
    std::string pattern = (fs::temp_directory_path() / ("netball-fuzz-" + tag + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~ScratchDir() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
};

inline bool writeBytes(const fs::path& file, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return bool(out);
}

// --- scene files -------------------------------------------------------------------------------

// A controller with one reference of every kind and a handler of every signature, so that fuzzed
// scene files reach every binding path of the loader.
class FuzzController : public platform::Behaviour {
 public:
  FuzzController() {
    ref("obj", obj);
    ref("txt", txt);
    ref("img", img);
    ref("spr", spr);
    ref("objs", objs);
    ref("txts", txts);
    handle("Push", &FuzzController::Push);
    handle("PushObject", &FuzzController::PushObject);
    handle("PushFlag", &FuzzController::PushFlag);
  }
  void Push() {}
  void PushObject(platform::SceneObject*) {}
  void PushFlag(bool) {}

  platform::SceneObject* obj = nullptr;
  platform::Text* txt = nullptr;
  platform::Image* img = nullptr;
  platform::Sprite* spr = nullptr;
  std::array<platform::SceneObject*, 2> objs{};
  std::array<platform::Text*, 2> txts{};
};

// A controller with nothing to bind.
class FuzzPlain : public platform::Behaviour {
 public:
  FuzzPlain() { handle("Push", &FuzzPlain::Push); }
  void Push() {}
};

// An engine without window, audio or real time over a scratch copy of the shared sprites, with the
// two controllers registered. Scene inputs are written to <assets>/scenes/fuzz.json.
struct SceneRig {
  ScratchDir dir{"scene"};
  std::unique_ptr<platform::Engine> engine;

  SceneRig() {
    std::error_code ec;
    fs::create_directories(dir.path / "assets" / "scenes", ec);
    fs::create_directories(dir.path / "assets" / "images", ec);
    fs::copy_file(fs::path(NETBALL_SOURCE_ASSETS) / "sprites.json", dir.path / "assets" / "sprites.json", ec);
    platform::EngineConfig config;
    config.screenWidth = 720;
    config.screenHeight = 1280;
    config.assetDir = dir.path / "assets";
    config.dataDir = dir.path / "data";
    config.render = false;
    config.openAudio = false;
    config.virtualTime = true;
    engine = std::make_unique<platform::Engine>(config);
    engine->registry().add<FuzzController>("FuzzController");
    engine->registry().add<FuzzPlain>("FuzzPlain");
    engine->setFixedDeltaTime(1.0f / 30.0f);
  }
};

// Loads the input as a scene. Properties: a failed load leaves the previous scene in place and gives
// a message; a successful load makes the scene current and survives a frame.
inline std::string checkScene(SceneRig& rig, const std::uint8_t* data, std::size_t size) {
  if (rig.dir.path.empty()) return "no scratch directory";
  if (!writeBytes(rig.engine->config().assetDir / "scenes" / "fuzz.json", data, size)) return "cannot write input";
  const int loadsBefore = rig.engine->sceneLoads();
  const std::size_t rootsBefore = rig.engine->roots().size();
  std::string error;
  bool ok = rig.engine->loadSceneNow("fuzz", &error);
  if (!ok) {
    if (error.empty()) return "a failed load gave no message";
    if (rig.engine->sceneLoads() != loadsBefore) return "a failed load counted as a load";
    if (rig.engine->roots().size() != rootsBefore) return "a failed load changed the current scene";
    return {};
  }
  if (rig.engine->sceneLoads() != loadsBefore + 1) return "a successful load was not counted";
  if (rig.engine->sceneName() != "fuzz") return "a successful load did not make the scene current";
  rig.engine->runFrame();
  return {};
}

// --- preference files --------------------------------------------------------------------------

// Opens a store on a file holding the input. Properties: every 32-bit integer member of a valid JSON
// object is read back unchanged and nothing else is kept; any other file is moved aside and the store
// starts empty; after a write, a new store on the same file sees the same values.
inline std::string checkPrefs(const std::uint8_t* data, std::size_t size) {
  ScratchDir dir("prefs");
  if (dir.path.empty()) return "no scratch directory";
  const fs::path file = dir.path / "prefs.json";
  if (!writeBytes(file, data, size)) return "cannot write input";

  std::map<std::string, int> expected;
  bool validObject = false;
  {
    const std::string text(reinterpret_cast<const char*>(data), size);
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (!doc.is_discarded() && doc.is_object()) {
      validObject = true;
      for (const auto& [key, value] : doc.items()) {
        if (value.is_number_unsigned() && value.get<std::uint64_t>() <= std::uint64_t(INT_MAX))
          expected[key] = int(value.get<std::uint64_t>());
        else if (value.is_number_integer() && !value.is_number_unsigned() && value.get<std::int64_t>() >= INT_MIN &&
                 value.get<std::int64_t>() <= INT_MAX)
          expected[key] = int(value.get<std::int64_t>());
      }
    }
  }

  platform::PrefStore store(file);
  std::error_code ec;
  const bool stillThere = fs::exists(file, ec);
  if (validObject && !stillThere) return "a readable file was moved aside";
  if (!validObject && stillThere) return "an unreadable file was left in place";
  if (!validObject && !fs::exists(dir.path / "prefs.json.corrupt-1", ec)) return "an unreadable file went missing";
  for (const auto& [key, value] : expected) {
    if (!store.hasKey(key)) return "integer member \"" + key + "\" was dropped";
    if (store.getInt(key, value ^ 1) != value) return "integer member \"" + key + "\" read back wrong";
  }

  // A key no input can hold as an integer and the input's own keys survive a write and a reopen.
  const std::string probe = "\x7f" "fuzz-probe";
  if (!expected.count(probe)) {
    store.setInt(probe, 4242);
    if (!store.lastWriteOk()) return "writing to a scratch directory failed";
    platform::PrefStore again(file);
    if (again.getInt(probe, 0) != 4242) return "a written value was not read back";
    for (const auto& [key, value] : expected)
      if (again.getInt(key, value ^ 1) != value) return "member \"" + key + "\" changed across a write";
  }
  return {};
}

// --- Base64 and AES-256-CBC ---------------------------------------------------------------------

// The first byte picks the key and IV lengths (mostly the right ones), the next 48 bytes are key and
// IV material, the rest is Base64 text of a cipher text and, separately, a raw cipher text.
// Properties: strict Base64 round-trips exactly; a cipher text that decrypts re-encrypts to itself
// under the same key and IV; wrong key or IV lengths never decrypt.
inline std::string checkCrypto(const std::uint8_t* data, std::size_t size) {
  using platform::crypto::Bytes;
  if (size < 1) return {};
  const std::uint8_t mode = data[0];
  ++data;
  --size;
  const bool rightLengths = (mode & 7) != 0;
  const std::size_t keyLen = rightLengths ? 32 : (mode >> 3) % 40;
  const std::size_t ivLen = rightLengths ? 16 : (mode >> 3) % 20;
  Bytes key(keyLen), iv(ivLen);
  for (std::size_t i = 0; i < keyLen; ++i) key[i] = i < size ? data[i] : std::uint8_t(i);
  for (std::size_t i = 0; i < ivLen; ++i) iv[i] = 32 + i < size ? data[32 + i] : std::uint8_t(i * 7);
  const std::size_t skip = size < 48 ? size : 48;
  const std::string text(reinterpret_cast<const char*>(data + skip), size - skip);

  auto decodeCheck = [&](const Bytes& cipher) -> std::string {
    auto plain = platform::crypto::aes256CbcDecrypt(key, iv, cipher);
    if (!plain) return {};
    if (keyLen != 32 || ivLen != 16) return "decrypted with a key or IV of the wrong length";
    if (cipher.empty() || cipher.size() % 16 != 0) return "decrypted a cipher text that is not whole blocks";
    if (plain->size() >= cipher.size()) return "the plain text is not shorter than the cipher text";
    if (platform::crypto::aes256CbcEncrypt(key, iv, *plain) != cipher) return "decrypt then encrypt differs";
    return {};
  };

  if (auto decoded = platform::crypto::base64Decode(text)) {
    if (platform::crypto::base64Encode(*decoded) != text) return "Base64 decode then encode differs";
    if (auto r = decodeCheck(*decoded); !r.empty()) return r;
  }
  Bytes raw(text.begin(), text.end());
  return decodeCheck(raw);
}

// --- headless scripts ---------------------------------------------------------------------------

// Properties: the result says whether there were errors; every command comes from a line of the
// input, in order, named by a known command; every error names a line of the input.
inline std::string checkScript(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<platform::ScriptCommand> commands;
  std::vector<std::string> errors;
  const bool ok = platform::parseScript(text, commands, errors);
  if (ok != errors.empty()) return "the result disagrees with the error list";
  int lines = 0;
  for (char c : text) lines += c == '\n';
  if (!text.empty() && text.back() != '\n') ++lines;
  static const char* const kNames[] = {"wait", "frames", "tap", "swipe", "down", "move", "up",
                                       "key", "shot", "expect-text", "expect-active", "expect-log", "quit"};
  int previous = 0;
  for (const auto& c : commands) {
    if (c.line <= previous || c.line > lines) return "command line numbers out of order or range";
    previous = c.line;
    bool known = false;
    for (const char* n : kNames) known = known || c.name == n;
    if (!known) return "unknown command \"" + c.name + "\" accepted";
  }
  for (const auto& e : errors)
    if (e.rfind("line ", 0) != 0) return "an error without a line number: " + e;
  return {};
}

}  // namespace fuzz_targets
