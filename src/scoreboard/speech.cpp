// What a screen reader says of the scoreboard: the point buttons named by what they do and what
// they stand at ("Goal shooter, red team, 12 goals"), and short announcements after a press: the
// score, the clock paused, an undo, the time-up and the last ten seconds.
#include <string>

#include "platform/core/engine.h"
#include "scoreboard/main.h"
#include "settings/global_status.h"

namespace app {

namespace {

std::string capitalised(std::string s) {
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = char(s[0] - 'a' + 'A');
  return s;
}

std::int32_t total(const std::array<std::int32_t, 4>& q) { return q[0] + q[1] + q[2] + q[3]; }

std::string count(std::int32_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string Main::TeamName(bool left) const {
  // Two teams in one colour are told by their side.
  if (GlobalStatus::getLeftColor() == GlobalStatus::getRightColor()) return left ? "left" : "right";
  return GlobalStatus::colorName(left ? GlobalStatus::colorL : GlobalStatus::colorR);
}

std::string Main::ScoreSpeech() const {
  const std::int32_t l = total(scoreSL) + total(scoreAL), r = total(scoreSR) + total(scoreAR);
  return capitalised(TeamName(true)) + " " + std::to_string(l) + ", " + TeamName(false) + " " + std::to_string(r);
}

std::string Main::AccessibleName(const platform::SceneObject& obj) const {
  const std::string& n = obj.name();
  const std::string prefix = flgPointPlus ? "" : "Take back: ";
  auto team = [&](bool left) { return TeamName(left) + " team"; };
  if (n == "PointGSL" || n == "PointGSR" || n == "PointGAL" || n == "PointGAR") {
    const bool left = n.back() == 'L', shooter = n[6] == 'S';
    const std::int32_t goals = total(shooter ? (left ? scoreSL : scoreSR) : (left ? scoreAL : scoreAR));
    return prefix + (shooter ? "Goal shooter, " : "Goal attack, ") + team(left) + ", " + count(goals, "goal", "goals");
  }
  if ((n == "PointL" || n == "PointR") && GlobalStatus::scoreMode == GlobalStatus::SIMPLE) {
    const bool left = n == "PointL";
    return prefix + "Goal, " + team(left) + ", " + count(total(left ? scoreSL : scoreSR), "goal", "goals");
  }
  if (n == "PointL" || n == "PointR") {
    const bool left = n == "PointL";
    return capitalised(team(left)) + " total, " + std::to_string(total(left ? scoreSL : scoreSR) + total(left ? scoreAL : scoreAR));
  }
  if (n == "ButtonQ") return "Quarter " + std::to_string(gameQ + 1) + ", next quarter";
  if (n == "Clock") return "Clock " + SpokenTime(timerTime) + (flgStart ? ", running" : "") + ", set the time";
  if (n.rfind("PointF5", 0) == 0 && n.size() == 9) {
    const bool left = n.back() == 'L';
    if (n[7] == 'P')
      return std::string("Power play, ") + team(left) + ", " + ((left ? powerplayL : powerplayR) ? "on" : "off");
    const int points = n[7] - '0';
    const bool doubled = left ? powerplayL : powerplayR;
    const std::int32_t t = total(left ? scoreSL : scoreSR);
    return prefix + count(doubled ? points * 2 : points, "point", "points") + (doubled ? " (power play)" : "") + ", " +
           team(left) + ", " + count(t, "point", "points");
  }
  return "";
}

std::string Main::SpokenTime(std::int32_t t) {
  if (t < 0) t = 0;
  const std::int32_t s = (t + 99) / 100;  // a second begun counts, as the clock counts down
  return std::to_string(s / 60) + ":" + (s % 60 < 10 ? "0" : "") + std::to_string(s % 60);
}

void Main::AnnounceUndo(const std::string& label) { engine().announce("Undone: " + label + ". " + ScoreSpeech()); }

void Main::AnnounceClockSecond(std::int32_t before) {
  // Whole seconds left, as the clock shows them counting down: 10, 9, ... 1.
  auto secs = [](std::int32_t t) { return t <= 0 ? 0 : (t + 99) / 100; };
  const std::int32_t now = secs(timerTime);
  if (now != secs(before) && now >= 1 && now <= 10) engine().announce(std::to_string(now));
}

}  // namespace app
