#include "harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "platform/cp437.h"
#include "support/pty.h"
#include "support/scratch.h"

#ifndef MIRVADEX_BINARY
#define MIRVADEX_BINARY ""
#endif

namespace mirvadex::e2e {
namespace fs = std::filesystem;

namespace {

constexpr std::array<int, 8> kPcToAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

// The colours a VGA shows for PC colours 0..15, for programs that send them
// as direct colours.
constexpr std::array<std::array<std::uint8_t, 3>, 16> kVgaRgb = {{{0, 0, 0},
                                                                  {0, 0, 170},
                                                                  {0, 170, 0},
                                                                  {0, 170, 170},
                                                                  {170, 0, 0},
                                                                  {170, 0, 170},
                                                                  {170, 85, 0},
                                                                  {170, 170, 170},
                                                                  {85, 85, 85},
                                                                  {85, 85, 255},
                                                                  {85, 255, 85},
                                                                  {85, 255, 255},
                                                                  {255, 85, 85},
                                                                  {255, 85, 255},
                                                                  {255, 255, 85},
                                                                  {255, 255, 255}}};

[[noreturn]] void Fail(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// The PC colour nearest to a 256-colour palette entry, for programs that send
// the PC's colours as the entries nearest to them.
int NearestPc(const VTermColor& rgb) {
  int best = 0;
  int best_distance = 1 << 30;
  for (int pc = 0; pc < 16; ++pc) {
    const auto& vga = kVgaRgb[static_cast<std::size_t>(pc)];
    const int dr = vga[0] - rgb.rgb.red;
    const int dg = vga[1] - rgb.rgb.green;
    const int db = vga[2] - rgb.rgb.blue;
    if (dr * dr + dg * dg + db * db < best_distance) {
      best = pc;
      best_distance = dr * dr + dg * dg + db * db;
    }
  }
  return best;
}

int CellColour(const VTermState* state, const VTermColor& colour, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
    return kDefaultColour;
  }
  if (VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx < 16) return colour.indexed.idx;
  if (VTERM_COLOR_IS_INDEXED(&colour)) {
    VTermColor rgb = colour;
    vterm_state_convert_color_to_rgb(state, &rgb);
    return AnsiIndex(NearestPc(rgb));
  }
  for (int i = 0; i < 16; ++i) {
    VTermColor entry;
    vterm_state_get_palette_color(state, i, &entry);
    vterm_state_convert_color_to_rgb(state, &entry);
    if (entry.rgb.red == colour.rgb.red && entry.rgb.green == colour.rgb.green &&
        entry.rgb.blue == colour.rgb.blue) {
      return i;
    }
  }
  for (int pc = 0; pc < 16; ++pc) {
    const auto& rgb = kVgaRgb[static_cast<std::size_t>(pc)];
    if (rgb[0] == colour.rgb.red && rgb[1] == colour.rgb.green && rgb[2] == colour.rgb.blue) {
      return AnsiIndex(pc);
    }
  }
  return kUnknownColour;
}

int OnScreenTermProp(VTermProp prop, VTermValue* val, void* user) {
  auto* session = static_cast<Session*>(user);
  if (prop == VTERM_PROP_CURSORVISIBLE || prop == VTERM_PROP_CURSORSHAPE) {
    session->OnTermProp(prop, val->boolean != 0, val->number);
  }
  return 1;
}

int OnScreenBell(void* user) {
  static_cast<Session*>(user)->OnBell();
  return 1;
}

int OnScreenPushLine(int cols, const VTermScreenCell* cells, void* user) {
  std::string line;
  for (int i = 0; i < cols; ++i) {
    const char32_t ch = cells[i].chars[0] == 0 ? U' ' : static_cast<char32_t>(cells[i].chars[0]);
    line += static_cast<char>(platform::UnicodeToCp437(ch).value_or('?'));
  }
  line.erase(line.find_last_not_of(' ') + 1);
  static_cast<Session*>(user)->OnScrolledOff(std::move(line));
  return 1;
}

void OnTerminalOutput(const char* bytes, std::size_t len, void* user) {
  static_cast<Session*>(user)->OnOutput(bytes, len);
}

const VTermScreenCallbacks kScreenCallbacks = {
    .damage = nullptr,
    .moverect = nullptr,
    .movecursor = nullptr,
    .settermprop = OnScreenTermProp,
    .bell = OnScreenBell,
    .resize = nullptr,
    .sb_pushline = OnScreenPushLine,
    .sb_popline = nullptr,
};

void SetNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

std::string Escaped(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == 0x1b) {
      out += "\\e";
    } else if (c < 32 || c == 127) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

bool UnderWine() {
  static const bool wine = [] {
    const char* host = std::getenv("MIRVADEX_E2E_HOST");
    return host != nullptr && std::string_view(host) == "wine";
  }();
  return wine;
}

int AnsiIndex(int pc_colour) {
  const int base = kPcToAnsi[static_cast<std::size_t>(pc_colour & 7)];
  return pc_colour >= 8 ? base + 8 : base;
}

std::string Printable(std::string_view cp437) {
  std::string out;
  for (unsigned char c : cp437) out += platform::Utf8(platform::Cp437ToUnicode(c));
  return out;
}

// ---------------------------------------------------------------------------
// Session

Session::Session(const LaunchOptions& options)
    : rows_(options.rows), cols_(options.cols), honour_resize_(options.honour_resize) {
  // MIRVADEX_E2E_BINARY runs another build of the program (a Windows
  // mirvadex.exe, say) in place of this build's.
  const char* binary = std::getenv("MIRVADEX_E2E_BINARY");
  std::string program = options.program;
  if (program.empty()) program = binary != nullptr && *binary != '\0' ? binary : MIRVADEX_BINARY;

  std::vector<std::string> argv_text;
  // MIRVADEX_E2E_WRAPPER (an absolute path and its arguments, split at
  // blanks) runs the program under another, such as valgrind or wine.
  if (const char* wrapper = std::getenv("MIRVADEX_E2E_WRAPPER");
      wrapper != nullptr && options.program.empty()) {
    std::istringstream words(wrapper);
    for (std::string word; words >> word;) argv_text.push_back(word);
    // wine takes keys typed only once its console has the terminal in raw
    // mode; until then the terminal would echo and edit them as a line.
    wait_for_raw_ = std::getenv("MIRVADEX_E2E_WAIT_RAW") != nullptr;
    wine_colours_ = UnderWine();
  }
  argv_text.push_back(program);
  argv_text.insert(argv_text.end(), options.args.begin(), options.args.end());
  std::map<std::string, std::string> env = {
      {"PATH", "/usr/local/bin:/usr/bin:/bin"}, {"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}};
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "WINEPREFIX", "WINEDEBUG"}) {
    if (const char* value = std::getenv(name)) env[name] = value;
  }
  if (!options.pacing) env["MIRVADEX_NO_PACING"] = "1";
  if (options.no_color) env["NO_COLOR"] = "1";
  if (options.drive_c) env["MIRVADEX_DRIVE_C"] = options.drive_c->string();
  for (const auto& [name, value] : options.env) env[name] = value;
  test_support::PseudoTerminal::Child child;
  child.argv = std::move(argv_text);
  for (const auto& [name, value] : env) child.env.push_back(name + "=" + value);
  if (options.cwd) child.cwd = options.cwd->string();

  int err_pipe[2];
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) Fail("pipe2");
  int in_pipe[2] = {-1, -1};
  if (options.stdin_pipe && ::pipe2(in_pipe, O_CLOEXEC) != 0) Fail("pipe2");

  child.stderr_fd = err_pipe[1];
  if (options.stdin_pipe) child.stdin_fd = in_pipe[0];

  test_support::PseudoTerminal pty(rows_, cols_);
  // The modes are read before the program runs, so they are the ones it
  // found and must leave behind.
  ::tcgetattr(pty.slave(), &start_modes_);
  pid_ = pty.Spawn(child);
  master_ = pty.ReleaseMaster();
  ::close(err_pipe[1]);
  stderr_fd_ = err_pipe[0];
  if (options.stdin_pipe) {
    ::close(in_pipe[0]);
    ::close(in_pipe[1]);  // the program sees the end of its input at once
  }
  SetNonBlocking(stderr_fd_);

  vt_ = vterm_new(rows_, cols_);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, OnTerminalOutput, this);
  state_ = vterm_obtain_state(vt_);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_set_callbacks(screen_, &kScreenCallbacks, this);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
}

Session::~Session() {
  if (pid_ > 0 && !exit_status_) {
    ::kill(pid_, SIGKILL);
    Reap(true);
  }
  if (master_ >= 0) ::close(master_);
  if (stderr_fd_ >= 0) ::close(stderr_fd_);
  if (vt_ != nullptr) vterm_free(vt_);
}

void Session::OnTermProp(int prop, bool boolean, int number) {
  if (prop == VTERM_PROP_CURSORVISIBLE) cursor_visible_ = boolean;
  if (prop == VTERM_PROP_CURSORSHAPE) cursor_shape_ = number;
}

namespace {

// The length of an incomplete UTF-8 sequence at the end of `bytes`, or 0.
std::size_t IncompleteUtf8Tail(std::string_view bytes) {
  for (std::size_t back = 1; back <= std::min<std::size_t>(3, bytes.size()); ++back) {
    const auto b = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((b & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t need = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
    return need > back ? back : 0;
  }
  return 0;
}

}  // namespace

void Session::Feed(const char* bytes, std::size_t len) {
  received_.append(bytes, len);
  // libvterm loses a character whose UTF-8 bytes arrive in two writes, so a
  // sequence cut off by the read waits for the rest.
  utf8_pending_.append(bytes, len);
  const std::size_t hold = IncompleteUtf8Tail(utf8_pending_);
  vterm_input_write(vt_, utf8_pending_.data(), utf8_pending_.size() - hold);
  utf8_pending_.erase(0, utf8_pending_.size() - hold);
  vterm_screen_flush_damage(screen_);
  if (honour_resize_) AnswerResizeRequests();
}

void Session::AnswerResizeRequests() {
  static constexpr std::string_view kRequest = "\x1b[8;";
  for (;;) {
    const std::size_t at = received_.find(kRequest, resize_scanned_);
    if (at == std::string::npos) {
      resize_scanned_ = received_.size() > kRequest.size() ? received_.size() - kRequest.size() : 0;
      return;
    }
    const std::size_t end = received_.find('t', at);
    if (end == std::string::npos) return;  // the rest is still to come
    resize_scanned_ = end + 1;
    int rows = 0;
    int cols = 0;
    if (std::sscanf(received_.c_str() + at + kRequest.size(), "%d;%dt", &rows, &cols) == 2)
      Resize(rows, cols);
  }
}

// As a terminal emulator does: the new size for the kernel, which sends
// SIGWINCH, and for the screen.
void Session::Resize(int rows, int cols) {
  struct winsize size = {};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  if (master_ >= 0) ::ioctl(master_, TIOCSWINSZ, &size);
  vterm_set_size(vt_, rows, cols);
  rows_ = rows;
  cols_ = cols;
}

void Session::WriteAll(std::string_view bytes) {
  while (!bytes.empty() && master_ >= 0) {
    const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return;  // the program has gone
    // The program is not reading: keep taking its output so that it can.
    struct pollfd fd = {master_, POLLOUT | POLLIN, 0};
    if (::poll(&fd, 1, 100) > 0 && (fd.revents & POLLIN)) {
      char buf[4096];
      const ssize_t got = ::read(master_, buf, sizeof buf);
      if (got > 0) Feed(buf, static_cast<std::size_t>(got));
    }
    Reap(false);
    if (exit_status_) return;
  }
}

void Session::Send(std::string_view bytes) {
  Drain();
  if (wait_for_raw_) {
    EXPECT_TRUE(WaitUntil(
        [this] {
          struct termios modes;
          return master_ < 0 || (::tcgetattr(master_, &modes) == 0 && (modes.c_lflag & ICANON) == 0);
        },
        "the terminal in raw mode"));
    wait_for_raw_ = false;
  }
  WriteAll(bytes);
}

void Session::Signal(int signo) {
  if (pid_ > 0 && !exit_status_) ::kill(pid_, signo);
}

void Session::Reap(bool block) {
  if (pid_ <= 0 || exit_status_) return;
  int status = 0;
  const pid_t got = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
  if (got != pid_) return;
  if (WIFEXITED(status)) exit_status_ = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) exit_status_ = 128 + WTERMSIG(status);
}

void Session::PumpOnce(Clock::time_point deadline) {
  std::array<struct pollfd, 2> fds{};
  nfds_t count = 0;
  if (master_ >= 0) fds[count++] = {master_, POLLIN, 0};
  if (stderr_fd_ >= 0) fds[count++] = {stderr_fd_, POLLIN, 0};
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  // The exit of the program shows as a hang-up on the terminal; the cap only
  // bounds how late a status without one is noticed.
  const int wait_ms = static_cast<int>(std::clamp<long long>(left.count(), 0, 100));
  if (count > 0) {
    ::poll(fds.data(), count, wait_ms);
  } else if (!exit_status_) {
    Reap(true);
  }
  char buf[8192];
  for (nfds_t i = 0; i < count; ++i) {
    if (fds[i].revents == 0) continue;
    const bool is_master = fds[i].fd == master_;
    for (;;) {
      const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        if (is_master) {
          Feed(buf, static_cast<std::size_t>(n));
        } else {
          stderr_.append(buf, static_cast<std::size_t>(n));
        }
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) break;
      // End of file, or EIO once the terminal's last user has closed it. The
      // modes the program left stay readable until the master is closed.
      if (is_master) {
        struct termios modes;
        if (::tcgetattr(master_, &modes) == 0) end_modes_ = modes;
      }
      ::close(fds[i].fd);
      (is_master ? master_ : stderr_fd_) = -1;
      break;
    }
  }
  if (!answers_.empty()) {
    std::string answers;
    answers.swap(answers_);
    WriteAll(answers);
  }
  Reap(false);
}

void Session::Drain() { PumpOnce(Clock::now()); }

::testing::AssertionResult Session::WaitUntil(const std::function<bool()>& done, std::string_view what,
                                              std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    if (done()) return ::testing::AssertionSuccess();
    const bool finished = exit_status_ && master_ < 0 && stderr_fd_ < 0;
    if (finished || Clock::now() >= deadline) {
      return ::testing::AssertionFailure()
             << (finished ? "the program ended before " : "timed out waiting for ") << what << "\n"
             << Dump();
    }
    PumpOnce(deadline);
  }
}

::testing::AssertionResult Session::WaitForText(int row, int col, std::string_view text,
                                                std::chrono::milliseconds timeout) {
  std::ostringstream what;
  what << "\"" << Printable(text) << "\" at row " << row << ", column " << col;
  return WaitUntil([&] { return Text(row, col, static_cast<int>(text.size())) == text; }, what.str(),
                   timeout);
}

::testing::AssertionResult Session::WaitForCursor(int row, int col, std::chrono::milliseconds timeout) {
  std::ostringstream what;
  what << "the cursor at row " << row << ", column " << col;
  return WaitUntil([&] { return cursor_row() == row && cursor_col() == col; }, what.str(), timeout);
}

::testing::AssertionResult Session::WaitForBells(int count, std::chrono::milliseconds timeout) {
  std::ostringstream what;
  what << count << " bell(s)";
  return WaitUntil([&] { return bells_ >= count; }, what.str(), timeout);
}

int Session::WaitForExit(std::chrono::milliseconds timeout) {
  auto result =
      WaitUntil([&] { return exit_status_ && master_ < 0 && stderr_fd_ < 0; }, "the program to end", timeout);
  if (!result) {
    ADD_FAILURE() << result.message();
    return -1;
  }
  return *exit_status_;
}

::testing::AssertionResult Session::ModesAsFound() const {
  if (!end_modes_) return ::testing::AssertionFailure() << "the terminal has not been closed yet";
  const auto differs = [](tcflag_t a, tcflag_t b, tcflag_t mask) { return (a & mask) != (b & mask); };
  const struct termios& was = start_modes_;
  const struct termios& now = *end_modes_;
  if (differs(was.c_lflag, now.c_lflag, ICANON | ECHO | ISIG | IEXTEN) ||
      differs(was.c_iflag, now.c_iflag, ICRNL | IXON) || differs(was.c_oflag, now.c_oflag, OPOST)) {
    return ::testing::AssertionFailure() << "terminal modes not restored: lflag " << std::hex << was.c_lflag
                                         << " -> " << now.c_lflag << ", iflag " << was.c_iflag << " -> "
                                         << now.c_iflag << ", oflag " << was.c_oflag << " -> " << now.c_oflag;
  }
  return ::testing::AssertionSuccess();
}

int Session::PressUntilExit(std::string_view key, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  const auto ended = [&] { return exit_status_ && master_ < 0 && stderr_fd_ < 0; };
  while (!ended() && Clock::now() < deadline) {
    Send(key);
    (void)WaitUntil(ended, "the program to end", std::chrono::milliseconds(250));
  }
  return WaitForExit(std::chrono::milliseconds(0));
}

ScreenCell Session::At(int row, int col) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
  ScreenCell out;
  out.unicode = cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
  out.ch = platform::UnicodeToCp437(out.unicode).value_or('?');
  out.fg = CellColour(state_, cell.fg, true);
  out.bg = CellColour(state_, cell.bg, false);
  if (wine_colours_) {
    // wine's console writes its default attribute, light grey on black, as
    // the terminal's default colours.
    if (out.fg == kDefaultColour) out.fg = AnsiIndex(7);
    if (out.bg == kDefaultColour) out.bg = AnsiIndex(0);
  }
  out.bold = cell.attrs.bold != 0;
  out.underline = cell.attrs.underline != 0;
  out.blink = cell.attrs.blink != 0;
  out.reverse = cell.attrs.reverse != 0;
  return out;
}

std::string Session::Text(int row, int col, int len) const {
  std::string out;
  for (int c = col; c < col + len && c <= cols_; ++c) out += static_cast<char>(At(row, c).ch);
  return out;
}

bool Session::RowBlank(int row, int from_col, int to_col) const {
  if (to_col == 0) to_col = cols_;
  for (int c = from_col; c <= to_col; ++c) {
    if (At(row, c).ch != ' ') return false;
  }
  return true;
}

int Session::cursor_row() const {
  VTermPos pos;
  vterm_state_get_cursorpos(state_, &pos);
  return pos.row + 1;
}

int Session::cursor_col() const {
  VTermPos pos;
  vterm_state_get_cursorpos(state_, &pos);
  return pos.col + 1;
}

std::string Session::Dump() const {
  std::ostringstream out;
  out << "    +";
  for (int c = 1; c <= cols_; ++c) out << (c % 10 == 0 ? static_cast<char>('0' + (c / 10) % 10) : '-');
  out << "+\n";
  for (int r = 1; r <= rows_; ++r) {
    char label[16];
    std::snprintf(label, sizeof label, "%3d |", r);
    out << label;
    for (int c = 1; c <= cols_; ++c) out << platform::Utf8(At(r, c).unicode);
    out << "|\n";
  }
  out << "cursor row " << cursor_row() << ", column " << cursor_col()
      << (cursor_visible_ ? ", shown" : ", hidden") << ", shape " << cursor_shape_ << "; bells " << bells_
      << "; bytes received " << received_.size() << "\n";
  if (exit_status_) {
    out << "exit status " << *exit_status_ << "\n";
  } else {
    out << "still running\n";
  }
  const std::size_t tail = std::min<std::size_t>(received_.size(), 300);
  out << "last output: " << Escaped(std::string_view(received_).substr(received_.size() - tail)) << "\n";
  if (!stderr_.empty()) out << "stderr:\n" << stderr_ << "\n";
  return out.str();
}

}  // namespace mirvadex::e2e
