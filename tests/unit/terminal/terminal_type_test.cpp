/*
 * Feeds literal values of TERM, COLORTERM, the locale variables and two settings to the functions
 * that judge a terminal, and checks their verdicts. The strings go in as arguments, so the results
 * do not depend on the environment the tests are started from, and an empty string stands for a
 * variable that is not set. The tests share no state and can run in any order.
 */
#include "platform/terminal/terminal_type.h"

#include <gtest/gtest.h>

namespace mirvadex::platform::terminal {
namespace {

// A COLORTERM of truecolor or 24bit outranks the 256 in the name. The xterm version counts beside
// a TERM of xterm, but changes nothing beside screen or tmux-256color. Names match whole or up to
// a hyphen: foot-extra passes as foot, while alacrittyx and xtermx fall through to 16 colours.
TEST(ColourDepthOf, DirectWhereTheTerminalSaysSoOr256ByTermOr16) {
  struct Case {
    const char* term;
    const char* colorterm;
    const char* xterm_version;
    ColourDepth depth;
  };
  constexpr Case kCases[] = {
      {"xterm-256color", "truecolor", "", ColourDepth::kDirect},  // VTE, Konsole
      {"tmux-256color", "24bit", "", ColourDepth::kDirect},
      {"xterm-kitty", "", "", ColourDepth::kDirect},
      {"alacritty", "", "", ColourDepth::kDirect},
      {"foot-extra", "", "", ColourDepth::kDirect},
      {"xterm-direct", "", "", ColourDepth::kDirect},
      {"xterm", "", "XTerm(379)", ColourDepth::kDirect},   // stock xterm
      {"screen", "", "XTerm(379)", ColourDepth::kAnsi16},  // left over from outside screen
      {"tmux-256color", "", "XTerm(379)", ColourDepth::kIndexed256},
      {"rxvt-unicode-256color", "", "", ColourDepth::kIndexed256},
      {"xterm-256color", "", "", ColourDepth::kIndexed256},
      // What calls itself xterm (PuTTY's default, many others) has the
      // palette that no theme repaints, unless its name counts fewer.
      {"xterm", "", "", ColourDepth::kIndexed256},
      {"xterm-color", "", "", ColourDepth::kIndexed256},
      {"putty", "", "", ColourDepth::kIndexed256},
      {"putty-8color", "", "", ColourDepth::kAnsi16},
      {"xterm-16color", "", "", ColourDepth::kAnsi16},
      {"xterm-88color", "", "", ColourDepth::kAnsi16},
      {"xtermx", "", "", ColourDepth::kAnsi16},
      {"linux", "", "", ColourDepth::kAnsi16},  // the console's palette is the PC's
      {"rxvt-unicode", "", "", ColourDepth::kAnsi16},
      {"screen", "", "", ColourDepth::kAnsi16},
      {"tmux", "", "", ColourDepth::kAnsi16},
      {"cons25", "", "", ColourDepth::kAnsi16},
      {"alacrittyx", "", "", ColourDepth::kAnsi16},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(ColourDepthOf(c.term, c.colorterm, c.xterm_version), c.depth) << c.term << " " << c.colorterm;
  }
}

// An empty value and a refused one both carry no depth, so valid is what tells them apart.
// TrueColor passes despite its capitals, but a 256 with a space before it is refused, not trimmed.
TEST(ColourChoiceOf, SixteenTwoFiftySixOr24BitElseRefused) {
  struct Case {
    const char* value;
    std::optional<ColourDepth> depth;
    bool valid;
  };
  const Case kCases[] = {
      {"", std::nullopt, true},  // unset: TERM and COLORTERM decide
      {"16", ColourDepth::kAnsi16, true},
      {"256", ColourDepth::kIndexed256, true},
      {"24bit", ColourDepth::kDirect, true},
      {"TrueColor", ColourDepth::kDirect, true},
      {"265", std::nullopt, false},
      {"8", std::nullopt, false},
      {" 256", std::nullopt, false},
  };
  for (const Case& c : kCases) {
    const ColourChoice choice = ColourChoiceOf(c.value);
    EXPECT_EQ(choice.depth, c.depth) << c.value;
    EXPECT_EQ(choice.valid, c.valid) << c.value;
  }
}

TEST(TermType, AddressingColoursAndCursorColour) {
  for (const char* term : {"", "dumb", "unknown"}) {
    EXPECT_FALSE(TermCanAddress(term)) << term;
    EXPECT_FALSE(TermHasColours(term)) << term;
  }
  for (const char* term : {"xterm-256color", "xterm", "screen", "tmux-256color", "linux", "rxvt-unicode"}) {
    EXPECT_TRUE(TermCanAddress(term)) << term;
    EXPECT_TRUE(TermHasColours(term)) << term;
  }
  // The ending overrules the family: xterm and linux have colours above, xterm-mono and linux-m
  // have none, though the cursor can still be placed.
  for (const char* term : {"vt100", "vt220", "xterm-mono", "linux-m"}) {
    EXPECT_TRUE(TermCanAddress(term)) << term;
    EXPECT_FALSE(TermHasColours(term)) << term;
  }
  // The Linux console would print what follows an OSC 12.
  EXPECT_TRUE(TermTakesCursorColour("rxvt-unicode-256color"));
  EXPECT_TRUE(TermTakesCursorColour("tmux-256color"));
  EXPECT_FALSE(TermTakesCursorColour("linux"));
  EXPECT_FALSE(TermTakesCursorColour("dumb"));
  // kitty logs a private mode it does not know.
  EXPECT_TRUE(TermTakesMetaModes("xterm"));
  EXPECT_TRUE(TermTakesMetaModes("rxvt-unicode-256color"));
  EXPECT_FALSE(TermTakesMetaModes("xterm-kitty"));
  EXPECT_TRUE(TermTakesResizeRequest("rxvt-unicode-256color"));
  EXPECT_FALSE(TermTakesResizeRequest("xterm-kitty"));
}

TEST(LocaleIsUtf8, TheFirstSetOfLcAllLcCtypeAndLangDecides) {
  EXPECT_TRUE(LocaleIsUtf8("", "", "C.UTF-8"));
  // LC_ALL is empty, so LC_CTYPE decides and the C in LANG has no say. The codeset may be spelt
  // utf8, and a modifier after @, as in the next line, does not hide it.
  EXPECT_TRUE(LocaleIsUtf8("", "en_US.utf8", "C"));
  EXPECT_TRUE(LocaleIsUtf8("", "", "de_DE.UTF-8@euro"));
  EXPECT_FALSE(LocaleIsUtf8("C", "", "en_US.UTF-8"));  // xterm started with LC_ALL=C
  EXPECT_FALSE(LocaleIsUtf8("", "", "de_DE.ISO-8859-1"));
  EXPECT_FALSE(LocaleIsUtf8("", "", "POSIX"));
  EXPECT_FALSE(LocaleIsUtf8("", "", ""));
}

TEST(EscDelayOf, MillisecondsOrTheDefault) {
  // The literal 20 also pins the value of the default itself.
  EXPECT_EQ(EscDelayOf("", kDefaultEscDelayMs), 20);
  EXPECT_EQ(EscDelayOf("200", kDefaultEscDelayMs), 200);
  EXPECT_EQ(EscDelayOf("0", kDefaultEscDelayMs), 0);
  EXPECT_EQ(EscDelayOf("10000", kDefaultEscDelayMs), 10000);
  // The range is 0 to 10000 with both ends included, and 25ms or 1e3 is not cut to its leading
  // number. The last value does not fit a 32-bit int and must be refused, not wrapped.
  for (const char* bad : {"10001", "-5", "25ms", "1e3", " 50", "999999999999"}) {
    EXPECT_EQ(EscDelayOf(bad, kDefaultEscDelayMs), 20) << bad;
  }
}

}  // namespace
}  // namespace mirvadex::platform::terminal
