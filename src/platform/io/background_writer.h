#pragma once
// Writes that must not cost a frame: jobs (a file's formatting and atomic write) run on one thread of
// their own, in the order posted. A job posted under a key replaces the one still waiting under that
// key, so a file rewritten after every change is written with its latest content only, and a slow
// disk never builds up a queue. flush() waits for every job posted before it (the app calls it when
// it ends, also after SIGINT or SIGTERM). Where there are no threads (the browser), a job runs at
// once, inside post().
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace platform {

class BackgroundWriter {
 public:
  BackgroundWriter();
  ~BackgroundWriter();  // flushes
  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;

  void post(const std::string& key, std::function<void()> job);
  void flush();
  // Jobs posted and not yet finished.
  std::size_t pending() const;
  // Whether jobs run on a thread of their own (false in the browser, or when no thread could start).
  // The thread starts with the first job; post() and flush() are for one thread (the main one).
  bool threaded() const { return threaded_; }

 private:
  void work();

  mutable std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::deque<std::string> order_;
  std::map<std::string, std::function<void()>> jobs_;
  std::size_t running_ = 0;
  bool stop_ = false;
  bool threaded_ = false;
  std::thread thread_;
};

}  // namespace platform
