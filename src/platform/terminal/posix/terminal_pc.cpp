#include "platform/terminal/posix/terminal_pc.h"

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
#include "platform/terminal/host_parts.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/paced_status_port.h"
#include "platform/terminal/posix/tty.h"
#include "platform/terminal/renderer.h"
#include "platform/terminal/sequences.h"

namespace mirvadex::platform {

namespace {

using terminal::KeyDecoder;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kTooSmallNotice = "Mirvadex needs a terminal of at least 80 x 25.";

std::string_view Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

bool EnvironmentSet(const char* name) { return !Environment(name).empty(); }

bool TooSmall(const std::optional<terminal::WindowSize>& size) {
  return size && (size->cols < kScreenCols || size->rows < kScreenRows);
}

// Asks the terminal to grow to at least 80 x 25 and waits briefly for the
// new size to arrive; terminals that do not resize ignore the request.
std::optional<terminal::WindowSize> AskToGrow(int out_fd, terminal::WindowSize size) {
  terminal::WriteAll(out_fd, terminal::seq::ResizeRequest(std::max(size.rows, kScreenRows),
                                                          std::max(size.cols, kScreenCols)));
  const auto deadline = Clock::now() + kResizeWait;
  auto now_size = terminal::QueryWindowSize(out_fd);
  while (TooSmall(now_size) && Clock::now() < deadline) {
    terminal::SleepFor(std::chrono::milliseconds(10));
    now_size = terminal::QueryWindowSize(out_fd);
  }
  return now_size;
}

// What any end of the run leaves behind: default colours and character set,
// the cursor shown in the terminal's own shape and colour where the
// program's cursor stood. The PC screen above the cursor is left as it is;
// from the cursor on, the terminal is erased in its own colours, so that the
// shell's next lines are not written over cells painted in the PC's black
// (a light theme would show them as black bars, the cursor black on black).
// (An unfinished frame's synchronized output and the input modes are ended
// by the guard.)
std::string RestoreBytes(const TerminalOptions& options, int row, int col) {
  using namespace terminal;
  std::string bytes(seq::kResetAttributes);
  if (options.glyphs == GlyphSet::kAscii) bytes += seq::kAsciiSet;
  if (options.cursor_colour) bytes += seq::kResetCursorColour;
  bytes.append(seq::kCsi).append(std::to_string(std::clamp(row, 1, kScreenRows)));
  bytes.append(";").append(std::to_string(std::clamp(col, 1, kScreenCols))).append("H");
  return bytes.append(seq::kEraseBelow).append(seq::kCursorDefaultShape).append(seq::kShowCursor);
}

}  // namespace

TerminalOptions TerminalOptions::FromEnvironment() {
  using namespace terminal;
  TerminalOptions options;
  options.pacing = !EnvironmentSet("MIRVADEX_NO_PACING");
  const std::string_view term = Environment("TERM");
  // The user's choice also tells that a TERM without colours has them.
  const std::optional<ColourDepth> chosen = ColourChoiceOf(Environment("MIRVADEX_COLORS")).depth;
  options.monochrome = EnvironmentSet("NO_COLOR") || (!chosen && !TermHasColours(term));
  options.colours =
      chosen.value_or(ColourDepthOf(term, Environment("COLORTERM"), Environment("XTERM_VERSION")));
  options.glyphs = LocaleIsUtf8(Environment("LC_ALL"), Environment("LC_CTYPE"), Environment("LANG"))
                       ? GlyphSet::kUtf8
                       : GlyphSet::kAscii;
  options.cursor_colour = !options.monochrome && TermTakesCursorColour(term);
  options.meta_modes = TermTakesMetaModes(term);
  options.esc_delay_ms = EscDelayOf(Environment("ESCDELAY"), options.esc_delay_ms);
  return options;
}

std::optional<std::string> TerminalProblem(int in_fd, int out_fd, std::string_view term) {
  if (::isatty(in_fd) == 0) return "standard input is not a terminal";
  if (::isatty(out_fd) == 0) return "standard output is not a terminal";
  if (!terminal::TermCanAddress(term)) {
    const std::string which = term.empty() ? "TERM is not set" : "TERM is " + std::string(term);
    return which +
           ", a terminal that cannot place the cursor; mirvadex needs a full-screen terminal "
           "such as xterm (TERM=xterm)";
  }
  if (const std::string_view choice = Environment("MIRVADEX_COLORS");
      !terminal::ColourChoiceOf(choice).valid) {
    return "MIRVADEX_COLORS is '" + std::string(choice) + "'; it takes 16, 256 or 24bit (or leave it unset)";
  }
  auto size = terminal::QueryWindowSize(out_fd);
  if (TooSmall(size) && terminal::TermTakesResizeRequest(term)) size = AskToGrow(out_fd, *size);
  if (TooSmall(size)) {
    return "the terminal is " + std::to_string(size->cols) + " x " + std::to_string(size->rows) +
           "; mirvadex needs at least 80 x 25. Make the window at least 25 rows tall: start xterm with "
           "-geometry 80x25 (or let it be resized: XTerm*allowWindowOps: true), and in tmux turn the "
           "status line off (tmux set status off)";
  }
  return std::nullopt;
}

struct TerminalPc::Impl {
  Impl(TerminalOptions opts, int in, int out);

  void Flush();
  void CheckSize(bool start = false);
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
  terminal::HostMachine<Impl> machine;
  terminal::Renderer renderer;
  KeyDecoder decoder;
  std::deque<Key> keys;
  Clock::time_point esc_deadline{};
  std::unique_ptr<terminal::SignalGuard> guard;
  std::string restore_bytes;
  bool too_small = false;
  bool restored = false;
};

TerminalPc::Impl::Impl(TerminalOptions opts, int in, int out)
    : options(opts),
      in_fd(in),
      out_fd(out),
      machine(*this, opts.monochrome, opts.pacing),
      renderer(terminal::RenderOptions{opts.monochrome, opts.colours, opts.glyphs, opts.cursor_colour}) {
  termios saved{};
  if (::tcgetattr(in_fd, &saved) != 0) throw std::system_error(errno, std::generic_category(), "tcgetattr");
  const termios raw = terminal::RawModeOf(saved);
  guard = std::make_unique<terminal::SignalGuard>(in_fd, out_fd, saved, raw);
  restore_bytes = RestoreBytes(options, machine.display.CursorRow(), machine.display.CursorCol());
  guard->SetRestoreBytes(restore_bytes);
  if (::tcsetattr(in_fd, TCSANOW, &raw) != 0)
    throw std::system_error(errno, std::generic_category(), "tcsetattr");
  guard->Armed();
  guard->PushInputModes(options.meta_modes);
  terminal::WriteAll(out_fd, terminal::seq::kHideCursor);
  CheckSize(true);
}

// At the start, what the user had on the screen is scrolled up into the
// scrollback, as other full-screen programs on the normal screen do; after a
// resize or a stop the whole terminal is erased, so nothing is left beside or
// below the 80 x 25 cells.
void TerminalPc::Impl::CheckSize(bool start) {
  using namespace terminal;
  const auto size = QueryWindowSize(out_fd);
  too_small = TooSmall(size);
  if (too_small) {
    renderer.Invalidate();
    std::string notice(seq::kResetAttributes);
    if (options.glyphs == GlyphSet::kAscii) notice += seq::kAsciiSet;
    notice.append(seq::kHideCursor).append(seq::kHome).append(seq::kEraseScreen).append(kTooSmallNotice);
    WriteAll(out_fd, notice);
    return;
  }
  if (start && size) {
    std::string push = seq::CursorTo(size->rows, 1);
    push.append(static_cast<std::size_t>(size->rows), '\n');
    WriteAll(out_fd, push);
  }
  renderer.Invalidate(!(start && size));
}

void TerminalPc::Impl::Flush() {
  if (restored) return;
  const bool resized = guard->TakeResized();
  const bool resumed = guard->TakeResumed();
  if (resumed) guard->PushInputModes(options.meta_modes);  // popped when the run was stopped
  if (resized || resumed) CheckSize();
  const int bells = machine.display.TakeBells();
  // The cursor the restore leaves is the one this frame places: taken before
  // the frame goes out, so that a signal that ends the run once the frame is
  // shown never erases the screen from the frame before's cursor.
  std::string bytes = RestoreBytes(options, machine.display.CursorRow(), machine.display.CursorCol());
  if (bytes != restore_bytes) {
    restore_bytes = std::move(bytes);
    guard->SetRestoreBytes(restore_bytes);
  }
  if (too_small) {
    terminal::WriteAll(out_fd, std::string(static_cast<std::size_t>(bells), '\a'));
  } else {
    const std::string frame = renderer.Render(
        machine.video,
        {machine.display.CursorRow(), machine.display.CursorCol(), machine.display.cursor_shape()}, bells);
    using terminal::seq::kSyncBegin;
    using terminal::seq::kSyncEnd;
    if (frame.starts_with(kSyncBegin) && frame.ends_with(kSyncEnd)) {
      guard->BeginFrame();
      terminal::WriteAll(out_fd, std::string_view(frame).substr(
                                     kSyncBegin.size(), frame.size() - kSyncBegin.size() - kSyncEnd.size()));
      guard->EndFrame();
    } else {
      terminal::WriteAll(out_fd, frame);
    }
  }
}

bool TerminalPc::Impl::Poll(int timeout_ms) {
  pollfd fds[2] = {{in_fd, POLLIN, 0}, {guard->wake_fd(), POLLIN, 0}};
  const int ready = ::poll(fds, 2, timeout_ms);
  if (ready < 0) {
    if (errno == EINTR) return true;
    throw std::system_error(errno, std::generic_category(), "poll");
  }
  if ((fds[1].revents & POLLIN) != 0) guard->DrainWake();
  if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) return true;
  char bytes[4096];
  const ssize_t n = ::read(in_fd, bytes, sizeof bytes);
  if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return true;
  if (n <= 0) return false;
  std::vector<Key> decoded;
  decoder.Feed(std::string_view(bytes, static_cast<std::size_t>(n)), decoded);
  Queue(decoded);
  if (decoder.waiting()) esc_deadline = Clock::now() + std::chrono::milliseconds(options.esc_delay_ms);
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
  for (int dropped = decoder.TakeDropped(); dropped > 0; --dropped) machine.display.Bell();
}

bool TerminalPc::Impl::KeyWaiting() {
  // Input that has gone can never bring a key; waiting on it would spin.
  if (!Poll(0)) throw ProgramEnd(1);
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
    int timeout_ms = -1;
    if (decoder.waiting()) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(esc_deadline - Clock::now());
      timeout_ms = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
    }
    if (!Poll(timeout_ms)) throw ProgramEnd(1);
  }
}

void TerminalPc::Impl::FlushBuffer() {
  keys.clear();
  decoder.Clear();
  ::tcflush(in_fd, TCIFLUSH);
}

void TerminalPc::Impl::Restore() {
  if (restored) return;
  Flush();
  restored = true;  // Flush left the restore bytes at the current position
  terminal::SignalGuard::RestoreNow();
  guard->Uninstall();
}

TerminalPc::TerminalPc(TerminalOptions options, int in_fd, int out_fd)
    : impl_(std::make_unique<Impl>(options, in_fd, out_fd)) {}

TerminalPc::~TerminalPc() { Restore(); }

Pc& TerminalPc::pc() { return impl_->machine.pc; }

void TerminalPc::Restore() { impl_->Restore(); }

std::string_view HostScreenHelp() {
  return " Needs a terminal of at least 80 x 25. Every setting (NO_COLOR,\n"
         "ESCDELAY, ...) and what each error number means: man mirvadex.\n"
         "Ctrl-C or Ctrl-Break (Ctrl-Alt-C; Pause in kitty) at a prompt ends the program.\n";
}

std::unique_ptr<HostPc> MakeHostPc(TerminalOptions options) {
  return std::make_unique<TerminalPc>(options, STDIN_FILENO, STDOUT_FILENO);
}

}  // namespace mirvadex::platform
