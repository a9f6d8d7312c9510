#pragma once
// The kept matches (scene "history") and one match's report (scene "report"). The history lists
// every kept match newest first, one row each (MatchRow0 the newest), scrolled by a swipe; a tap
// opens the report: teams, score, the quarter table, the shooters or the FAST5 shots, the
// progressive score, and the hand-over of the share text, the scoresheet picture and the CSV.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/scene.h"
#include "platform/base/types.h"
#include "platform/core/ui.h"
#include "scoreboard/match_history.h"
#include "scoreboard/report.h"

namespace app {

// The report of a kept match.
MatchReport reportOf(const MatchRecord& r);

// A vertical swipe that moves a container of rows between its rest place and `range` above it;
// a press that moved further than a few units is a swipe, not a tap.
class SwipeScroll {
 public:
  void reset(platform::SceneObject* content, float range);
  void setRange(float range);
  // Follows the first finger; call once a frame.
  void follow(platform::Engine& engine);
  // The press that is ending was a swipe: its button press is not a tap.
  bool swiped() const { return swiped_; }
  float offset() const { return offset_; }

 private:
  platform::SceneObject* content_ = nullptr;
  float restY_ = 0, range_ = 0, offset_ = 0;
  bool down_ = false, swiped_ = false;
  float startY_ = 0, startOffset_ = 0;
};

class History : public platform::Behaviour {
 public:
  History();
  void start() override;
  void update() override;
  void onSceneLoadFailed(const std::string& scene) override;

  void PushRow(platform::SceneObject* obj);
  void PushBack(platform::SceneObject* obj);
  void PushUndo(platform::SceneObject* obj);

  // The match the report screen shows, and the matches deleted there that UNDO on this screen
  // brings back (newest deletion last) while the screen is open.
  static inline std::string reportId;
  static inline std::vector<MatchRecord> deleted;

  platform::SceneObject* objList = nullptr;
  platform::SceneObject* objButtonUndo = nullptr;
  platform::Text* txtEmpty = nullptr;
  std::vector<std::string> rowIds;  // by row: the match each row opens

 private:
  void BuildRows();
  void fadeTo(const std::string& scene);
  bool flgEnd = false;
  SwipeScroll scroll_;
};

class Report : public platform::Behaviour {
 public:
  Report();
  void start() override;
  void update() override;
  void onSceneLoadFailed(const std::string& scene) override;

  void PushBack(platform::SceneObject* obj);
  void PushShare(platform::SceneObject* obj);
  void PushPicture(platform::SceneObject* obj);
  void PushCsv(platform::SceneObject* obj);
  void PushResume(platform::SceneObject* obj);
  void PushDelete(platform::SceneObject* obj);
  void PushCloseSheet(platform::SceneObject* obj);

  platform::SceneObject* objContent = nullptr;
  platform::Text* txtScore = nullptr;
  platform::Text* txtMeta = nullptr;
  platform::Text* txtTable = nullptr;
  platform::Text* txtGoals = nullptr;
  platform::Text* txtInfo = nullptr;
  platform::SceneObject* objResume = nullptr;
  platform::SceneObject* objSheet = nullptr;
  platform::Text* txtSheetMeta = nullptr;
  platform::Text* txtSheetScore = nullptr;
  platform::Text* txtSheetTable = nullptr;
  platform::Text* txtSheetGoals = nullptr;
  platform::Image* imgSheetColorL = nullptr;
  platform::Image* imgSheetColorR = nullptr;
  platform::Image* imgColorL = nullptr;
  platform::Image* imgColorR = nullptr;
  platform::Text* txtNameL = nullptr;
  platform::Text* txtNameR = nullptr;
  platform::Text* txtSheetNameL = nullptr;
  platform::Text* txtSheetNameR = nullptr;
  platform::SceneObject* objSheetClose = nullptr;

  // The texts of the report screen, and of the scoresheet picture (tests read them).
  static std::string tableText(const MatchReport& r);
  static std::string goalsText(const MatchReport& r, std::size_t columns);

 private:
  // Writes `bytes` to `name` in the data directory atomically; says so on screen either way.
  bool writeData(const std::string& name, const std::string& bytes, std::string& path);
  void CaptureSheet();
  void fadeTo(const std::string& scene);
  void say(const std::string& text);
  bool flgEnd = false;
  bool busy_ = false;
  std::optional<MatchRecord> record_;
  MatchReport report_;
  SwipeScroll scroll_;
};

}  // namespace app
