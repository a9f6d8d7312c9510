#pragma once
// Audio sources and clips on SDL2_mixer. Every call is also recorded (for tests and scripts), so the
// behaviour can be checked without listening. Without an audio device or without the mixer library
// nothing sounds, nothing fails.
//
// The output is open only while sounds play: an open output is fed by SDL's audio thread about
// 43 times a second whether or not anything sounds, which is most of what the app costs at rest.
// A few seconds after the last sound ends the output rests (closed; on the page, its audio context
// suspended); the next sound opens it again first, so it plays in full, a few milliseconds late.
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/types.h"

struct Mix_Chunk;

namespace platform {

struct MixerApi;

// Owns a clip's samples; frees them through the mixer library they were loaded with (the library
// is opened at run time, so its free function is one of the loaded ones).
struct MixChunkDeleter {
  void (*freeChunk)(Mix_Chunk*) = nullptr;  // the library's Mix_FreeChunk
  void operator()(Mix_Chunk* chunk) const;
};
using MixChunkPtr = std::unique_ptr<Mix_Chunk, MixChunkDeleter>;

// A clip's samples converted on a worker for an output format, before the output asks for them.
struct SamplesAhead {
  int freq = 0, channels = 0;  // the format they were converted for
  std::uint16_t format = 0;
  std::unique_ptr<std::uint8_t, void (*)(void*)> bytes{nullptr, nullptr};  // SDL's allocation
  std::uint32_t length = 0;  // bytes of samples in `bytes`
};

class AudioClip {
 public:
  const std::string& path() const { return path_; }
  float lengthSeconds() const { return length_; }
  // The samples for the open output, made on the first play after the load (null until then, and
  // in a silent run).
  Mix_Chunk* chunk() const { return chunk_.get(); }

 private:
  friend class AudioDevice;
  std::string path_;
  std::string file_;  // the file on disk, decoded when the output is open
  MixChunkPtr chunk_;
  // The samples being converted on a worker since the load (none in a silent run, with a fake
  // mixer, or where jobs have no thread of their own); taken by the first play.
  std::shared_ptr<SamplesAhead> ahead_;
  std::future<std::string> aheadJob_;
  float length_ = 0;
  bool unreadable_ = false;  // its decode failed once (warned): it stays silent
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
  // How long the output stays open after the last sound ends.
  static constexpr std::int64_t kRestAfterMicros = 3'000'000;

  // Opens the mixer library and the audio driver; returns false (after logging one warning) when
  // either cannot be opened. The output itself opens on the first sound (wake()).
  bool open();
  // Opens on the first clip load instead (once): the start-up does not wait for the mixer library
  // and the audio server before the first frame.
  void openOnDemand() { openOnDemand_ = true; }
  // The output is open now: channels may be played, halted and asked.
  bool isOpen() const { return open_; }
  // Sounds can be heard: the mixer and a driver are there (the output may be resting).
  bool canSound() const { return ready_; }
  // Opens a resting output (on the page: resumes it); true when it is open. A clip decoded for
  // another output format than the one opened is decoded again on its next play.
  bool wake();
  // Called after every frame with the engine's clock: rests the output once nothing has played
  // for kRestAfterMicros.
  void idle(std::int64_t nowMicros);
  // Rests the output now (nothing plays any more).
  void rest();
  // The clip's samples for the open output, decoded on first use; null in a silent run or when
  // the file cannot be decoded (one warning).
  Mix_Chunk* samples(AudioClip& clip);
  std::uint64_t wakes() const { return wakes_; }  // outputs opened or resumed since creation
  std::uint64_t rests() const { return rests_; }
  // Use this mixer instead of the library (tests: a fake output with its own clock).
  void useMixer(const MixerApi* api) {
    mix_ = api;
    fake_ = true;
  }
  const MixerApi* mixer() const { return mix_; }  // set while the mixer is loaded
  // The mixer library's file name (tests point it at a missing one).
  void setMixerLibrary(std::string library) { library_ = std::move(library); }
  // Loads "sound/se20" from the assets (.wav or .ogg); nullptr when the path holds no audio clip.
  // A clip still held somewhere is handed out again instead of being decoded anew.
  std::shared_ptr<AudioClip> loadClip(const std::string& resourcePath);
  std::uint64_t clipsDecoded() const { return clipsDecoded_; }  // since creation
  std::uint64_t clipsDecodedAhead() const { return clipsDecodedAhead_; }  // of those, on a worker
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
  bool decode(AudioClip& clip);
  // Starts converting the clip's file on a worker for the output's format (the last one opened,
  // or the one asked for before any open), so its first play need not decode it in the frame.
  void decodeAhead(AudioClip& clip);
  // The samples converted ahead, when they are for the open output's format.
  bool takeAhead(AudioClip& clip);

  bool open_ = false;       // the output plays
  bool ready_ = false;      // the mixer and the driver are there
  bool held_ = false;       // the mixer's output is open (on the page it stays open, suspended)
  bool fake_ = false;
  bool recording_ = false;
  bool openOnDemand_ = false;
  bool tried_ = false;
  const MixerApi* mix_ = nullptr;
  std::optional<std::int64_t> quietSince_;
  int freq_ = 0, channels_ = 0;  // the format the clips' samples were decoded for
  std::uint16_t format_ = 0;
  std::uint64_t wakes_ = 0, rests_ = 0;
  std::string library_;
  std::string assetRoot_;
  std::vector<bool> reserved_;
  std::vector<AudioEvent> events_;
  std::map<std::string, std::weak_ptr<AudioClip>> clips_;
  std::uint64_t clipsDecoded_ = 0;
  std::uint64_t clipsDecodedAhead_ = 0;
};


}  // namespace platform
