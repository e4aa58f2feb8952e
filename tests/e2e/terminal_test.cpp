// The program in the terminals users have: their colour depth, their size,
// their type, and what they had on the screen before it started.
#include <gtest/gtest.h>
#include <signal.h>

#include <map>
#include <ostream>
#include <string>
#include <utility>

#include "mirvadex_fixture.h"

namespace mirvadex::e2e {
namespace {

class Terminals : public MirvadexTest {};

TEST_F(Terminals, TypeThatCannotPlaceTheCursorIsRefused) {
  for (const char* term : {"dumb", ""}) {
    SCOPED_TRACE(term);
    LaunchOptions options = Options();
    options.env["TERM"] = term;
    Start(options);
    EXPECT_EQ(s().WaitForExit(), 1);
    EXPECT_NE(s().error_output().find("cannot place the cursor"), std::string::npos) << s().error_output();
    EXPECT_EQ(s().received(), "") << "something was sent to the terminal";
  }
}

TEST_F(Terminals, TooSmallXtermIsAskedToGrowAndTheRunGoesOn) {
  LaunchOptions options = Options();
  options.rows = 24;
  options.honour_resize = true;
  Start(options);
  ASSERT_TRUE(AtMenu());
  EXPECT_EQ(s().rows(), 25);
  EXPECT_EQ(Occurrences(s().received(), "\x1b[8;25;80t"), 1u);
  EXPECT_EQ(s().error_output(), "");
}

TEST_F(Terminals, TooSmallTerminalThatStaysSoIsToldHowToGet25Rows) {
  // kitty logs a request it does not honour, so it is not asked.
  for (const auto& [term, request] :
       {std::pair{"xterm-256color", "\x1b[8;25;100t"}, std::pair{"xterm-kitty", ""}}) {
    SCOPED_TRACE(term);
    LaunchOptions options = Options();
    options.rows = 24;
    options.cols = 100;
    options.env["TERM"] = term;
    Start(options);
    EXPECT_EQ(s().WaitForExit(), 1);
    EXPECT_EQ(s().received(), request);  // asked once, and nothing else sent
    const std::string& err = s().error_output();
    EXPECT_NE(err.find("the terminal is 100 x 24; mirvadex needs at least 80 x 25"), std::string::npos)
        << err;
    for (const char* hint : {"-geometry 80x25", "allowWindowOps: true", "tmux set status off"}) {
      EXPECT_NE(err.find(hint), std::string::npos) << hint;
    }
  }
}

struct Depth {
  const char* name;
  std::map<std::string, std::string> env;
  const char* cyan;  // the SGR that turns the menu's text cyan
};

class ColourDepths : public MirvadexTest, public ::testing::WithParamInterface<Depth> {};

// Whatever the depth, the cells read back as the PC colours; the bytes say
// which palette was used.
TEST_P(ColourDepths, MenuInThePcsColours) {
  LaunchOptions options = Options();
  for (const auto& [name, value] : GetParam().env) options.env[name] = value;
  Start(options);
  ASSERT_TRUE(AtMenu());
  EXPECT_EQ(s().At(3, 4).fg, AnsiIndex(3));
  EXPECT_EQ(s().At(3, 4).bg, AnsiIndex(0));
  EXPECT_NE(s().received().find(GetParam().cyan), std::string::npos) << GetParam().cyan;
  s().Type("h");
  s().Enter();
  ASSERT_TRUE(s().WaitForText(24, 80, "\xD9"));
  ASSERT_TRUE(s().WaitForText(22, 79, "\xBA"));
  // The help page's body in 11 on 7: light grey must be the PC's, not the
  // theme's near-white.
  EXPECT_EQ(s().At(22, 79).bg, AnsiIndex(3));
  s().Signal(SIGTERM);
  EXPECT_EQ(s().WaitForExit(), 128 + SIGTERM);
  ExpectTerminalRestored();
  if (GetParam().env.at("TERM") == "xterm-kitty") {
    EXPECT_EQ(s().received().find("\x1b[?1036"), std::string::npos) << "kitty logs modes it does not know";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Env, ColourDepths,
    ::testing::Values(
        Depth{"direct", {{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}}, "\x1b[38;2;0;170;170m"},
        Depth{"indexed", {{"TERM", "xterm-256color"}}, "\x1b[38;5;37m"},
        Depth{"kitty", {{"TERM", "xterm-kitty"}}, "\x1b[38;2;0;170;170m"},
        // PuTTY's and many others' TERM: the palette no theme repaints.
        Depth{"xterm", {{"TERM", "xterm"}}, "\x1b[38;5;37m"}, Depth{"ansi", {{"TERM", "linux"}}, "\x1b[36m"},
        Depth{"chosen16", {{"TERM", "xterm-256color"}, {"MIRVADEX_COLORS", "16"}}, "\x1b[36m"}),
    [](const ::testing::TestParamInfo<Depth>& param) { return std::string(param.param.name); });

TEST_F(Terminals, EscPrefixedAltAndTheCursorColourWhileRunningRestoredAtTheEnd) {
  Start();
  ASSERT_TRUE(AtMenu());
  const std::string& out = s().received();
  EXPECT_NE(out.find("\x1b[?1036;1039s\x1b[?1036;1039h"), std::string::npos);
  const auto colour = out.rfind("\x1b]12;");
  ASSERT_NE(colour, std::string::npos);
  EXPECT_EQ(out.substr(colour, 14), "\x1b]12;#00aaaa\x1b\\");  // cyan, as the prompt
  s().Type("e");
  s().Enter();
  EXPECT_EQ(s().WaitForExit(), 0);
  ExpectTerminalRestored();
  EXPECT_TRUE(s().received().ends_with("\x1b[0 q\x1b[?25h"));
}

TEST_F(Terminals, LinuxConsoleGetsNoCursorColour) {
  LaunchOptions options = Options();
  options.env["TERM"] = "linux";
  Start(options);
  ASSERT_TRUE(AtMenu());
  EXPECT_EQ(s().received().find("\x1b]"), std::string::npos);  // it would print what follows
}

TEST_F(Terminals, WhatTheShellShowedGoesIntoTheScrollbackAndNothingStaysBeside) {
  LaunchOptions options = Options();
  options.rows = 30;
  options.cols = 100;
  options.program = "/bin/sh";
  options.args = {"-c", "printf 'first line\\nsecond line\\n'; exec \"$0\"", MIRVADEX_BINARY};
  Start(options);
  ASSERT_TRUE(AtMenu());
  const auto& pushed = s().scrollback();
  ASSERT_GE(pushed.size(), 2u);
  EXPECT_EQ(pushed[0], "first line");
  EXPECT_EQ(pushed[1], "second line");
  for (int row = 1; row <= 30; ++row) {
    EXPECT_TRUE(s().RowBlank(row, 81, 100)) << "row " << row;
  }
  for (int row = 26; row <= 30; ++row) EXPECT_TRUE(s().RowBlank(row)) << "row " << row;
  EXPECT_EQ(s().Text(3, 4, 8), "<F>reeze");
}

struct Ending {
  const char* name;
  std::string_view keys;  // typed at the menu prompt; none: SIGTERM there
  bool then_a_key;        // "Hit any key to return to system"
  int exit_status;
  int row;  // where the cursor is left, and the PC's rows above it kept
  int col;
};

void PrintTo(const Ending& end, std::ostream* os) { *os << end.name; }

class Endings : public MirvadexTest, public ::testing::WithParamInterface<Ending> {};

// However the run ends, the PC screen above the cursor stays as it was, and
// from the cursor on the terminal is erased in its own colours: a light
// theme's shell does not go on over cells painted the PC's black.
TEST_P(Endings, LeaveTheRestOfTheTerminalInItsOwnColours) {
  const Ending& end = GetParam();
  Start();
  ASSERT_TRUE(AtMenu());
  if (end.keys.empty()) {
    s().Signal(SIGTERM);
    EXPECT_EQ(s().WaitForExit(), end.exit_status);
  } else {
    s().Send(end.keys);
    EXPECT_EQ(end.then_a_key ? s().PressUntilExit("x") : s().WaitForExit(), end.exit_status);
  }
  EXPECT_EQ(s().cursor_row(), end.row);
  EXPECT_EQ(s().cursor_col(), end.col);
  for (int row = 1; row < end.row; ++row) {
    EXPECT_EQ(s().At(row, 2).bg, AnsiIndex(0)) << "row " << row;
  }
  for (int row = end.row; row <= 25; ++row) {
    EXPECT_TRUE(s().RowBlank(row, row == end.row ? end.col : 1)) << "row " << row;
    for (int col : {row == end.row ? end.col : 1, 40, 80}) {
      EXPECT_EQ(s().At(row, col).fg, kDefaultColour) << "row " << row << " col " << col;
      EXPECT_EQ(s().At(row, col).bg, kDefaultColour) << "row " << row << " col " << col;
    }
  }
  const std::string& out = s().received();
  const auto erase = out.rfind("\x1b[J");
  ASSERT_NE(erase, std::string::npos);
  const auto reset = out.rfind("\x1b[0m", erase);
  ASSERT_NE(reset, std::string::npos);
  EXPECT_EQ(out.substr(reset + 4, erase - reset - 4).find('m'), std::string::npos)
      << "no colour between the reset and the erase";
  ExpectTerminalRestored();
}

INSTANTIATE_TEST_SUITE_P(Ends, Endings,
                         ::testing::Values(Ending{"Exit", "e\r", false, 0, 2, 1},  // "DUDU" on row 1 stays
                                           Ending{"CtrlC", keys::kCtrlC, true, 0, 5, 1},
                                           Ending{"CtrlBreak", "\x1b\x03", true, 0, 5, 1},
                                           Ending{"Signal", "", false, 128 + SIGTERM, 3, kMenuAnswerCol}),
                         [](const ::testing::TestParamInfo<Ending>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace mirvadex::e2e
