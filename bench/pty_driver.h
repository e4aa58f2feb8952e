// Runs a program in an 80 x 25 pseudo-terminal and records what it writes,
// with the time each chunk arrived. For the whole-program benchmarks, which
// look at bytes and times, not at the screen.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace mirvadex::bench {

using Clock = std::chrono::steady_clock;

struct Chunk {
  Clock::time_point at;
  std::size_t offset;  // into PtyDriver::output()
  std::size_t size;
};

class PtyDriver {
 public:
  PtyDriver(const std::string& binary, const std::map<std::string, std::string>& env, int rows = 25,
            int cols = 80, const std::vector<std::string>& args = {});
  ~PtyDriver();
  PtyDriver(const PtyDriver&) = delete;
  PtyDriver& operator=(const PtyDriver&) = delete;

  void Send(const std::string& bytes);
  // Reads output until `done` holds or the timeout passes; false on timeout.
  bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
  // Waits for the child to end; its exit status (-1 on timeout) and usage.
  int Wait(std::chrono::milliseconds timeout);

  const std::string& output() const { return output_; }
  const std::vector<Chunk>& chunks() const { return chunks_; }
  std::size_t Count(const std::string& needle, std::size_t from = 0) const;
  const rusage& usage() const { return usage_; }
  Clock::time_point started() const { return started_; }
  pid_t pid() const { return pid_; }
  // CPU time the child has used so far, or -1 where the host cannot tell.
  std::chrono::microseconds CpuTime() const;

 private:
  bool Pump(int timeout_ms);

  int master_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = -1;
  rusage usage_{};
  std::string output_;
  std::vector<Chunk> chunks_;
  Clock::time_point started_;
};

}  // namespace mirvadex::bench
