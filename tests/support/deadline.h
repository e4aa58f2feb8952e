// A test that waits on another thread or process (a lock, a wait for the
// drive) fails in seconds when the wait never ends: past its deadline the
// whole test program reports what hung and exits, instead of hanging until
// ctest's own timeout.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace mirvadex::test_support {

class Deadline {
 public:
  Deadline(std::chrono::seconds limit, std::string what)
      : what_(std::move(what)), watcher_([this, limit] { Watch(limit); }) {}
  ~Deadline() {
    {
      const std::lock_guard lock(mutex_);
      done_ = true;
    }
    ended_.notify_one();
    watcher_.join();
  }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;

 private:
  void Watch(std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    if (ended_.wait_for(lock, limit, [this] { return done_; })) return;
    std::fprintf(stderr, "deadline of %llds passed: %s\n", static_cast<long long>(limit.count()),
                 what_.c_str());
    std::fflush(stderr);
    std::_Exit(1);  // the hung wait cannot be unwound; no destructor may wait on it
  }

  std::string what_;
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
  std::thread watcher_;
};

}  // namespace mirvadex::test_support
