/*
 * Runs keyed jobs one at a time on a worker thread. order_ holds the waiting keys in line and
 * jobs_ the job for each, so the two must change together under mutex_. post() fills them and
 * wakes work(), which takes the front job and runs it with the mutex released, and flush() sleeps
 * until nothing waits or runs.
 */
#include "platform/io/background_writer.h"

#include <exception>
#include <system_error>

#include "platform/backends/backend.h"
#include "platform/base/log.h"

namespace platform {

namespace {
void runGuarded(const std::function<void()>& job) {
  try {
    job();
  } catch (const std::exception& e) {
    log::error(std::string("writer: a background write failed: ") + e.what());
  }
}
}  // namespace

BackgroundWriter::BackgroundWriter() {
  threaded_ = backend::hasThreads();  // the thread starts with the first job
}

BackgroundWriter::~BackgroundWriter() {
  flush();
  {
    // stop_ is set under the mutex so the worker cannot miss the wake-up between testing its
    // condition and going to sleep.
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void BackgroundWriter::post(const std::string& key, std::function<void()> job) {
  if (!threaded_) {
    runGuarded(job);
    return;
  }
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread([this] { work(); });
    } catch (const std::system_error& e) {
      log::warning(std::string("writer: no thread for background writes (") + e.what() + "); writing at once");
      threaded_ = false;
      runGuarded(job);
      return;
    }
  }
  {
    std::lock_guard lock(mutex_);
    // try_emplace leaves job unmoved when the key already exists, which is why it can still be
    // moved from on the next line.
    auto [it, inserted] = jobs_.try_emplace(key, std::move(job));
    if (!inserted) it->second = std::move(job);  // the latest content wins; its place in line stays
    else order_.push_back(key);
  }
  wake_.notify_one();
}

void BackgroundWriter::flush() {
  if (!threaded_ || !thread_.joinable()) return;
  std::unique_lock lock(mutex_);
  done_.wait(lock, [this] { return order_.empty() && running_ == 0; });
}

std::size_t BackgroundWriter::pending() const {
  std::lock_guard lock(mutex_);
  return order_.size() + running_;
}

void BackgroundWriter::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || !order_.empty(); });
    if (order_.empty()) return;  // stopping, and nothing is left
    std::string key = std::move(order_.front());
    order_.pop_front();
    auto it = jobs_.find(key);
    std::function<void()> job = std::move(it->second);
    // The entry leaves jobs_ before the job runs, so a post under the same key meanwhile queues a
    // new job.
    jobs_.erase(it);
    ++running_;
    lock.unlock();
    runGuarded(job);
    lock.lock();
    --running_;
    if (order_.empty() && running_ == 0) done_.notify_all();
  }
}

}  // namespace platform
