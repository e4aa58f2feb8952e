#include "pty_driver.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "support/pty.h"

namespace mirvadex::bench {

PtyDriver::PtyDriver(const std::string& binary, const std::map<std::string, std::string>& env, int rows,
                     int cols, const std::vector<std::string>& args) {
  test_support::PseudoTerminal pty(rows, cols);
  std::vector<std::string> overrides{"TERM=xterm-256color"};
  for (const auto& [name, value] : env) overrides.push_back(name + "=" + value);
  test_support::PseudoTerminal::Child child;
  child.argv = {binary};
  child.argv.insert(child.argv.end(), args.begin(), args.end());
  child.env = test_support::EnvironmentWith(overrides);
  started_ = Clock::now();
  pid_ = pty.Spawn(child);
  master_ = pty.ReleaseMaster();
}

PtyDriver::~PtyDriver() {
  if (!exited_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
}

void PtyDriver::Send(const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = write(master_, bytes.data() + sent, bytes.size() - sent);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      throw std::runtime_error("write to pty failed");
    } else {
      Pump(5);
    }
  }
}

bool PtyDriver::Pump(int timeout_ms) {
  pollfd fd{master_, POLLIN, 0};
  if (poll(&fd, 1, timeout_ms) <= 0) return false;
  char buffer[65536];
  bool got = false;
  for (;;) {
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) break;
    chunks_.push_back(Chunk{Clock::now(), output_.size(), static_cast<std::size_t>(n)});
    output_.append(buffer, static_cast<std::size_t>(n));
    got = true;
  }
  return got;
}

bool PtyDriver::WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    Pump(20);
  }
  return true;
}

int PtyDriver::Wait(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!exited_) {
    Pump(10);
    int status = 0;
    if (wait4(pid_, &status, WNOHANG, &usage_) == pid_) {
      exited_ = true;
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    } else if (Clock::now() > deadline) {
      return -1;
    }
  }
  while (Pump(0)) {
  }
  return status_;
}

std::size_t PtyDriver::Count(const std::string& needle, std::size_t from) const {
  std::size_t count = 0;
  for (std::size_t at = output_.find(needle, from); at != std::string::npos;
       at = output_.find(needle, at + needle.size())) {
    ++count;
  }
  return count;
}

std::chrono::microseconds PtyDriver::CpuTime() const {
  // schedstat's first field is the time spent on a CPU, in nanoseconds: fine
  // enough for an idle figure of a few milliseconds.
  std::ifstream schedstat("/proc/" + std::to_string(pid_) + "/schedstat");
  long long nanoseconds = -1;
  if (schedstat >> nanoseconds) return std::chrono::microseconds(nanoseconds / 1000);
  return std::chrono::microseconds(-1);
}

}  // namespace mirvadex::bench
