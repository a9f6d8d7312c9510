/*
 * Runs jobs that make a string on one to four threads and hands back a future for each. Jobs wait
 * in one locked queue and start in the order they came. The threads start with the first job and
 * are joined at program exit.
 */
#include "platform/base/workers.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace platform::workers {
namespace {

class Pool {
 public:
  explicit Pool(unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
      try {
        threads_.emplace_back([this] { work(); });
      } catch (const std::system_error&) {
        if (threads_.empty()) throw;  // none at all: the caller decodes itself
        break;                        // fewer workers
      }
    }
  }
  ~Pool() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();  // the queue is drained first
  }
  std::future<std::string> add(std::function<std::string()> job) {
    std::packaged_task<std::string()> task(std::move(job));
    auto future = task.get_future();
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(task));
    }
    wake_.notify_one();
    return future;
  }

 private:
  void work() {
    for (;;) {
      std::packaged_task<std::string()> task;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        // Past the wait, an empty queue can only mean stopping_.
        if (queue_.empty()) return;
        task = std::move(queue_.front());
        queue_.pop_front();
      }
      // Run without the lock, so other threads can take jobs meanwhile; a job's exception goes
      // into its future.
      task();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::packaged_task<std::string()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace

std::future<std::string> run(std::function<std::string()> job) {
  // An unknown core count comes as 0 and gives 1 thread; 16 gives 4. If the constructor throws,
  // the next call tries again.
  static Pool pool(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
  return pool.add(std::move(job));
}

bool threaded() { return true; }

}  // namespace platform::workers
