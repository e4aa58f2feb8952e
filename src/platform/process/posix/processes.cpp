// The command in a process group of its own, which one signal reaches
// whole. A self-pipe, written by the handlers of SIGCHLD and of the
// terminating signals, wakes the one wait: nothing spins.
#include "platform/process/processes.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>  // the child subreaper, Linux's own
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <stdexcept>
#include <string>
#include <system_error>

extern char** environ;

namespace mirvadex::platform {

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

constexpr int kInterrupting[] = {SIGINT, SIGTERM, SIGHUP};
// Signals a child gets back in their default state: this program's
// handlers would be reset by the exec anyway, but one it was started with
// ignored (SIGINT under a shell's `&`) would be ignored by the child too.
constexpr int kDefaultInChild[] = {SIGINT, SIGTERM, SIGQUIT, SIGCHLD, SIGPIPE};
// How long processes killed with SIGKILL are given to be gone.
constexpr milliseconds kKillWait{5000};
// During an end, how often the group is looked at again: a grandchild whose
// parent is alive ends without a SIGCHLD to this process.
constexpr milliseconds kEndPoll{20};

// What the handlers touch.
std::atomic<int> wake_write{-1};
std::atomic<bool> interrupted{false};

void OnChild(int) {
  const int saved = errno;
  const char byte = 'c';
  [[maybe_unused]] const ssize_t n = ::write(wake_write.load(), &byte, 1);
  errno = saved;
}

void OnInterrupt(int signal) {
  interrupted.store(true);
  OnChild(signal);
}

[[noreturn]] void RaiseErrno(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

class PosixProcesses;

class PosixTree final : public ProcessTree {
 public:
  PosixTree(const PosixProcesses& host, pid_t pid) : host_(host), pid_(pid) {}
  ~PosixTree() override { End(milliseconds{0}); }

  Waited Wait(milliseconds timeout) override;
  bool End(milliseconds grace) override;
  std::optional<int> ExitStatus() const override { return status_; }
  long Id() const override { return static_cast<long>(pid_); }

 private:
  // Reaps what of the group has ended and is this process's child.
  void Reap();
  bool GroupGone();
  bool WaitGone(milliseconds timeout);

  const PosixProcesses& host_;
  pid_t pid_;  // also the group's number
  std::optional<int> status_;
  bool gone_ = false;
};

class PosixProcesses final : public Processes {
 public:
  PosixProcesses() {
    int fds[2];
    if (::pipe(fds) != 0) RaiseErrno(errno, "pipe");
    for (const int fd : fds) {
      ::fcntl(fd, F_SETFD, FD_CLOEXEC);
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    wake_read_ = fds[0];
    wake_write_ = fds[1];
    int expected = -1;
    if (!wake_write.compare_exchange_strong(expected, wake_write_)) {
      ::close(fds[0]);
      ::close(fds[1]);
      throw std::logic_error("one Processes at a time");
    }
    interrupted.store(false);
#if defined(__linux__)
    // Orphaned grandchildren come back to this process, which reaps them:
    // an init that reaps nothing (in a container) would keep them as zombies
    // that still count as members of the group.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
#endif
    Install(SIGCHLD, OnChild, 0, saved_child_);
    for (std::size_t i = 0; i < std::size(kInterrupting); ++i) {
      Install(kInterrupting[i], OnInterrupt, 0, saved_interrupting_[i]);
    }
  }
  ~PosixProcesses() override {
    ::sigaction(SIGCHLD, &saved_child_, nullptr);
    for (std::size_t i = 0; i < std::size(kInterrupting); ++i) {
      ::sigaction(kInterrupting[i], &saved_interrupting_[i], nullptr);
    }
    wake_write.store(-1);
    ::close(wake_read_);
    ::close(wake_write_);
  }

  std::unique_ptr<ProcessTree> Start(const std::vector<std::string>& command,
                                     const std::filesystem::path& output) override;
  bool Interrupted() const override { return interrupted.load(); }
  Clock::time_point Now() const override { return Clock::now(); }
  std::chrono::system_clock::time_point TimeOfDay() const override {
    return std::chrono::system_clock::now();
  }

  // Sleeps until a signal came or `timeout` passed.
  void Sleep(milliseconds timeout) const {
    pollfd fd{wake_read_, POLLIN, 0};
    const int ms = static_cast<int>(std::clamp<milliseconds::rep>(timeout.count(), 0, 1 << 30));
    if (::poll(&fd, 1, ms) > 0) {
      char drain[64];
      while (::read(wake_read_, drain, sizeof drain) > 0) {
      }
    }
  }

 private:
  static void Install(int signal, void (*handler)(int), int flags, struct sigaction& saved) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags | SA_RESTART | (signal == SIGCHLD ? SA_NOCLDSTOP : 0);
    ::sigaction(signal, &action, &saved);
  }

  int wake_read_ = -1;
  int wake_write_ = -1;
  struct sigaction saved_child_ {};
  struct sigaction saved_interrupting_[std::size(kInterrupting)]{};
};

// Frees what posix_spawn was given, however Start() leaves.
struct SpawnSettings {
  SpawnSettings() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSettings() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
};

std::unique_ptr<ProcessTree> PosixProcesses::Start(const std::vector<std::string>& command,
                                                   const std::filesystem::path& output) {
  if (command.empty()) throw std::invalid_argument("no command");
  const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (out < 0) RaiseErrno(errno, output.string());
  SpawnSettings spawn;
  posix_spawn_file_actions_addopen(&spawn.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&spawn.actions, out, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&spawn.actions, out, STDERR_FILENO);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int signal : kDefaultInChild) sigaddset(&defaults, signal);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&spawn.attributes, &defaults);
  posix_spawnattr_setsigmask(&spawn.attributes, &none);
  posix_spawnattr_setpgroup(&spawn.attributes, 0);
  posix_spawnattr_setflags(&spawn.attributes,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  std::vector<char*> argv;
  for (const auto& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int failed = ::posix_spawnp(&pid, argv[0], &spawn.actions, &spawn.attributes, argv.data(), environ);
  ::close(out);
  if (failed != 0) RaiseErrno(failed, command.front());
  return std::make_unique<PosixTree>(*this, pid);
}

void PosixTree::Reap() {
  for (;;) {
    int status = 0;
    const pid_t ended = ::waitpid(-pid_, &status, WNOHANG);
    if (ended <= 0) break;
    if (ended == pid_) status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
}

// No process of the group is left: the command and every process of its
// group that was this process's child have been reaped, and a signal to
// the group finds no one.
bool PosixTree::GroupGone() {
  if (gone_) return true;
  Reap();
  gone_ = status_.has_value() && ::kill(-pid_, 0) != 0 && errno == ESRCH;
  return gone_;
}

bool PosixTree::WaitGone(milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!GroupGone()) {
    const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
    if (left <= milliseconds{0}) return false;
    host_.Sleep(std::min(left, kEndPoll));
  }
  return true;
}

ProcessTree::Waited PosixTree::Wait(milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    Reap();
    if (status_) return Waited::kEnded;
    if (host_.Interrupted()) return Waited::kInterrupted;
    const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
    if (left <= milliseconds{0}) return Waited::kTimedOut;
    host_.Sleep(left);
  }
}

bool PosixTree::End(milliseconds grace) {
  if (GroupGone()) return true;
  ::kill(-pid_, SIGTERM);
  ::kill(-pid_, SIGCONT);  // a stopped process acts on SIGTERM only once it runs
  if (WaitGone(grace)) return true;
  ::kill(-pid_, SIGKILL);
  return WaitGone(kKillWait);
}

void WriteAll(int fd, const std::string& bytes, const std::filesystem::path& file) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : EIO;
      ::close(fd);
      RaiseErrno(error, file.string());
    }
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

std::unique_ptr<Processes> MakeProcesses() { return std::make_unique<PosixProcesses>(); }

std::vector<std::string> ProgramArguments(int argc, char** argv) { return {argv, argv + argc}; }

void AppendToFile(const std::filesystem::path& file, const std::string& bytes) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) RaiseErrno(errno, file.string());
  WriteAll(fd, bytes, file);
  if (::close(fd) != 0 && errno != EINTR) RaiseErrno(errno, file.string());
}

}  // namespace mirvadex::platform
