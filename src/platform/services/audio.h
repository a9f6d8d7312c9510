#pragma once
// Audio sources and clips on SDL2_mixer. Every call is also recorded (for tests and scripts), so the
// behaviour can be checked without listening. Without an audio device or without the mixer library
// nothing sounds, nothing fails.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/types.h"

namespace platform {

struct MixerApi;

class AudioClip {
 public:
  ~AudioClip();
  const std::string& path() const { return path_; }
  float lengthSeconds() const { return length_; }
  void* chunk() const { return chunk_; }  // Mix_Chunk*

 private:
  friend class AudioDevice;
  std::string path_;
  void* chunk_ = nullptr;
  const MixerApi* mix_ = nullptr;
  float length_ = 0;
};

struct AudioEvent {
  enum class Kind { Play, OneShot, Stop, Volume } kind;
  ObjectId source;
  std::string clip;  // resource path of the clip, empty for none
  float volume;
  bool loop;
};

class AudioDevice {
 public:
  AudioDevice();
  ~AudioDevice();
  // Opens the mixer library and the output; returns false (after logging one warning) when either
  // cannot be opened.
  bool open();
  // Opens on the first clip load instead (once): the start-up does not wait for the mixer library
  // and the audio server before the first frame.
  void openOnDemand() { openOnDemand_ = true; }
  bool isOpen() const { return open_; }
  const MixerApi* mixer() const { return mix_; }  // set while open
  // The mixer library's file name (tests point it at a missing one).
  void setMixerLibrary(std::string library) { library_ = std::move(library); }
  // Loads "sound/se20" from the assets (.wav or .ogg); nullptr when the path holds no audio clip.
  // A clip still held somewhere is handed out again instead of being decoded anew.
  std::shared_ptr<AudioClip> loadClip(const std::string& resourcePath);
  std::uint64_t clipsDecoded() const { return clipsDecoded_; }  // since creation
  void setAssetRoot(std::string root) { assetRoot_ = std::move(root); }
  // Every play, stop and volume change, kept only when recording (tests).
  void setRecording(bool on) { recording_ = on; }
  const std::vector<AudioEvent>& events() const { return events_; }
  void clearEvents() { events_.clear(); }

  // Used by AudioSource.
  int reserveChannel();
  void releaseChannel(int channel);
  void record(AudioEvent e) {
    if (recording_) events_.push_back(std::move(e));
  }
  int freeOneShotChannel();

 private:
  bool open_ = false;
  bool recording_ = false;
  bool openOnDemand_ = false;
  bool tried_ = false;
  const MixerApi* mix_ = nullptr;
  std::string library_;
  std::string assetRoot_;
  std::vector<bool> reserved_;
  std::vector<AudioEvent> events_;
  std::map<std::string, std::weak_ptr<AudioClip>> clips_;
  std::uint64_t clipsDecoded_ = 0;
};


}  // namespace platform
