// Layout by scoring mode and quarter: which score buttons show, where each team stands (the teams
// change sides in quarters 2 and 4), the quarter button and the side indicator slide.
#include <algorithm>

#include "audio/sound.h"
#include "platform/core/engine.h"
#include "scoreboard/main.h"
#include "settings/global_status.h"
#include "util/util.h"

namespace app {

using platform::SceneObject;

// gameQ runs from 0 to 3 and shows as 1 to 4; from 3 the next press gives 0 again. It has to
// change before ChangeSide, which takes the sides from it.
void Main::PushButtonQ(SceneObject* obj) {
  if (obj && RepeatedPress(obj)) return;
  CancelBreak();
  const bool wraps = gameQ + 1 >= 4;
  gameQ = wraps ? 0 : gameQ + 1;
  Sound::PlaySE("push_ok", -1, 1.0f);
  Util::pushAnim(obj, nullptr, "CompleteHandler", 0.7f, 0.2f);
  if (txtQ) txtQ->setText(std::to_string(gameQ + 1));
  ChangeSide();
  // Back to a first quarter that was played: later goals would land in its row.
  if (wraps && scoreSL[0] + scoreSR[0] + scoreAL[0] + scoreAR[0] > 0) engine().showNotice(kQ1Again, 3.0f);
}

void Main::ChangeSide() {
  bool first = gameQ % 2 == 0;  // quarters 1 and 3: the left team on the left
  // The first value is the place in quarters 1 and 3, the second in 2 and 4: pick(-214, 214) puts
  // objPointL at -214, then at 214 in quarter 2, where gameQ is 1.
  auto pick = [first](float a, float b) { return first ? a : b; };
  SceneObject* rows[4] = {objPointQ1, objPointQ2, objPointQ3, objPointQ4};
  auto rowsX = [&] {
    for (SceneObject* r : rows) ChangePosQX(r, pick(-70, 70), pick(70, -70));
  };

  switch (GlobalStatus::scoreMode) {
    case GlobalStatus::NORMAL:
      ChangeButtonActiveNormal(true);
      ChangeButtonActiveFast5(false);
      ChangePosX(objPointL, pick(-214, 214));
      ChangePosX(objPointR, pick(214, -214));
      ChangePosX(objPointGSL, pick(-187, 187));
      ChangePosX(objPointGAL, pick(-187, 187));
      ChangePosX(objPointGSR, pick(187, -187));
      ChangePosX(objPointGAR, pick(187, -187));
      rowsX();
      break;
    case GlobalStatus::SIMPLE: {
      ChangeButtonActiveNormal(false);
      ChangeButtonActiveFast5(false);
      // Heights and scales are set to fixed values, not changed by steps, so running this again at
      // the next quarter leaves them the same.
      ChangePosY(objButtonQ, 110);
      ChangeScaleXY(objPointL, 1.2f, 1);
      ChangeScaleXY(objPointR, 1.2f, 1);
      static constexpr float kRowY[4] = {45, -5, -55, -105};
      for (int i = 0; i < 4; ++i) {
        ChangeScaleXY(rows[i], 0.8f, 0.8f);
        ChangePosY(rows[i], kRowY[i]);
      }
      ChangePosX(objPointL, pick(-180, 180));
      ChangePosX(objPointR, pick(180, -180));
      rowsX();
      break;
    }
    case GlobalStatus::FAST5:
      ChangeButtonActiveNormal(false);
      ChangeButtonActiveFast5(true);
      ChangePosX(objPointL, pick(-214, 214));
      ChangePosX(objPointR, pick(214, -214));
      // Each team's buttons form two columns that move across without being mirrored: F51 and F53
      // stay left of F52 and F5P, so the left team's columns go from -264 and -110 to 110 and 264.
      ChangePosX(objPointF51L, pick(-264, 110));
      ChangePosX(objPointF53L, pick(-264, 110));
      ChangePosX(objPointF52L, pick(-110, 264));
      ChangePosX(objPointF5PL, pick(-110, 264));
      ChangePosX(objPointF51R, pick(110, -264));
      ChangePosX(objPointF53R, pick(110, -264));
      ChangePosX(objPointF52R, pick(264, -110));
      ChangePosX(objPointF5PR, pick(264, -110));
      rowsX();
      // Each call in this mode clears both power plays, so a caller that wants to keep one has to
      // set it afterwards.
      powerplayL = false;
      powerplayR = false;
      ChangePowerPlay(false, objPointF51L, objPointF52L, objPointF53L, objPointF5PL);
      ChangePowerPlay(false, objPointF51R, objPointF52R, objPointF53R, objPointF5PR);
      break;
    default:
      break;
  }
}

// ChangeSide calls this and its Fast5 counterpart in each mode it handles, so the buttons of the
// mode before do not stay up.
void Main::ChangeButtonActiveNormal(bool flg) {
  for (SceneObject* o : {objPointGSL, objPointGAL, objPointGSR, objPointGAR})
    if (o) o->setActive(flg);
}

void Main::ChangeButtonActiveFast5(bool flg) {
  for (SceneObject* o : {objPointF51L, objPointF52L, objPointF53L, objPointF5PL, objPointF51R, objPointF52R,
                         objPointF53R, objPointF5PR})
    if (o) o->setActive(flg);
}

// Sets one axis and keeps the others by reading the position first. Null is let through here, so
// ChangeSide can pass its objects without testing them.
void Main::ChangePosX(SceneObject* obj, float x) {
  if (!obj) return;
  platform::Vec3 p = obj->localPosition();
  obj->setLocalPosition({x, p.y, p.z});
}

void Main::ChangePosY(SceneObject* obj, float y) {
  if (!obj) return;
  platform::Vec3 p = obj->localPosition();
  obj->setLocalPosition({p.x, y, p.z});
}

// The row itself stays put; its two texts trade places relative to it.
void Main::ChangePosQX(SceneObject* obj, float xL, float xR) {
  if (!obj) return;
  ChangePosX(obj->findChild("TxtL"), xL);
  ChangePosX(obj->findChild("TxtR"), xR);
}

void Main::ChangeScaleXY(SceneObject* obj, float x, float y) {
  if (!obj) return;
  obj->setLocalScale({x, y, obj->localScale().z});
}

void Main::ChangeScaleXY(platform::Text* txt, float x, float y) {
  if (txt) ChangeScaleXY(&txt->object(), x, y);
}

// The step is 5000 * dt: with dt at 0.016 that is 80, so the 400 units between the ends take five
// calls. The clamp stops the bar exactly at -200 or 200, and the tests skip the write once it is
// there. If the side flips on the way, the bar turns round from where it is.
void Main::SlideBarSide(float dt) {
  if (!objBarSide) return;
  platform::Vec3 p = objBarSide->localPosition();
  if (flgBarSideLeft) {
    if (p.x > -200) objBarSide->setLocalPosition({std::max(-200.0f, p.x - 5000 * dt), p.y, p.z});
  } else {
    if (p.x < 200) objBarSide->setLocalPosition({std::min(200.0f, p.x + 5000 * dt), p.y, p.z});
  }
}

}  // namespace app
