/*
 * Switches a terminal to raw mode and back again when the run ends, stops or crashes, through
 * signal handlers that share one global state. The caller builds the guard, sets the restore
 * bytes, enters raw mode and then calls Armed; from there fatal signals, stops and std::terminate
 * all go through RestoreNow, which acts once per arming. The resize and continue handlers set
 * flags and write a byte to a pipe, so that a main loop polling the pipe wakes and collects them.
 * Uninstall puts the earlier handlers back but does not itself restore the terminal.
 */
#include "platform/terminal/posix/tty.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/terminal/sequences.h"

namespace mirvadex::platform::terminal {

// Output that cannot be delivered is dropped without an error, so callers never learn of a lost
// terminal here.
void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd out{fd, POLLOUT, 0};
      // After a second without room, errno still holds the write's EAGAIN and the rest is given
      // up; a signal during the wait only leads to another try.
      if (::poll(&out, 1, 1000) <= 0 && errno != EINTR) return;
    } else {
      return;
    }
  }
}

std::optional<WindowSize> QueryWindowSize(int fd) {
  winsize size{};
  // A size of zero means the terminal does not know its size, so it is reported as unknown rather
  // than as too small.
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return std::nullopt;
  return WindowSize{size.ws_col, size.ws_row};
}

// Without ISIG and ICRNL, Ctrl-C and Enter arrive as the bytes 3 and 13. Without OPOST a line feed
// moves down but does not return to the first column.
termios RawModeOf(const termios& saved) {
  termios raw = saved;
  raw.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

namespace {

constexpr int kTerminating[] = {SIGTERM, SIGHUP, SIGQUIT, SIGINT};
constexpr int kCrashing[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kMaxSignal = 65;

// A fixed array, because a signal handler must not allocate or touch a std::string that may be
// half changed.
struct RestoreBuffer {
  char bytes[128];
  std::size_t size;
};

// Everything the handlers touch; plain data set up before they are installed.
struct State {
  int in_fd = -1;
  int out_fd = -1;
  int wake_read = -1;
  int wake_write = -1;
  termios saved{};
  termios raw{};
  RestoreBuffer buffers[2]{};
  std::atomic<int> active{0};
  std::atomic<bool> installed{false};
  // True means there is nothing to undo, so RestoreNow does nothing until Armed or Resume clears
  // it.
  std::atomic<bool> restored{true};
  std::atomic<bool> keys_pushed{false};
  std::atomic<bool> frame_open{false};
  bool meta_modes = false;  // set before keys_pushed, read after it
  volatile sig_atomic_t resized = 0;
  volatile sig_atomic_t resumed = 0;
  struct sigaction previous[kMaxSignal] {};
  bool handled[kMaxSignal]{};
  std::terminate_handler previous_terminate = nullptr;
};

State g_state;

// Only lock-free atomics may be used in a signal handler; one with a lock could deadlock against
// the code it interrupted.
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

void Wake() {
  if (g_state.wake_write < 0) return;
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(g_state.wake_write, &byte, 1);  // full pipe: already awake
}

bool IsFault(int sig) { return sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL; }

void OnFatal(int sig, siginfo_t* info, void*) {
  // The terminal is put back before the previous action, which may end the process. The signal is
  // blocked while its handler runs, so one raised here is delivered on return, to that previous
  // action.
  SignalGuard::RestoreNow();
  ::sigaction(sig, &g_state.previous[sig], nullptr);
  // A real fault strikes again when the handler returns, now in the hands of
  // the previous handler; anything sent must be sent again.
  if (!IsFault(sig) || info == nullptr || info->si_code <= 0) ::raise(sig);
}

void OnResize(int) {
  // The interrupted code may be about to read errno after a failed call, so the handler must leave
  // it unchanged.
  const int saved_errno = errno;
  g_state.resized = 1;
  Wake();
  errno = saved_errno;
}

// Raw mode again after a stop; the main line redraws when it wakes.
void Resume() {
  if (!g_state.installed.load()) return;
  ::tcsetattr(g_state.in_fd, TCSANOW, &g_state.raw);
  // The terminal is raw again, so a later exit or stop has to restore it once more.
  g_state.restored.store(false);
  g_state.resumed = 1;
  Wake();
}

void OnResume(int) {
  const int saved_errno = errno;
  Resume();
  errno = saved_errno;
}

void OnStop(int) {
  const int saved_errno = errno;
  SignalGuard::RestoreNow();
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  ::sigaction(SIGTSTP, &stop, nullptr);
  // SIGTSTP is blocked inside its own handler; without unblocking it, the raise below would stay
  // pending and not stop the process here.
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  // Stops here until SIGCONT; in an orphaned process group the kernel
  // discards the stop and the run simply goes on.
  ::raise(SIGTSTP);
  struct sigaction again {};
  again.sa_handler = OnStop;
  sigemptyset(&again.sa_mask);
  again.sa_flags = SA_RESTART;
  ::sigaction(SIGTSTP, &again, nullptr);
  // Needed when the stop was discarded and no SIGCONT follows. After a real stop OnResume does the
  // same work, and repeating it sets the same mode and flags.
  Resume();
  errno = saved_errno;
}

[[noreturn]] void OnTerminate() {
  // Restoring first lets whatever the previous handler prints appear on a normal terminal.
  SignalGuard::RestoreNow();
  if (g_state.previous_terminate != nullptr) g_state.previous_terminate();
  std::abort();
}

void Install(int sig, void (*handler)(int), void (*action)(int, siginfo_t*, void*), int flags) {
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  if (action != nullptr) {
    sa.sa_sigaction = action;
    sa.sa_flags |= SA_SIGINFO;
  } else {
    sa.sa_handler = handler;
  }
  // Marked only on success, so that Uninstall puts back just those actions that were really
  // replaced and saved.
  if (::sigaction(sig, &sa, &g_state.previous[sig]) == 0) g_state.handled[sig] = true;
}

bool Ignored(int sig) {
  struct sigaction current {};
  return ::sigaction(sig, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) &&
         current.sa_handler == SIG_IGN;
}

// Both ends non-blocking and closed on exec. pipe2 would do it in one call,
// but macOS lacks it, and nothing here execs meanwhile.
bool MakeWakePipe(int (&fds)[2]) {
  if (::pipe(fds) != 0) return false;
  for (const int fd : fds) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0 || ::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) {
      // close may overwrite errno, which the constructor reports.
      const int error = errno;
      ::close(fds[0]);
      ::close(fds[1]);
      errno = error;
      return false;
    }
  }
  return true;
}

}  // namespace

SignalGuard::SignalGuard(int in_fd, int out_fd, const termios& saved, const termios& raw) {
  // The handlers have one global state to work from, so there can be only one guard at a time.
  if (g_state.installed.load()) throw std::logic_error("the terminal is already in use");
  int pipe_fds[2];
  if (!MakeWakePipe(pipe_fds)) throw std::system_error(errno, std::generic_category(), "pipe");
  g_state.in_fd = in_fd;
  g_state.out_fd = out_fd;
  g_state.wake_read = pipe_fds[0];
  g_state.wake_write = pipe_fds[1];
  g_state.saved = saved;
  g_state.raw = raw;
  g_state.resized = 0;
  g_state.resumed = 0;
  g_state.restored.store(true);
  g_state.keys_pushed.store(false);
  g_state.frame_open.store(false);
  g_state.buffers[0].size = g_state.buffers[1].size = 0;
  std::memset(g_state.handled, 0, sizeof g_state.handled);
  // All fields are filled in before the first handler goes in, since a signal may arrive right
  // after that.
  g_state.installed.store(true);
  // A signal the shell told us to ignore (nohup, background jobs) stays ignored.
  for (const int sig : kTerminating) {
    if (!Ignored(sig)) Install(sig, nullptr, OnFatal, 0);
  }
  for (const int sig : kCrashing) Install(sig, nullptr, OnFatal, 0);
  Install(SIGWINCH, OnResize, nullptr, SA_RESTART);
  Install(SIGCONT, OnResume, nullptr, SA_RESTART);
  if (!Ignored(SIGTSTP)) Install(SIGTSTP, OnStop, nullptr, SA_RESTART);
  g_state.previous_terminate = std::set_terminate(OnTerminate);
}

SignalGuard::~SignalGuard() { Uninstall(); }

void SignalGuard::Armed() { g_state.restored.store(false); }

void SignalGuard::SetRestoreBytes(std::string_view bytes) {
  // Fills the buffer not in use and then switches to it, so a handler sees either the old bytes or
  // the new ones, never a mixture. With buffer 0 active, buffer 1 is written. Anything beyond 128
  // bytes is cut off.
  const int next = 1 - g_state.active.load();
  RestoreBuffer& buffer = g_state.buffers[next];
  buffer.size = std::min(bytes.size(), sizeof buffer.bytes);
  std::memcpy(buffer.bytes, bytes.data(), buffer.size);
  g_state.active.store(next);
}

namespace {

void WriteFromHandler(const char* bytes, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(g_state.out_fd, bytes + done, size - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (!(n < 0 && errno == EINTR)) {
      // A full or closed terminal ends the attempt, as a handler should not wait.
      break;
    }
  }
}

// Every signal held back for a scope: a flag and the bytes it stands for
// change together, before any handler can look at the flag.
class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &before_);
  }
  ~SignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t before_;
};

}  // namespace

void SignalGuard::RestoreNow() {
  // The exchange lets one caller through, so a signal during a normal restore does not write
  // everything twice.
  if (g_state.restored.exchange(true)) return;
  // An open synchronized frame is ended first, as the terminal may hold back what follows until
  // then.
  if (g_state.frame_open.exchange(false)) WriteFromHandler(seq::kSyncEnd.data(), seq::kSyncEnd.size());
  if (g_state.keys_pushed.exchange(false)) {
    WriteFromHandler(seq::kPopKittyKeys.data(), seq::kPopKittyKeys.size());
    if (g_state.meta_modes) WriteFromHandler(seq::kRestoreMetaModes.data(), seq::kRestoreMetaModes.size());
  }
  const RestoreBuffer& buffer = g_state.buffers[g_state.active.load()];
  WriteFromHandler(buffer.bytes, buffer.size);
  ::tcsetattr(g_state.in_fd, TCSANOW, &g_state.saved);
}

void SignalGuard::BeginFrame() {
  const SignalsBlocked blocked;
  WriteAll(g_state.out_fd, seq::kSyncBegin);
  g_state.frame_open.store(true);
}

void SignalGuard::EndFrame() {
  const SignalsBlocked blocked;
  // If a stop came in mid-frame, RestoreNow has already ended it and the flag is clear, so no
  // second end is sent.
  if (g_state.frame_open.exchange(false)) WriteAll(g_state.out_fd, seq::kSyncEnd);
}

void SignalGuard::PushInputModes(bool meta_modes) {
  // A restore that comes later pops exactly what was pushed.
  const SignalsBlocked blocked;
  // RestoreNow pops once, so a second push without a restore between would leave one level behind.
  if (g_state.keys_pushed.load()) return;
  std::string push(seq::kPushKittyKeys);
  if (meta_modes) push.append(seq::kSaveMetaModes).append(seq::kMetaSendsEscape);
  g_state.meta_modes = meta_modes;
  WriteAll(g_state.out_fd, push);
  g_state.keys_pushed.store(true);
}

void SignalGuard::Uninstall() {
  // Makes a repeated call harmless, such as the destructor's after an explicit Uninstall. The
  // handlers are taken out before the pipe is closed, so that Wake does not write to a closed
  // descriptor.
  if (!g_state.installed.exchange(false)) return;
  for (int sig = 1; sig < kMaxSignal; ++sig) {
    if (g_state.handled[sig]) ::sigaction(sig, &g_state.previous[sig], nullptr);
    g_state.handled[sig] = false;
  }
  std::set_terminate(g_state.previous_terminate);
  ::close(g_state.wake_read);
  ::close(g_state.wake_write);
  g_state.wake_read = g_state.wake_write = -1;
}

// Meant to be polled together with the input: a signal that comes just before the poll leaves its
// byte in the pipe, so the poll still returns at once.
int SignalGuard::wake_fd() const { return g_state.wake_read; }

void SignalGuard::DrainWake() {
  char bytes[64];
  while (::read(g_state.wake_read, bytes, sizeof bytes) > 0) {
  }
}

bool SignalGuard::TakeResized() {
  const bool resized = g_state.resized != 0;
  g_state.resized = 0;
  return resized;
}

bool SignalGuard::TakeResumed() {
  const bool resumed = g_state.resumed != 0;
  g_state.resumed = 0;
  return resumed;
}

}  // namespace mirvadex::platform::terminal
