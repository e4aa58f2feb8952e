// The PC as a Windows console provides it: video memory shown through an 80 x
// 25 console screen buffer of the program's own (so the user's screen comes
// back at the end) in the PC's own colours, the PC cursor shapes by the
// console cursor's size, keys from the console's key records, Ctrl-Break from
// the console's control handler.
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// After windows.h: its DeleteFile macro would rename a member of that name.
#undef DeleteFile

#include <io.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <deque>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/run_time_error.h"
#include "platform/terminal/console_cells.h"
#include "platform/terminal/console_keys.h"
#include "platform/terminal/host_parts.h"
#include "platform/terminal/paced_status_port.h"
#include "platform/terminal/windows/console_pc.h"

namespace mirvadex::platform {

namespace {

using terminal::ConsoleKeyRecord;

constexpr std::wstring_view kTooSmallNotice = L"Mirvadex needs a terminal of at least 80 x 25.";
// The console's cursor size, in percent of the cell: the PC's underline is
// the cell's bottom two of eight lines, its insert cursor the lower half.
constexpr DWORD kUnderlinePercent = 25;
constexpr DWORD kBlockPercent = 50;
// How long a closing console waits for the main line to end the run.
constexpr DWORD kCloseGraceMs = 4000;

bool EnvironmentSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

[[noreturn]] void RaiseLastError(const char* what) {
  throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(), what);
}

// What the console's control handler, which runs on a thread of its own,
// hands to the main line.
struct ControlEvents {
  HANDLE wake = nullptr;  // set whenever one of the counts below moves
  std::atomic<int> breaks{0};
  std::atomic<int> ctrl_c{0};
  std::atomic<bool> closing{false};
};

ControlEvents g_control;

// The program's text output (--help, --check, the messages) is UTF-8, as on
// POSIX; a console shows it so only in the UTF-8 code page, which it is given
// for the run and then given back.
class Utf8ConsoleOutput {
 public:
  Utf8ConsoleOutput() : found_(::GetConsoleOutputCP()) {
    if (found_ != 0 && found_ != CP_UTF8) ::SetConsoleOutputCP(CP_UTF8);
  }
  ~Utf8ConsoleOutput() {
    if (found_ != 0 && found_ != CP_UTF8) ::SetConsoleOutputCP(found_);
  }
  Utf8ConsoleOutput(const Utf8ConsoleOutput&) = delete;
  Utf8ConsoleOutput& operator=(const Utf8ConsoleOutput&) = delete;

 private:
  UINT found_;  // 0 without a console
};

const Utf8ConsoleOutput g_utf8_output;

BOOL WINAPI OnControl(DWORD type) {
  switch (type) {
    case CTRL_BREAK_EVENT:
      ++g_control.breaks;
      break;
    case CTRL_C_EVENT:  // only sent by another program: typed, Ctrl-C is a key record
      ++g_control.ctrl_c;
      break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // The process is ended when this returns: give the main line the time
      // to end the run itself, with its files closed and the console put back.
      g_control.closing = true;
      ::SetEvent(g_control.wake);
      ::Sleep(kCloseGraceMs);
      return TRUE;
    default:
      return FALSE;
  }
  ::SetEvent(g_control.wake);
  return TRUE;
}

struct WindowSize {
  int cols;
  int rows;
};

WindowSize VisibleSize(HANDLE screen) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (::GetConsoleScreenBufferInfo(screen, &info) == 0) return {kScreenCols, kScreenRows};
  return {info.srWindow.Right - info.srWindow.Left + 1, info.srWindow.Bottom - info.srWindow.Top + 1};
}

// Makes the buffer 80 x 25 and shows it from its top-left cell. A console
// whose window cannot shrink (a terminal's pseudo console) keeps a larger
// buffer, of which the top-left 80 x 25 cells are used.
void FitScreen(HANDLE screen) {
  const SMALL_RECT window{0, 0, kScreenCols - 1, kScreenRows - 1};
  const COORD size{kScreenCols, kScreenRows};
  if (::SetConsoleScreenBufferSize(screen, size) == 0) {
    ::SetConsoleWindowInfo(screen, TRUE, &window);
    ::SetConsoleScreenBufferSize(screen, size);
  }
  ::SetConsoleWindowInfo(screen, TRUE, &window);
}

// Setting a buffer's colour table sets the whole buffer information, whose
// window the classic console takes one row and column smaller than it gives
// it out: the window is put back as it was.
class WindowsColourTables final : public terminal::ConsoleColourTables {
 public:
  std::optional<terminal::ConsoleColourTable> Get(void* buffer) override {
    CONSOLE_SCREEN_BUFFER_INFOEX info{};
    info.cbSize = sizeof info;
    if (::GetConsoleScreenBufferInfoEx(buffer, &info) == 0) return std::nullopt;
    terminal::ConsoleColourTable table{};
    std::copy(std::begin(info.ColorTable), std::end(info.ColorTable), table.begin());
    return table;
  }
  void Set(void* buffer, const terminal::ConsoleColourTable& table) override {
    CONSOLE_SCREEN_BUFFER_INFOEX info{};
    info.cbSize = sizeof info;
    if (::GetConsoleScreenBufferInfoEx(buffer, &info) == 0) return;
    std::copy(table.begin(), table.end(), std::begin(info.ColorTable));
    const SMALL_RECT window = info.srWindow;
    if (::SetConsoleScreenBufferInfoEx(buffer, &info) == 0) return;
    ::SetConsoleWindowInfo(buffer, TRUE, &window);
  }
};

}  // namespace

TerminalOptions TerminalOptions::FromEnvironment() {
  TerminalOptions options;
  options.pacing = !EnvironmentSet("MIRVADEX_NO_PACING");
  options.monochrome = EnvironmentSet("NO_COLOR");
  return options;
}

// TERM means nothing to the console, which places cells by its own calls.
std::optional<std::string> TerminalProblem(int in_fd, int out_fd, std::string_view) {
  DWORD mode = 0;
  const auto in = reinterpret_cast<HANDLE>(::_get_osfhandle(in_fd));
  const auto out = reinterpret_cast<HANDLE>(::_get_osfhandle(out_fd));
  if (::GetConsoleMode(in, &mode) == 0) return "standard input is not a console";
  if (::GetConsoleMode(out, &mode) == 0) return "standard output is not a console";
  const WindowSize size = VisibleSize(out);
  if (size.cols < kScreenCols || size.rows < kScreenRows) {
    return "the console window is " + std::to_string(size.cols) + " x " + std::to_string(size.rows) +
           "; mirvadex needs at least 80 x 25";
  }
  return std::nullopt;
}

struct ConsolePc::Impl {
  explicit Impl(TerminalOptions opts);
  ~Impl();

  void Flush();
  void Draw();
  void DrawCursor();
  COORD CursorCell() const;
  void ParkCursor();
  void CheckSize();
  void Poll();
  bool KeyWaiting() {
    Poll();
    return !keys.empty();
  }
  void Take(const INPUT_RECORD& record);
  Key ReadKey();
  void FlushBuffer();
  void Restore();

  TerminalOptions options;
  terminal::HostMachine<Impl> machine;
  terminal::ConsoleKeyReader reader;
  std::deque<Key> keys;

  HANDLE in = INVALID_HANDLE_VALUE;
  HANDLE user_screen = INVALID_HANDLE_VALUE;  // the screen buffer found at start
  HANDLE screen = INVALID_HANDLE_VALUE;       // the program's own
  DWORD saved_input_mode = 0;
  CONSOLE_CURSOR_INFO found_cursor{kUnderlinePercent, TRUE};
  WindowsColourTables colour_tables;
  std::optional<terminal::ConsoleColourTable> found_colours;  // the user's buffer's
  std::uint64_t drawn_generation = 0;
  bool drawn = false;
  std::optional<CursorShape> shown_shape;  // nothing until first set
  bool too_small = false;
  bool restored = false;
};

ConsolePc::Impl::Impl(TerminalOptions opts) : options(opts), machine(*this, opts.monochrome, opts.pacing) {
  in = ::GetStdHandle(STD_INPUT_HANDLE);
  user_screen = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (::GetConsoleMode(in, &saved_input_mode) == 0) RaiseLastError("GetConsoleMode");
  ::GetConsoleCursorInfo(user_screen, &found_cursor);
  g_control.wake = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (g_control.wake == nullptr) RaiseLastError("CreateEvent");
  screen = ::CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (screen == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    ::CloseHandle(std::exchange(g_control.wake, nullptr));
    ::SetLastError(error);
    RaiseLastError("CreateConsoleScreenBuffer");
  }
  // Processed output for the bell; no wrap, no escape sequences: the cells
  // are written whole.
  ::SetConsoleMode(screen, ENABLE_PROCESSED_OUTPUT);
  found_colours = terminal::UsePcColours(colour_tables, user_screen, screen);
  FitScreen(screen);
  // Key records only, Ctrl-C among them: no line editing, no echo, no mouse,
  // no quick-edit selection; window-size records for the too-small notice.
  // Whatever fails here leaves the console as it was found.
  const bool taken = ::SetConsoleMode(in, ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS) != 0 &&
                     ::SetConsoleActiveScreenBuffer(screen) != 0;
  if (!taken) {
    const DWORD error = ::GetLastError();
    ::SetConsoleMode(in, saved_input_mode);
    ::CloseHandle(std::exchange(screen, INVALID_HANDLE_VALUE));
    terminal::GiveColoursBack(colour_tables, user_screen, found_colours);
    ::CloseHandle(std::exchange(g_control.wake, nullptr));
    ::SetLastError(error);
    RaiseLastError("SetConsoleActiveScreenBuffer");
  }
  ::SetConsoleCtrlHandler(OnControl, TRUE);
  CheckSize();
}

ConsolePc::Impl::~Impl() {
  Restore();
  if (g_control.wake != nullptr) ::CloseHandle(std::exchange(g_control.wake, nullptr));
}

void ConsolePc::Impl::CheckSize() {
  const WindowSize size = VisibleSize(screen);
  too_small = size.cols < kScreenCols || size.rows < kScreenRows;
  drawn = false;
  // Whatever lies beyond the 80 x 25 cells, or a notice drawn before, goes.
  CONSOLE_SCREEN_BUFFER_INFO info{};
  DWORD written = 0;
  if (::GetConsoleScreenBufferInfo(screen, &info) != 0) {
    const auto cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    ::FillConsoleOutputCharacterW(screen, L' ', cells, COORD{0, 0}, &written);
    ::FillConsoleOutputAttribute(screen, 0x07, cells, COORD{0, 0}, &written);
  }
  if (too_small) {
    ::WriteConsoleOutputCharacterW(screen, kTooSmallNotice.data(), static_cast<DWORD>(kTooSmallNotice.size()),
                                   COORD{0, 0}, &written);
    const CONSOLE_CURSOR_INFO hidden{kUnderlinePercent, FALSE};
    ::SetConsoleCursorInfo(screen, &hidden);
  }
}

void ConsolePc::Impl::Flush() {
  if (restored) return;
  if (!too_small) {
    Draw();
    DrawCursor();
  }
  if (const int bells = machine.display.TakeBells(); bells > 0) {
    const std::wstring bell(static_cast<std::size_t>(bells), L'\a');
    DWORD written = 0;
    ::WriteConsoleW(screen, bell.data(), static_cast<DWORD>(bell.size()), &written, nullptr);
  }
}

void ConsolePc::Impl::Draw() {
  if (drawn && drawn_generation == machine.video.generation()) return;
  ParkCursor();
  std::array<CHAR_INFO, kScreenRows * kScreenCols> cells{};
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int col = 1; col <= kScreenCols; ++col) {
      const auto cell = terminal::ConsoleCellOf(machine.video.At(row, col), options.monochrome);
      CHAR_INFO& out = cells[static_cast<std::size_t>((row - 1) * kScreenCols + (col - 1))];
      out.Char.UnicodeChar = static_cast<WCHAR>(cell.ch);
      out.Attributes = cell.attributes;
    }
  }
  SMALL_RECT region{0, 0, kScreenCols - 1, kScreenRows - 1};
  ::WriteConsoleOutputW(screen, cells.data(), COORD{kScreenCols, kScreenRows}, COORD{0, 0}, &region);
  drawn = true;
  drawn_generation = machine.video.generation();
}

// A console that shows each change as it comes (wine's, in a terminal)
// shows the cells with the cursor where it stands: hidden, out of the way,
// it cannot be seen at its new place before the new cells.
void ConsolePc::Impl::ParkCursor() {
  if (shown_shape != CursorShape::kHidden) {
    const CONSOLE_CURSOR_INFO hidden{kUnderlinePercent, FALSE};
    ::SetConsoleCursorInfo(screen, &hidden);
    shown_shape = CursorShape::kHidden;
  }
  const COORD target = CursorCell();
  const COORD corner{kScreenCols - 1, kScreenRows - 1};
  const bool at_corner = target.X == corner.X && target.Y == corner.Y;
  ::SetConsoleCursorPosition(screen, at_corner ? COORD{0, 0} : corner);
}

// Past the end of the row the cursor stands in column 80.
COORD ConsolePc::Impl::CursorCell() const {
  return COORD{static_cast<SHORT>(std::clamp(machine.display.CursorCol(), 1, kScreenCols) - 1),
               static_cast<SHORT>(std::clamp(machine.display.CursorRow(), 1, kScreenRows) - 1)};
}

void ConsolePc::Impl::DrawCursor() {
  // Hidden, it still stands at the current position, as the PC's does.
  ::SetConsoleCursorPosition(screen, CursorCell());
  const CursorShape shape = machine.display.cursor_shape();
  if (shape == shown_shape) return;
  CONSOLE_CURSOR_INFO info{shape == CursorShape::kBlock ? kBlockPercent : kUnderlinePercent,
                           shape != CursorShape::kHidden};
  ::SetConsoleCursorInfo(screen, &info);
  shown_shape = shape;
}

// Takes whatever the console and its control handler have for the program,
// without waiting. A console closed, or input that has gone, ends the run.
void ConsolePc::Impl::Poll() {
  if (g_control.closing) throw ProgramEnd(1);
  for (int n = g_control.breaks.exchange(0); n > 0; --n) keys.push_back(Key::Break());
  for (int n = g_control.ctrl_c.exchange(0); n > 0; --n) keys.push_back(Key::Char(3));
  for (;;) {
    DWORD waiting = 0;
    if (::GetNumberOfConsoleInputEvents(in, &waiting) == 0) throw ProgramEnd(1);
    if (waiting == 0) return;
    std::array<INPUT_RECORD, 128> records{};
    DWORD got = 0;
    if (::ReadConsoleInputW(in, records.data(), static_cast<DWORD>(records.size()), &got) == 0)
      throw ProgramEnd(1);
    for (DWORD i = 0; i < got; ++i) Take(records[i]);
  }
}

void ConsolePc::Impl::Take(const INPUT_RECORD& record) {
  if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
    if (!too_small) FitScreen(screen);
    CheckSize();
    return;
  }
  if (record.EventType != KEY_EVENT) return;
  const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
  std::vector<Key> decoded;
  reader.Feed(ConsoleKeyRecord{key.bKeyDown != 0, key.wRepeatCount, key.wVirtualKeyCode,
                               static_cast<char16_t>(key.uChar.UnicodeChar), key.dwControlKeyState},
              decoded);
  keys.insert(keys.end(), decoded.begin(), decoded.end());
  for (int dropped = reader.TakeDropped(); dropped > 0; --dropped) machine.display.Bell();
}

Key ConsolePc::Impl::ReadKey() {
  for (;;) {
    Poll();
    Flush();  // also the redraw after a resize and the bell of a dropped character
    if (!keys.empty()) {
      const Key key = keys.front();
      keys.pop_front();
      return key;
    }
    const HANDLE handles[] = {in, g_control.wake};
    if (::WaitForMultipleObjects(2, handles, FALSE, INFINITE) == WAIT_FAILED) throw ProgramEnd(1);
  }
}

void ConsolePc::Impl::FlushBuffer() {
  keys.clear();
  g_control.breaks = 0;
  g_control.ctrl_c = 0;
  ::FlushConsoleInputBuffer(in);
}

void ConsolePc::Impl::Restore() {
  if (restored) return;
  Flush();
  restored = true;
  // The last screen shows the cursor as it was found, at the current
  // position, for a console that keeps showing it a moment longer.
  ::SetConsoleCursorPosition(screen, CursorCell());
  ::SetConsoleCursorInfo(screen, &found_cursor);
  ::SetConsoleCtrlHandler(OnControl, FALSE);
  ::SetConsoleMode(in, saved_input_mode);
  ::SetConsoleActiveScreenBuffer(user_screen);
  if (screen != INVALID_HANDLE_VALUE) ::CloseHandle(std::exchange(screen, INVALID_HANDLE_VALUE));
  terminal::GiveColoursBack(colour_tables, user_screen, found_colours);
}

namespace {

ConsolePc* g_active = nullptr;
std::terminate_handler g_previous_terminate = nullptr;

// An exception that nobody catches still gives the user's screen back.
[[noreturn]] void OnTerminate() {
  if (g_active != nullptr) g_active->Restore();
  if (g_previous_terminate != nullptr) g_previous_terminate();
  std::abort();
}

}  // namespace

ConsolePc::ConsolePc(TerminalOptions options) {
  if (g_active != nullptr) throw std::logic_error("the console is already in use");
  impl_ = std::make_unique<Impl>(options);
  g_active = this;
  g_previous_terminate = std::set_terminate(OnTerminate);
}

ConsolePc::~ConsolePc() { Restore(); }

Pc& ConsolePc::pc() { return impl_->machine.pc; }

void ConsolePc::Restore() {
  impl_->Restore();
  if (g_active == this) {
    std::set_terminate(g_previous_terminate);
    g_active = nullptr;
  }
}

// A Windows user has no manual page: the zip's notes tell the settings this
// console reads and the error numbers.
std::string_view HostScreenHelp() {
  return " Needs a console of at least 80 x 25. Its settings (NO_COLOR,\n"
         "...): WINDOWS.txt; what each error number means: ERRORS.txt, both in the zip.\n"
         "Ctrl-C or Ctrl-Break (Ctrl-Pause) at a prompt ends the program.\n";
}

std::unique_ptr<HostPc> MakeHostPc(TerminalOptions options) { return std::make_unique<ConsolePc>(options); }

}  // namespace mirvadex::platform
