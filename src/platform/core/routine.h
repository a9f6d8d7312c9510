#pragma once
// Routines: work that spans frames, owned by a scene object and ended with it. Each step says when
// it wants to run again: on the next frame (after the behaviours' update) or at the end of this
// frame (after the frame has been drawn).
#include <functional>
#include <memory>

namespace platform {

class Routine {
 public:
  enum class Resume { NextFrame, EndOfFrame, Done };
  enum class State { Running, Succeeded, Aborted };
  virtual ~Routine() = default;
  virtual Resume step() = 0;
  State state() const { return state_; }

 private:
  friend class Routines;
  State state_ = State::Running;
};

// A routine from a function; the function is called for every step.
class FunctionRoutine : public Routine {
 public:
  explicit FunctionRoutine(std::function<Resume()> f) : f_(std::move(f)) {}
  Resume step() override { return f_(); }

 private:
  std::function<Resume()> f_;
};

inline std::unique_ptr<Routine> makeRoutine(std::function<Routine::Resume()> f) {
  return std::make_unique<FunctionRoutine>(std::move(f));
}

}  // namespace platform
