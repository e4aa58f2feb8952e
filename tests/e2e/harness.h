// Runs a program in a pseudo-terminal and reads its screen back through
// libvterm, as a user's terminal would show it. Every wait is on a condition
// with a timeout; a failed wait reports the screen as it stood.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/scratch.h"

struct VTerm;
struct VTermScreen;
struct VTermState;

namespace mirvadex::e2e {

// MIRVADEX_E2E_HOST=wine: the program is a Windows build run under wine,
// whose console, not the program, writes what the terminal receives.
bool UnderWine();

// PC colour numbers as an xterm shows them: the ANSI palette index.
// PC 0..7 black, blue, green, cyan, red, magenta, brown, light grey are
// ANSI 0, 4, 2, 6, 1, 5, 3, 7; PC 8..15 are the same plus 8.
int AnsiIndex(int pc_colour);

// Colour of a cell read back: an ANSI palette index 0..15 (a 256-colour
// entry or a direct colour as the ANSI index of the PC colour nearest to it
// or equal to it), kDefaultColour when the terminal's default is in force,
// kUnknownColour for a direct colour that matches neither palette.
inline constexpr int kDefaultColour = -1;
inline constexpr int kUnknownColour = -2;

struct ScreenCell {
  std::uint8_t ch = ' ';  // CP437 code; '?' when CP437 has no such character
  char32_t unicode = U' ';
  int fg = kDefaultColour;
  int bg = kDefaultColour;
  bool bold = false;
  bool underline = false;
  bool blink = false;
  bool reverse = false;
};

// Keys as an xterm sends them.
namespace keys {
inline constexpr std::string_view kEnter = "\r";
inline constexpr std::string_view kEsc = "\x1b";
inline constexpr std::string_view kBackspace = "\x7f";
inline constexpr std::string_view kCtrlC = "\x03";
inline constexpr std::string_view kLeft = "\x1b[D";
inline constexpr std::string_view kRight = "\x1b[C";
inline constexpr std::string_view kUp = "\x1b[A";
inline constexpr std::string_view kDown = "\x1b[B";
inline constexpr std::string_view kHome = "\x1b[H";
inline constexpr std::string_view kEnd = "\x1b[F";
inline constexpr std::string_view kInsert = "\x1b[2~";
inline constexpr std::string_view kDelete = "\x1b[3~";
inline constexpr std::string_view kCtrlLeft = "\x1b[1;5D";
inline constexpr std::string_view kCtrlRight = "\x1b[1;5C";
inline constexpr std::string_view kCtrlEnd = "\x1b[1;5F";
inline constexpr std::string_view kF1 = "\x1bOP";
}  // namespace keys

// A scratch host directory that a test lays out as a DOS drive.
using test_support::ScratchDrive;

struct LaunchOptions {
  std::string program;  // MIRVADEX_BINARY when empty
  std::vector<std::string> args;
  int rows = 25;
  int cols = 80;
  bool pacing = false;                           // MIRVADEX_NO_PACING=1 unless true
  bool no_color = false;                         // sets NO_COLOR=1
  bool stdin_pipe = false;                       // standard input a pipe instead of the terminal
  std::optional<std::filesystem::path> drive_c;  // MIRVADEX_DRIVE_C
  std::map<std::string, std::string> env;        // further variables
  std::optional<std::filesystem::path> cwd;
  // Acts on xterm's window-size request (CSI 8 ; rows ; cols t) as xterm
  // does: the terminal takes that size and the program gets SIGWINCH.
  bool honour_resize = false;
};

class Session {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kDefaultTimeout{10000};

  explicit Session(const LaunchOptions& options);
  ~Session();  // kills the child if it still runs
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  void Send(std::string_view bytes);
  void Type(std::string_view text) { Send(text); }
  void Enter() { Send(keys::kEnter); }
  void Signal(int signo);

  // Waits, reading output, until `done` holds or the timeout passes.
  ::testing::AssertionResult WaitUntil(const std::function<bool()>& done, std::string_view what,
                                       std::chrono::milliseconds timeout = kDefaultTimeout);
  // Row and column 1-based; the text in CP437.
  ::testing::AssertionResult WaitForText(int row, int col, std::string_view text,
                                         std::chrono::milliseconds timeout = kDefaultTimeout);
  ::testing::AssertionResult WaitForCursor(int row, int col,
                                           std::chrono::milliseconds timeout = kDefaultTimeout);
  ::testing::AssertionResult WaitForBells(int count, std::chrono::milliseconds timeout = kDefaultTimeout);
  // The exit status (128 + signal number for a signal), or -1 after a
  // timeout, which is also reported as a test failure.
  int WaitForExit(std::chrono::milliseconds timeout = kDefaultTimeout);
  // For a wait that first lets a pause go by and discards what was typed
  // during it: sends `key` again each time the program has not ended within
  // a short wait, and returns the exit status as WaitForExit does.
  int PressUntilExit(std::string_view key, std::chrono::milliseconds timeout = kDefaultTimeout);
  // Reads whatever output is there without waiting.
  void Drain();

  // The screen as last read; rows and columns 1-based.
  ScreenCell At(int row, int col) const;
  std::string Text(int row, int col, int len) const;
  std::string Row(int row) const { return Text(row, 1, cols_); }
  bool RowBlank(int row, int from_col = 1, int to_col = 0) const;
  int cursor_row() const;
  int cursor_col() const;
  bool cursor_visible() const { return cursor_visible_; }
  int cursor_shape() const { return cursor_shape_; }  // VTERM_PROP_CURSORSHAPE_*
  int bells() const { return bells_; }
  const std::string& received() const { return received_; }
  std::size_t received_bytes() const { return received_.size(); }
  const std::string& error_output() const { return stderr_; }
  bool exited() const { return exit_status_.has_value(); }
  int rows() const { return rows_; }
  int cols() const { return cols_; }
  // The lines scrolled off the top of the screen, oldest first, in CP437
  // with trailing blanks removed.
  const std::vector<std::string>& scrollback() const { return scrollback_; }
  std::optional<int> exit_status() const { return exit_status_; }

  // Whether the terminal's line modes (canonical input, echo, signals, output
  // processing) are back as they were before the program started; asked
  // after the program has ended.
  ::testing::AssertionResult ModesAsFound() const;

  // The screen, the cursor and the process state, for failure messages.
  std::string Dump() const;

  // libvterm callbacks.
  void OnTermProp(int prop, bool boolean, int number);
  void OnBell() { ++bells_; }
  void OnOutput(const char* bytes, std::size_t len) { answers_.append(bytes, len); }
  void OnScrolledOff(std::string line) { scrollback_.push_back(std::move(line)); }

 private:
  // One round of waiting for output, at most until `deadline`.
  void PumpOnce(Clock::time_point deadline);
  void Feed(const char* bytes, std::size_t len);
  void WriteAll(std::string_view bytes);
  void Reap(bool block);
  void AnswerResizeRequests();
  void Resize(int rows, int cols);

  int rows_;
  int cols_;
  pid_t pid_ = -1;
  int master_ = -1;
  int stderr_fd_ = -1;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  VTermState* state_ = nullptr;
  bool cursor_visible_ = true;
  int cursor_shape_ = 1;
  int bells_ = 0;
  std::string received_;
  std::string stderr_;
  std::string answers_;
  std::string utf8_pending_;
  bool honour_resize_ = false;
  std::size_t resize_scanned_ = 0;
  std::vector<std::string> scrollback_;
  std::optional<int> exit_status_;
  struct termios start_modes_ = {};
  std::optional<struct termios> end_modes_;
  bool wait_for_raw_ = false;  // before the first key is sent
  bool wine_colours_ = false;  // the program's cells come from wine's console
};

// The CP437 text as UTF-8, for messages.
std::string Printable(std::string_view cp437);

}  // namespace mirvadex::e2e
