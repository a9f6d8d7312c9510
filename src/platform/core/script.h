#pragma once
// The headless script runner: one command a line ('#' starts a comment).
//   wait SECONDS | frames N | tap X Y | tap TARGET | swipe X1 Y1 X2 Y2 SECONDS
//   down X Y | move X Y | up [X Y] | key back | type "TEXT" | shot FILE.png
//   expect-text TARGET "TEXT" | expect-active TARGET true|false | expect-log "SUBSTRING" | quit
// X and Y are design units of the 720 x 1280 area, origin bottom-left, y up. TARGET is a
// controller's scene reference (Class.field or Class.field[i]) or a path of object names that matches
// the end of exactly one object's path.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/types.h"

namespace platform {

class Engine;
class SceneObject;

struct ScriptCommand {
  int line = 0;
  std::string name;
  std::vector<std::string> args;
};

// Parses a script; returns false with messages ("line N: ...") for lines it cannot read. Words from
// the script in the messages have their control bytes written out (log::printable).
bool parseScript(std::string_view text, std::vector<ScriptCommand>& out, std::vector<std::string>& errors);

// The largest script read: far above any hand-written one, and a bound for a file that never ends.
constexpr std::size_t kMaxScriptBytes = std::size_t(1) << 20;

// Reads a script file into `text` (one buffer): a regular file, or a FIFO or device read until it
// ends, waiting for its writer. Fails with a message for a directory, a file that cannot be read, one
// over kMaxScriptBytes, and a wait cut short by SIGINT or SIGTERM (Engine::quitSignal()).
bool readScriptFile(const std::string& path, std::string& text, std::string& error);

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
  void frames(long long n);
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
