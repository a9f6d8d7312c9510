// The browser build has no threads: a job runs at once on the caller's thread, and its future
// is ready when run() returns.
#include "platform/base/workers.h"

namespace platform::workers {

std::future<std::string> run(std::function<std::string()> job) {
  std::packaged_task<std::string()> task(std::move(job));
  auto future = task.get_future();
  task();
  return future;
}

bool threaded() { return false; }

}  // namespace platform::workers
