#pragma once
// The routines of the scene's objects: started with a first step at once, then stepped on the next
// frame or at the end of a frame as each step asks; a routine whose object is gone is aborted.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/routine.h"
#include "platform/core/scene.h"

namespace platform {

class Engine;

class Routines {
 public:
  explicit Routines(Engine& engine) : engine_(engine) {}
  // Runs the first step now; nullptr when it is already done. `frame` is the frame it starts in.
  Routine* start(SceneObject& owner, std::unique_ptr<Routine> routine, std::uint64_t frame);
  std::size_t count() const { return entries_.size(); }
  // Steps those waiting for `kind` in frame `frame` (routines started during the pass wait for their
  // next turn).
  void run(Routine::Resume kind, std::uint64_t frame);
  // Forgets those whose object was deleted.
  void dropOrphans();
  void clear() { entries_.clear(); }

 private:
  struct Entry {
    ObjectId owner;
    std::unique_ptr<Routine> routine;
    Routine::Resume resume;
    std::uint64_t addedFrame;
  };
  Engine& engine_;
  std::vector<Entry> entries_;
};

}  // namespace platform
