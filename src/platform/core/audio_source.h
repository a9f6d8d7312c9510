#pragma once
// A scene object's sound: plays clips through the engine's audio device.
#include <memory>
#include <vector>

#include "platform/core/scene.h"
#include "platform/services/audio.h"

namespace platform {

class AudioSource : public Component {
 public:
  static constexpr const char* kKind = "audiosource";
  ~AudioSource() override;
  std::shared_ptr<AudioClip> clip;
  float volume = 1.0f;
  bool loop = false;
  void play();                                        // plays `clip`, replacing what this source plays
  void playOneShot(const std::shared_ptr<AudioClip>& c, float volumeScale = 1.0f);  // overlaps
  void stop();
  void setVolume(float v);
  bool isPlaying() const;

 private:
  int channel_ = -1;  // reserved mixer channel for play()
  std::vector<int> oneShots_;
  bool playingFlag_ = false;
  double playUntil_ = 0;
};

}  // namespace platform
