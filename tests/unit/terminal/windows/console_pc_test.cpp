// The console host's colours, on a console of the test's own (under wine on
// the build machine).
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include "platform/terminal/windows/console_pc.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/terminal/console_cells.h"

namespace mirvadex::platform {
namespace {

using ColourTable = std::array<COLORREF, 16>;

// Today's stock console table, not the PC's: light cyan 61D6D6 on CCCCCC.
const ColourTable kStockTable = {
    RGB(12, 12, 12),    RGB(0, 55, 218),   RGB(19, 161, 14),   RGB(58, 150, 221),
    RGB(197, 15, 31),   RGB(136, 23, 152), RGB(193, 156, 0),   RGB(204, 204, 204),
    RGB(118, 118, 118), RGB(59, 120, 255), RGB(22, 198, 12),   RGB(97, 214, 214),
    RGB(231, 72, 86),   RGB(180, 0, 158),  RGB(249, 241, 165), RGB(242, 242, 242)};

CONSOLE_SCREEN_BUFFER_INFOEX InfoOf(HANDLE buffer) {
  CONSOLE_SCREEN_BUFFER_INFOEX info{};
  info.cbSize = sizeof info;
  EXPECT_NE(::GetConsoleScreenBufferInfoEx(buffer, &info), 0) << ::GetLastError();
  return info;
}

ColourTable TableOf(HANDLE buffer) {
  const CONSOLE_SCREEN_BUFFER_INFOEX info = InfoOf(buffer);
  ColourTable table{};
  std::copy(std::begin(info.ColorTable), std::end(info.ColorTable), table.begin());
  return table;
}

ColourTable PcTable() {
  const auto pc = terminal::PcColourTable();
  ColourTable table{};
  std::copy(pc.begin(), pc.end(), table.begin());
  return table;
}

HANDLE OpenConsole(const wchar_t* name) {
  return ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

std::wstring TextAt(HANDLE buffer, COORD at, DWORD length) {
  std::wstring text(length, L'\0');
  DWORD read = 0;
  ::ReadConsoleOutputCharacterW(buffer, text.data(), length, at, &read);
  text.resize(read);
  return text;
}

// The user's console: its own colour table and a line of its own, on the
// standard handles, where the program finds it. It needs a console, which a
// test program under wine has only in a terminal: without one the test is
// skipped, unless MIRVADEX_TEST_CONSOLE says it runs in one.
class ConsoleColours : public ::testing::Test {
 protected:
  void SetUp() override {
    user = OpenConsole(L"CONOUT$");
    input = OpenConsole(L"CONIN$");
    CONSOLE_SCREEN_BUFFER_INFO plain{};
    if (user == INVALID_HANDLE_VALUE || ::GetConsoleScreenBufferInfo(user, &plain) == 0) {
      if (std::getenv("MIRVADEX_TEST_CONSOLE") != nullptr) FAIL() << "no console";
      GTEST_SKIP() << "no console (run in a terminal, or set MIRVADEX_TEST_CONSOLE)";
    }
    ::SetStdHandle(STD_OUTPUT_HANDLE, user);
    ::SetStdHandle(STD_INPUT_HANDLE, input);
    CONSOLE_SCREEN_BUFFER_INFOEX info = InfoOf(user);
    std::copy(kStockTable.begin(), kStockTable.end(), std::begin(info.ColorTable));
    ASSERT_NE(::SetConsoleScreenBufferInfoEx(user, &info), 0) << ::GetLastError();
    // wine's console (8) gives every buffer the same table and takes no other.
    keeps_tables = TableOf(user) == kStockTable;
    DWORD written = 0;
    ::WriteConsoleOutputCharacterW(user, kLine.data(), static_cast<DWORD>(kLine.size()), COORD{0, 0},
                                   &written);
    found = InfoOf(user);
  }
  void TearDown() override {
    if (user != INVALID_HANDLE_VALUE) ::CloseHandle(user);
    if (input != INVALID_HANDLE_VALUE) ::CloseHandle(input);
  }

  static constexpr std::wstring_view kLine = L"C:\\> the user's own line";
  HANDLE user = INVALID_HANDLE_VALUE;
  HANDLE input = INVALID_HANDLE_VALUE;
  bool keeps_tables = false;
  CONSOLE_SCREEN_BUFFER_INFOEX found{};
};

TEST_F(ConsoleColours, TheProgramsBufferHasThePcsTableAndTheUsersIsLeftAsItWas) {
  const ColourTable user_table = TableOf(user);
  {
    ConsolePc console(TerminalOptions{.pacing = false});
    const HANDLE active = OpenConsole(L"CONOUT$");  // the program's own buffer now
    ASSERT_NE(active, INVALID_HANDLE_VALUE);
    if (keeps_tables) {
      EXPECT_EQ(TableOf(active), PcTable());
    }
    EXPECT_EQ(TextAt(active, COORD{0, 0}, static_cast<DWORD>(kLine.size())),
              std::wstring(kLine.size(), L' '));
    ::CloseHandle(active);
    console.Restore();
  }
  EXPECT_EQ(TableOf(user), user_table);
  const CONSOLE_SCREEN_BUFFER_INFOEX after = InfoOf(user);
  EXPECT_EQ(after.dwSize.X, found.dwSize.X);
  EXPECT_EQ(after.dwSize.Y, found.dwSize.Y);
  EXPECT_EQ(after.srWindow.Left, found.srWindow.Left);
  EXPECT_EQ(after.srWindow.Top, found.srWindow.Top);
  EXPECT_EQ(after.srWindow.Right, found.srWindow.Right);
  EXPECT_EQ(after.srWindow.Bottom, found.srWindow.Bottom);
  EXPECT_EQ(after.wAttributes, found.wAttributes);
  const HANDLE active = OpenConsole(L"CONOUT$");
  EXPECT_EQ(TextAt(active, COORD{0, 0}, static_cast<DWORD>(kLine.size())), kLine)
      << "the user's buffer shows";
  ::CloseHandle(active);
}

}  // namespace
}  // namespace mirvadex::platform
