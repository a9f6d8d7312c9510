/*
 * Gives the app one shared sound player behind static calls, so callers need only a key. A key
 * must be loaded before it plays; music and effects are looked up in separate pools, so the same
 * key may stand in both. The instance appears on first use and finds its holder again by id and
 * engine rather than by pointer.
 */
#pragma once
// Sound effects (and music) by key on a small set of sources that live on one scene object, the
// sound holder, which survives scene changes.
#include <array>
#include <map>
#include <memory>
#include <string>

#include "platform/core/audio_source.h"
#include "platform/core/scene.h"

namespace app {

class Sound {
 public:
  static constexpr int SE_CHANNEL = 4;
  enum class TYPE { BGM = 0, SE = 1 };

  // Building one loads the clip at once, so an engine must already be current.
  struct _Data {
    std::string Key;
    std::string ResName;
    std::shared_ptr<platform::AudioClip> Clip;
    _Data(std::string key, const std::string& res);
  };

  static Sound& GetInstance();
  static void LoadBGM(const std::string& key, const std::string& resName);
  static void LoadSE(const std::string& key, const std::string& resName);
  static bool PlayBGM(const std::string& key, float volume, bool loop);
  static bool PlayBGMStartVolume(const std::string& key, float startvolume, float volume, bool loop);
  static void ChangeVolumeBGM(float par);
  static bool StopBGM();
  static bool IsPlayingBGM();
  static bool PlaySE(const std::string& key, int channel, float volume);

  // Inspection for tests.
  static bool hasInstance() { return _singleton != nullptr; }
  const std::map<std::string, _Data>& sePool() const { return _poolSe; }
  const std::map<std::string, _Data>& bgmPool() const { return _poolBgm; }
  float volumeBGMValue() const { return volumeBGM; }
  // The source pointers are null until a call first needs a source, and hold good only while
  // holder() is non-null.
  platform::AudioSource* bgmSource() const { return _sourceBgm; }
  platform::AudioSource* defaultSeSource() const { return _sourceSeDefault; }
  // The index is not checked: i must be 0 to 3.
  platform::AudioSource* seChannel(int i) const { return _sourceSeArray[std::size_t(i)]; }
  platform::SceneObject* holder() const;
  // Drops the instance with its pools; the next call that needs one starts empty.
  static void resetForTests();

 private:
  platform::AudioSource* _GetAudioSource(TYPE type, int channel);
  void _LoadBgm(const std::string& key, const std::string& resName);
  void _LoadSe(const std::string& key, const std::string& resName);
  bool _PlayBgm(const std::string& key, float startvolume, float volume, bool loop);
  void _ChangeVolumeBGM(float par);
  bool _StopBgm();
  bool _isPlayingBgm();
  bool _PlaySe(const std::string& key, int channel, float volume);

  static inline std::unique_ptr<Sound> _singleton;
  platform::ObjectId _object = 0;
  // Compared with the current engine and never dereferenced.
  const void* _objectEngine = nullptr;
  platform::AudioSource* _sourceBgm = nullptr;
  platform::AudioSource* _sourceSeDefault = nullptr;
  std::array<platform::AudioSource*, SE_CHANNEL> _sourceSeArray{};
  std::map<std::string, _Data> _poolBgm;
  std::map<std::string, _Data> _poolSe;
  float volumeBGM = 0;
};

}  // namespace app
