#pragma once
// A few long-lived threads for background jobs (decoding pictures). Threads that stay keep their
// stacks and malloc arenas, so a run that visits its screens over and over does not grow, and a
// job does not pay for starting a thread.
#include <functional>
#include <future>
#include <string>

namespace platform::workers {

// Queues `job`; the future holds what it returns. Jobs run in the order queued, up to four at a
// time. Throws std::system_error when no worker thread can be started.
std::future<std::string> run(std::function<std::string()> job);

// Whether jobs run beside the caller. False where there are no threads (the page): a job runs at
// once on the caller's thread, so work queued "ahead" is paid where it is queued.
bool threaded();

}  // namespace platform::workers
