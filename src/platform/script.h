#pragma once
// The headless script runner: one command a line ('#' starts a comment).
//   wait SECONDS | frames N | tap X Y | tap TARGET | swipe X1 Y1 X2 Y2 SECONDS
//   down X Y | move X Y | up | key back | shot FILE.png
//   expect-text TARGET "TEXT" | expect-active TARGET true|false | expect-log "SUBSTRING" | quit
// X and Y are design units of the 720 x 1280 area, origin bottom-left, y up. TARGET is a
// controller's scene reference (Class.field or Class.field[i]) or a path of object names that matches
// the end of exactly one object's path.
#include <string>
#include <vector>

#include "platform/types.h"

namespace platform {

class Engine;
class SceneObject;

struct ScriptCommand {
  int line = 0;
  std::string name;
  std::vector<std::string> args;
};

// Parses a script; returns false with messages ("line N: ...") for lines it cannot read.
bool parseScript(const std::string& text, std::vector<ScriptCommand>& out, std::vector<std::string>& errors);

class ScriptRunner {
 public:
  explicit ScriptRunner(Engine& engine);
  ~ScriptRunner();
  // Runs every command; returns the number of failed lines (each printed with its line number).
  int run(const std::vector<ScriptCommand>& commands);
  bool quitRequested() const { return quit_; }
  // Finds the object a TARGET names; empty result with a message on no match or several.
  SceneObject* resolve(const std::string& target, std::string& error) const;
  const std::vector<std::string>& failures() const { return failures_; }

 private:
  bool execute(const ScriptCommand& c, std::string& error);
  void frames(int n);
  void waitSeconds(double s);
  Vec2 designToPixel(float x, float y) const;
  bool parsePoint(const std::vector<std::string>& a, std::size_t i, Vec2& out, std::string& error) const;
  Engine& engine_;
  std::vector<std::string> log_;
  int sink_ = 0;
  bool quit_ = false;
  std::vector<std::string> failures_;
};

}  // namespace platform
