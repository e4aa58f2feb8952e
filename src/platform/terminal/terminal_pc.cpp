/*
 * Gives a program a PC made of parts that act on a POSIX terminal put in raw mode. Display calls
 * and video memory only change state held here; Flush turns that state into bytes, and pauses and
 * blocking key reads call it first. Input runs the other way: Poll reads bytes, the decoder turns
 * them into keys, and a queue holds them until ReadKey takes one. Signals arrive as flags and a
 * wake descriptor on the guard, which Flush and Poll look at. Restore ends it all, after which
 * Flush does nothing.
 */
#include "platform/terminal/terminal_pc.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/run_time_error.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/paced_status_port.h"
#include "platform/terminal/renderer.h"
#include "platform/terminal/tty.h"

namespace mirvadex::platform {

namespace {

using terminal::KeyDecoder;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kTooSmallNotice = "Mirvadex needs a terminal of at least 80 x 25.";

// A variable set to the empty string counts as unset, while any other value counts as set, even
// "0".
bool EnvironmentSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// What any end of the run leaves behind: no synchronized output pending,
// default colours, the cursor shown in the terminal's own shape where the
// program's cursor stood. The screen itself is left as it is.
std::string RestoreBytes(int row, int col) {
  // SetCursorPosition takes any numbers, so they are brought into range here: row 0 becomes 1, row
  // 30 becomes 25. With two digits each for row and column the string is at most 31 bytes, well
  // within the guard's limit of 127.
  row = std::clamp(row, 1, kScreenRows);
  col = std::clamp(col, 1, kScreenCols);
  return "\x1b[?2026l\x1b[0m\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H\x1b[0 q\x1b[?25h";
}

}  // namespace

TerminalOptions TerminalOptions::FromEnvironment() {
  TerminalOptions options;
  options.pacing = !EnvironmentSet("MIRVADEX_NO_PACING");
  const char* term = std::getenv("TERM");
  // A missing TERM is passed on as an empty name, which means monochrome.
  options.monochrome = EnvironmentSet("NO_COLOR") || !TermHasColours(term != nullptr ? term : "");
  return options;
}

bool TermHasColours(std::string_view term) {
  if (term.empty() || term == "dumb") return false;
  // Suffixes are matched for monochrome variants such as "xterm-mono", but the names below must
  // match whole, so "vt100" is plain and a longer name starting with it is not.
  if (term.ends_with("-mono") || term.ends_with("-m")) return false;
  for (std::string_view plain : {"vt52", "vt100", "vt102", "vt220"}) {
    if (term == plain) return false;
  }
  return true;
}

std::optional<std::string> TerminalProblem(int in_fd, int out_fd) {
  if (::isatty(in_fd) == 0) return "standard input is not a terminal";
  if (::isatty(out_fd) == 0) return "standard output is not a terminal";
  // An unknown size is let through; only a reported one can be refused. 80 x 25 passes, 79 x 25
  // does not.
  if (const auto size = terminal::QueryWindowSize(out_fd)) {
    if (size->cols < kScreenCols || size->rows < kScreenRows) {
      return "the terminal is " + std::to_string(size->cols) + " x " + std::to_string(size->rows) +
             "; mirvadex needs at least 80 x 25";
    }
  }
  return std::nullopt;
}

struct TerminalPc::Impl {
  // Setters only record the cursor and count bells; nothing reaches the terminal before Flush. The
  // position is stored unchecked, and the code that writes it clamps it.
  class Screen final : public Display {
   public:
    explicit Screen(Impl& impl) : impl_(impl) {}
    void SetCursorPosition(int row, int col) override {
      row_ = row;
      col_ = col;
    }
    int CursorRow() const override { return row_; }
    int CursorCol() const override { return col_; }
    void SetCursorShape(CursorShape shape) override { shape_ = shape; }
    CursorShape cursor_shape() const override { return shape_; }
    void Bell() override { ++bells_; }
    void Flush() override { impl_.Flush(); }

    // Reading the count also zeroes it, so each bell sounds once.
    int TakeBells() { return std::exchange(bells_, 0); }
    terminal::CursorState cursor() const { return {row_, col_, shape_}; }

   private:
    Impl& impl_;
    int row_ = 1;
    int col_ = 1;
    CursorShape shape_ = CursorShape::kHidden;
    int bells_ = 0;
  };

  class Keys final : public Keyboard {
   public:
    explicit Keys(Impl& impl) : impl_(impl) {}
    bool KeyWaiting() override { return impl_.KeyWaiting(); }
    Key ReadKey() override { return impl_.ReadKey(); }
    void FlushBuffer() override { impl_.FlushBuffer(); }

   private:
    Impl& impl_;
  };

  class Sleeper final : public Timer {
   public:
    explicit Sleeper(Impl& impl) : impl_(impl) {}
    // The user watches the screen during a pause, so it is shown first.
    void Pause(std::chrono::milliseconds duration) override {
      impl_.Flush();
      terminal::SleepFor(duration);
    }

   private:
    Impl& impl_;
  };

  Impl(TerminalOptions opts, int in, int out);

  void Flush();
  void CheckSize();
  bool KeyWaiting();
  Key ReadKey();
  void FlushBuffer();
  void Restore();
  // Waits up to `timeout_ms` (-1: for ever) for input or a signal and decodes
  // what came; false when the terminal's input has gone.
  bool Poll(int timeout_ms);
  void ExpireIfDue();
  void Queue(const std::vector<Key>& decoded);

  TerminalOptions options;
  int in_fd;
  int out_fd;
  VideoMemory video;
  BiosDataArea bios;
  Screen display{*this};
  Keys keyboard{*this};
  Sleeper timer{*this};
  terminal::PacedStatusPort status;
  // Must stay below the members it is built from, as members are initialized in the order of their
  // declaration.
  Pc pc{video, bios, status, keyboard, display, timer};
  terminal::Renderer renderer;
  KeyDecoder decoder;
  std::deque<Key> keys;
  // Has a meaning only while decoder.waiting() is true.
  Clock::time_point esc_deadline{};
  std::unique_ptr<terminal::SignalGuard> guard;
  // The copy last given to the guard, so that Flush can tell when it has changed.
  std::string restore_bytes;
  bool too_small = false;
  bool restored = false;
};

TerminalPc::Impl::Impl(TerminalOptions opts, int in, int out)
    : options(opts),
      in_fd(in),
      out_fd(out),
      video(opts.monochrome),
      bios(opts.monochrome),
      status(display, opts.pacing),
      renderer(opts.monochrome) {
  termios saved{};
  if (::tcgetattr(in_fd, &saved) != 0) throw std::system_error(errno, std::generic_category(), "tcgetattr");
  const termios raw = terminal::RawModeOf(saved);
  // The guard has the saved modes and the restore bytes before raw mode goes on, so a restore
  // lacks nothing once Armed is called. Armed comes only after tcsetattr has succeeded.
  guard = std::make_unique<terminal::SignalGuard>(in_fd, out_fd, saved, raw);
  restore_bytes = RestoreBytes(display.CursorRow(), display.CursorCol());
  guard->SetRestoreBytes(restore_bytes);
  // TCSANOW changes the modes at once and, unlike TCSAFLUSH, does not throw away keys typed ahead.
  if (::tcsetattr(in_fd, TCSANOW, &raw) != 0)
    throw std::system_error(errno, std::generic_category(), "tcsetattr");
  guard->Armed();
  guard->PushKeyboardProtocol();
  terminal::WriteAll(out_fd, "\x1b[?25l");
  CheckSize();
}

void TerminalPc::Impl::CheckSize() {
  const auto size = terminal::QueryWindowSize(out_fd);
  const bool small = size && (size->cols < kScreenCols || size->rows < kScreenRows);
  // Done whether the size is small or not: a resize or a stop may have changed what is on the
  // screen. While the terminal stays too small nothing is rendered, so the first Render after it
  // grows draws every cell, over the notice too.
  renderer.Invalidate();
  if (small) {
    std::string notice = "\x1b[?2026l\x1b[0m\x1b[?25l\x1b[H\x1b[2J";
    notice += kTooSmallNotice;
    terminal::WriteAll(out_fd, notice);
  }
  too_small = small;
}

void TerminalPc::Impl::Flush() {
  if (restored) return;
  // Both flags are taken before either is tested; calling them inside the || below would leave the
  // second one set for a later Flush whenever the first is true.
  const bool resized = guard->TakeResized();
  const bool resumed = guard->TakeResumed();
  if (resumed) guard->PushKeyboardProtocol();  // popped when the run was stopped
  if (resized || resumed) CheckSize();
  const int bells = display.TakeBells();
  // Bells still sound while the notice stands, but the cells are held back.
  if (too_small) {
    terminal::WriteAll(out_fd, std::string(static_cast<std::size_t>(bells), '\a'));
  } else {
    terminal::WriteAll(out_fd, renderer.Render(video, display.cursor(), bells));
  }
  // Updated after the frame is written, so a restore puts the cursor where the screen now shows
  // it.
  std::string bytes = RestoreBytes(display.CursorRow(), display.CursorCol());
  if (bytes != restore_bytes) {
    restore_bytes = std::move(bytes);
    guard->SetRestoreBytes(restore_bytes);
  }
}

bool TerminalPc::Impl::Poll(int timeout_ms) {
  pollfd fds[2] = {{in_fd, POLLIN, 0}, {guard->wake_fd(), POLLIN, 0}};
  const int ready = ::poll(fds, 2, timeout_ms);
  if (ready < 0) {
    // Not an error: a signal handler ran, and the caller's next Flush picks up any flag it set.
    if (errno == EINTR) return true;
    throw std::system_error(errno, std::generic_category(), "poll");
  }
  // Left undrained, the wake descriptor would stay readable and each later poll would return at
  // once.
  if ((fds[1].revents & POLLIN) != 0) guard->DrainWake();
  // Hang-up and error also go on to read, whose result tells whether the input has really ended.
  if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) return true;
  char bytes[4096];
  const ssize_t n = ::read(in_fd, bytes, sizeof bytes);
  if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return true;
  if (n <= 0) return false;
  std::vector<Key> decoded;
  decoder.Feed(std::string_view(bytes, static_cast<std::size_t>(n)), decoded);
  Queue(decoded);
  // Each read that leaves the decoder waiting starts the time-out afresh, counted from the arrival
  // of the latest bytes.
  if (decoder.waiting()) esc_deadline = Clock::now() + std::chrono::milliseconds(KeyDecoder::kEscTimeoutMs);
  return true;
}

void TerminalPc::Impl::ExpireIfDue() {
  if (!decoder.waiting() || Clock::now() < esc_deadline) return;
  std::vector<Key> decoded;
  decoder.Expire(decoded);
  Queue(decoded);
}

// Decoded keys join the buffer; each character dropped on the way beeps.
void TerminalPc::Impl::Queue(const std::vector<Key>& decoded) {
  keys.insert(keys.end(), decoded.begin(), decoded.end());
  // Bell only counts here; the sound comes with the next Flush.
  for (int dropped = decoder.TakeDropped(); dropped > 0; --dropped) display.Bell();
}

bool TerminalPc::Impl::KeyWaiting() {
  // Input that has gone can never bring a key; waiting on it would spin.
  if (!Poll(0)) throw ProgramEnd(1);
  // Comes after Poll, so bytes that arrived while the program was busy reach the decoder before
  // its time-out is judged.
  ExpireIfDue();
  return !keys.empty();
}

Key TerminalPc::Impl::ReadKey() {
  for (;;) {
    Flush();  // also a redraw after a resize or resume, and the bell of a dropped character
    ExpireIfDue();
    if (!keys.empty()) {
      const Key key = keys.front();
      keys.pop_front();
      return key;
    }
    // With nothing pending in the decoder the wait has no limit; a signal ends it through the wake
    // descriptor, and the loop then redraws.
    int timeout_ms = -1;
    if (decoder.waiting()) {
      // Rounded up, since poll counts whole milliseconds: with 0.4 ms left it waits 1 ms, where
      // rounding down would give 0 and spin until the deadline. A deadline already past gives 0.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(esc_deadline - Clock::now());
      timeout_ms = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
    }
    if (!Poll(timeout_ms)) throw ProgramEnd(1);
  }
}

// Typed input can sit in three places, and all are emptied: decoded keys, a sequence half read by
// the decoder, and bytes the kernel still holds.
void TerminalPc::Impl::FlushBuffer() {
  keys.clear();
  decoder.Clear();
  ::tcflush(in_fd, TCIFLUSH);
}

void TerminalPc::Impl::Restore() {
  if (restored) return;
  // The last frame must go out before the flag is set, because Flush returns at once when it is.
  Flush();
  restored = true;  // Flush left the restore bytes at the current position
  terminal::SignalGuard::RestoreNow();
  // The handlers go only after the terminal is back to its saved modes, so a signal in between
  // still finds them in place.
  guard->Uninstall();
}

TerminalPc::TerminalPc(TerminalOptions options, int in_fd, int out_fd)
    : impl_(std::make_unique<Impl>(options, in_fd, out_fd)) {}

// Harmless after an explicit Restore, since the second call returns at once.
TerminalPc::~TerminalPc() { Restore(); }

Pc& TerminalPc::pc() { return impl_->pc; }

void TerminalPc::Restore() { impl_->Restore(); }

}  // namespace mirvadex::platform
