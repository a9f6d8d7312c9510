#pragma once
// The bodies of the fuzz targets, shared by the libFuzzer executables (tests/fuzz/fuzz_*.cpp) and the
// regression test that replays saved inputs under the normal build (tests/platform/io/fuzz_regression_test.cpp).
// Each takes one input and returns an empty string when every property held, or a description of the
// property that broke. Crashes, leaks and undefined behaviour are the sanitizers' to report.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/io/crypto.h"
#include "platform/core/engine.h"
#include "platform/io/json.h"
#include "platform/io/prefs.h"
#include "platform/core/scene.h"
#include "platform/core/script.h"
#include "platform/core/ui.h"
#include "scoreboard/live.h"
#include "scoreboard/match_history.h"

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

// The 32-bit integer members of a JSON object: what a preference file keeps.
inline std::map<std::string, int> integerMembers(const nlohmann::json& doc) {
  std::map<std::string, int> out;
  for (const auto& [key, value] : doc.items()) {
    if (value.is_number_unsigned() && value.get<std::uint64_t>() <= std::uint64_t(INT_MAX))
      out[key] = int(value.get<std::uint64_t>());
    else if (value.is_number_integer() && !value.is_number_unsigned() && value.get<std::int64_t>() >= INT_MIN &&
             value.get<std::int64_t>() <= INT_MAX)
      out[key] = int(value.get<std::int64_t>());
  }
  return out;
}

// A parse without building anything that stops at the first fault (nlohmann's error id, where its
// last token ends and the token's text) or as soon as a valid beginning nests deeper than the bound.
struct FirstParseError : nlohmann::json_sax<nlohmann::json> {
  int id = 0;
  std::size_t end = 0;
  std::string token;
  int depth = 0;
  bool tooDeep = false;
  bool open() {
    tooDeep = ++depth > platform::kMaxJsonDepth;
    return !tooDeep;
  }
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return open(); }
  bool key(string_t&) override { return true; }
  bool end_object() override {
    --depth;
    return true;
  }
  bool start_array(std::size_t) override { return open(); }
  bool end_array() override {
    --depth;
    return true;
  }
  bool parse_error(std::size_t position, const std::string& last, const nlohmann::detail::exception& e) override {
    id = e.id;
    end = position;
    token = last;
    return false;
  }
};

// The preference file's text, read in memory (no file, so it runs at full speed), against
// nlohmann's parser without limits, which refuses a whole text for one number beyond range: the
// model takes each such number (located by that parser) as null. Properties: a JSON object nested
// within the bound keeps exactly its 32-bit integer members and names every other member as
// dropped; deeper nesting, other top levels, a NUL byte and every other fault refuse the text whole; what is
// kept survives formatting and reading back.
inline std::string checkPrefsText(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const platform::PrefsText read = platform::readPrefsText(text);
  if (!read.ok && read.problem.empty()) return "a refused text gave no reason";
  if (!read.ok && (!read.values.empty() || !read.dropped.empty())) return "a refused text kept members";
  for (const auto& [key, reason] : read.dropped) {
    if (read.values.count(key)) return "member \"" + key + "\" both kept and dropped";
    if (reason.size() > 200) return "a drop reason quotes too much: " + reason.substr(0, 80);
  }

  // nlohmann's parser takes a NUL byte for the end of the text; the reader refuses a text holding
  // one (what follows it would be lost without a word).
  if (text.find('\0') != std::string_view::npos) return read.ok ? "a text holding a NUL byte was kept" : "";
  std::string model(text);
  bool valid = false;
  for (int round = 0;; ++round) {
    FirstParseError first;
    if (nlohmann::json::sax_parse(model, &first)) {
      valid = true;
      break;
    }
    if (first.tooDeep) return read.ok ? "a text nested too deep was kept" : "";
    if (first.id != 406) break;  // refused for another reason
    const std::size_t len = first.token.size();
    if (round == 32 || first.end < len || model.compare(first.end - len, len, first.token) != 0)
      return {};  // more such numbers than the model replaces, or one it cannot place
    model.replace(first.end - len, len, "null");
  }
  if (!valid) return read.ok ? "a text the parser refuses was kept" : "";
  const nlohmann::json doc = nlohmann::json::parse(model);
  const bool wanted = doc.is_object();
  if (read.ok != wanted) return wanted ? "a good text was refused: " + read.problem : "a text that is no object was kept";
  if (wanted) {
    if (read.values != integerMembers(doc)) return "the kept members differ from the text's integers";
    if (read.values.size() + read.dropped.size() != doc.size()) return "a member was neither kept nor dropped";
    const std::string written = nlohmann::json(read.values).dump(2);
    const platform::PrefsText again = platform::readPrefsText(written);
    if (!again.ok || again.values != read.values || !again.dropped.empty()) return "the kept members do not read back";
  }
  return {};
}

// A file of the input's text, or, when the first byte is below kFileKinds, that byte picks what
// stands at the path instead (the rest is the content where there is one). Properties: every 32-bit
// integer member of a readable file is read back unchanged and nothing else is kept; anything
// unreadable is moved aside and the store starts empty, a FIFO or directory kept whole; after a write,
// a new store on the same path sees the same values; a link stays a link and its target is updated.
enum class FileKind : std::uint8_t { Regular, LinkToFile, Fifo, Directory, LinkToFifo, DanglingLink, Count };
constexpr std::uint8_t kFileKinds = static_cast<std::uint8_t>(FileKind::Count);

inline std::string checkPrefsFile(const std::uint8_t* data, std::size_t size) {
  FileKind kind = FileKind::Regular;
  if (size > 0 && data[0] < kFileKinds) {
    kind = static_cast<FileKind>(data[0]);
    ++data;
    --size;
  }
  ScratchDir dir("prefs");
  if (dir.path.empty()) return "no scratch directory";
  const fs::path file = dir.path / "prefs.json";
  const fs::path sub = dir.path / "sub";
  const fs::path target = sub / "real.json";
  std::error_code ec;
  fs::create_directory(sub, ec);
  const bool link = kind == FileKind::LinkToFile || kind == FileKind::LinkToFifo || kind == FileKind::DanglingLink;
  switch (kind) {
    case FileKind::Regular:
      if (!writeBytes(file, data, size)) return "cannot write input";
      break;
    case FileKind::LinkToFile:
      if (!writeBytes(target, data, size)) return "cannot write input";
      break;
    case FileKind::Fifo:
      if (::mkfifo(file.c_str(), 0644) != 0) return "cannot make a FIFO";
      break;
    case FileKind::LinkToFifo:
      if (::mkfifo(target.c_str(), 0644) != 0) return "cannot make a FIFO";
      break;
    case FileKind::Directory:
      fs::create_directory(file, ec);
      writeBytes(file / "inside", data, size);
      break;
    case FileKind::DanglingLink:
    case FileKind::Count:
      break;
  }
  if (link) fs::create_symlink("sub/real.json", file, ec);

  std::map<std::string, int> expected;
  bool readable = false;
  if (kind == FileKind::Regular || kind == FileKind::LinkToFile) {
    const platform::PrefsText read =
        platform::readPrefsText(std::string_view(reinterpret_cast<const char*>(data), size));
    readable = read.ok;
    expected = read.values;
  }
  const bool missing = kind == FileKind::DanglingLink;

  platform::PrefStore store(file);
  const fs::path aside = dir.path / "prefs.json.corrupt-1";
  const bool stillThere = fs::exists(fs::symlink_status(file, ec));
  if ((readable || missing) && !stillThere) return "a readable or missing file was moved aside";
  if (!readable && !missing && stillThere) return "an unreadable file was left in place";
  if (!readable && !missing && !fs::exists(fs::symlink_status(aside, ec))) return "an unreadable file went missing";
  if (kind == FileKind::Fifo && !fs::is_fifo(fs::symlink_status(aside, ec))) return "the FIFO was not kept whole";
  if (kind == FileKind::Directory && !fs::is_directory(fs::symlink_status(aside, ec))) return "the directory was not kept";
  if (kind == FileKind::LinkToFifo && !fs::is_fifo(fs::symlink_status(target, ec))) return "the linked FIFO was touched";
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
    const bool linkKept = (kind == FileKind::LinkToFile && readable) || kind == FileKind::DanglingLink;
    if (linkKept) {
      if (!fs::is_symlink(fs::symlink_status(file, ec))) return "the link was replaced by a file";
      if (platform::PrefStore(target).getInt(probe, 0) != 4242) return "the link's target was not updated";
    }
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

// --- live follow's messages ---------------------------------------------------------------------

// The input is a message's body as a peer could send it. Properties: a body that reads writes back
// to a body that reads as the same board (written the same way again); the body signed with the
// match's key opens as that board, and with its signature changed, or under another match's id,
// does not; the input itself, unsigned, never opens.
inline std::string checkLive(const std::uint8_t* data, std::size_t size) {
  namespace live = app::live;
  static const platform::crypto::EcKeyPair keys = *platform::crypto::ecdsaP256Generate();
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string problem;
  auto b = live::parseBody(text, problem);
  if (live::open(text, b ? b->id : std::string(22, 'A'), keys.publicKey, problem)) return "an unsigned payload opened";
  if (!b) return {};
  const std::string once = live::formatBody(*b);
  auto again = live::parseBody(once, problem);
  if (!again) return "a board written back does not read: " + problem;
  if (live::formatBody(*again) != once) return "a board read back writes differently";
  const std::string sealed = live::seal(text, keys.privateKey);
  if (sealed.empty()) return "a body could not be signed";
  auto opened = live::open(sealed, b->id, keys.publicKey, problem);
  if (!opened) return "a signed body did not open: " + problem;
  if (live::formatBody(*opened) != once) return "the signed body opened as another board";
  if (live::open(sealed, live::newMatchId(), keys.publicKey, problem)) return "a body opened under another match's id";
  nlohmann::json env = nlohmann::json::parse(sealed);
  std::string sig = env["sig"].get<std::string>();
  sig[5] = sig[5] == 'A' ? 'B' : 'A';
  env["sig"] = sig;
  if (live::open(env.dump(), b->id, keys.publicKey, problem)) return "a changed signature opened";
  return {};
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
                                       "key", "type", "shot", "expect-text", "expect-active", "expect-log", "quit"};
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

// The match history's file of one match: any input is read or refused (never a crash, never more
// changes than the board keeps); what is read writes back to the same text (the round trip); and one
// more goal on every score of the board and of its newest change, written, still reads back (the
// writer caps where the reader refuses).
inline std::string checkMatchFile(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  app::MatchRecord r;
  std::string problem;
  if (!app::MatchHistory::parse(text, r, problem)) {
    if (problem.empty()) return "a refused file without a reason";
    if (problem.size() > 600) return "a reason of " + std::to_string(problem.size()) + " characters";
    return "";
  }
  if (r.match.history.size() > app::MatchHistory::kMaxChanges) return "more changes than the board keeps";
  const std::string once = app::MatchHistory::format(r);
  app::MatchRecord back;
  if (!app::MatchHistory::parse(once, back, problem)) return "its own text is refused: " + problem;
  if (app::MatchHistory::format(back) != once) return "the round trip changed the text";
  auto oneMore = [](app::MatchState& s) {
    for (auto* row : {&s.scoreSL, &s.scoreSR, &s.scoreAL, &s.scoreAR})
      for (auto& v : *row) v += 1;
  };
  oneMore(back.match.state);
  if (!back.match.history.empty()) oneMore(back.match.history.back().before);
  app::MatchRecord again;
  if (!app::MatchHistory::parse(app::MatchHistory::format(back), again, problem))
    return "one more goal does not read back: " + problem;
  return "";
}

}  // namespace fuzz_targets
