/*
 * Steps routines that span frames, keeping each with its owner's id, the moment it waits for and a
 * frame number. start takes the first step at once and stores only unfinished routines; run later
 * steps those waiting for the given moment and looks the owner up by id first.
 */
#include "platform/core/routines.h"

#include "platform/core/engine.h"

namespace platform {

Routine* Routines::start(SceneObject& owner, std::unique_ptr<Routine> routine, std::uint64_t frame) {
  Routine* raw = routine.get();
  Routine::Resume r = routine->step();
  if (r == Routine::Resume::Done) {
    raw->state_ = Routine::State::Succeeded;
    return nullptr;
  }
  entries_.push_back(Entry{owner.id(), std::move(routine), r, frame});
  return raw;
}

void Routines::run(Routine::Resume kind, std::uint64_t frame) {
  // Routines started during this pass wait for their next turn.
  std::size_t n = entries_.size();
  for (std::size_t i = 0; i < n && i < entries_.size(); ++i) {
    auto& e = entries_[i];
    if (!e.routine || e.resume != kind) continue;
    // A routine started in frame 5 that asked for the next frame is passed over in frame 5 and
    // stepped in frame 6.
    if (kind == Routine::Resume::NextFrame && e.addedFrame == frame) continue;
    SceneObject* owner = engine_.objectById(e.owner);
    if (!owner || owner->destroyed()) {
      e.routine->state_ = Routine::State::Aborted;
      e.routine.reset();
      continue;
    }
    Routine* r = e.routine.get();
    Routine::Resume next = r->step();
    auto& e2 = entries_[i];  // the vector may have grown
    if (next == Routine::Resume::Done) {
      r->state_ = Routine::State::Succeeded;
      e2.routine.reset();
    } else {
      e2.resume = next;
      e2.addedFrame = next == Routine::Resume::EndOfFrame ? frame : frame - 1;
    }
  }
  // Finished entries are only emptied during the loop and erased here, so indices stay valid while
  // stepping.
  std::erase_if(entries_, [](const Entry& e) { return !e.routine; });
}

void Routines::dropOrphans() {
  std::erase_if(entries_, [&](const Entry& e) { return !engine_.objectById(e.owner); });
}

}  // namespace platform
