#pragma once
// A scene's file read and parsed ahead of a load of it that is coming (a transition asks while the
// screen fades out): the load takes the parsed document if the file is unchanged, and its frame
// does less. A file that cannot be read or parsed is left to the load to report.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace platform {

class Texture;

// The largest scene file read: scene files and the sprite table are tens of kilobytes; far larger
// is not one of ours.
inline constexpr std::size_t kMaxSceneFileBytes = 4 << 20;

class ScenePrefetch {
 public:
  explicit ScenePrefetch(std::filesystem::path sceneDir);
  ~ScenePrefetch();
  // Reads now, or, when `later` (every frame's work counts), at the end of the first frame that
  // draws nothing; a new request replaces the last.
  void request(const std::string& name, bool later);
  // The end of a frame: a read put off to a frame that draws nothing happens now if this is one.
  void frameEnded(bool drewNothing);
  // The scene whose parsed file is held (empty if none).
  std::string held() const;
  // A read put off to a frame that draws nothing is still to come.
  bool readWaiting() const { return !wanted_.empty(); }
  // A load begins: what is held is kept for it alone, and a read still wanted is dropped.
  void beginLoad();
  // The document the load may take instead of parsing: true, with `doc`, when `name` was read from
  // the same `text` the load read.
  bool takeParsed(const std::string& name, const std::string& text, nlohmann::json& doc);
  // Starts decoding the next of the held scene's pictures through the picture store (so its load
  // finds them decoded and need not wait for them), on a worker, once the one started before is
  // decoded; pictures kept from an earlier visit cost nothing. Called each frame until the load.
  // Only where decoding runs beside the frame (worker threads).
  void warmPictures(const std::filesystem::path& imageDir);
  // The pictures started for the held scene.
  const std::vector<std::shared_ptr<Texture>>& warmed() const { return warmed_; }

 private:
  void read(const std::string& name);
  struct Parsed;
  std::filesystem::path sceneDir_;
  std::unique_ptr<Parsed> held_;
  std::unique_ptr<Parsed> forLoad_;
  std::string wanted_;  // to be read in a frame that draws nothing
  std::vector<std::string> pictures_;  // the held scene's picture files still to start
  std::vector<std::shared_ptr<Texture>> warmed_;  // started for it, held until the next request
};

}  // namespace platform
