// The harness on its own, against the shell: if these fail, no other result
// of this suite means anything.
#include "harness.h"

#include <gtest/gtest.h>
#include <vterm.h>

namespace mirvadex::e2e {
namespace {

Session Shell(const std::string& script, LaunchOptions options = {}) {
  options.program = "/bin/sh";
  options.args = {"-c", script};
  return Session(options);
}

TEST(Harness, ReadsTextColoursAndCursorBack) {
  // Cyan on black, then bright yellow on blue (PC 14 on 1), then direct VGA
  // light cyan; box-drawing characters come back as their CP437 codes.
  Session s = Shell(
      "printf '\\033[2J\\033[3;4H\\033[36;40m\\342\\224\\214X\\033[93;44mY\\033[38;2;85;255;255mZ"
      "\\033[0m\\033[5;7H'; read x");
  ASSERT_TRUE(s.WaitForText(3, 4, "\xDAXYZ"));
  ASSERT_TRUE(s.WaitForCursor(5, 7));
  EXPECT_EQ(s.At(3, 4).fg, AnsiIndex(3));
  EXPECT_EQ(s.At(3, 4).bg, AnsiIndex(0));
  EXPECT_EQ(s.At(3, 6).fg, AnsiIndex(14));
  EXPECT_EQ(s.At(3, 6).bg, AnsiIndex(1));
  EXPECT_EQ(s.At(3, 7).fg, AnsiIndex(11));
  EXPECT_EQ(s.At(3, 8).fg, kDefaultColour);
  EXPECT_TRUE(s.RowBlank(3, 8));
  s.Enter();
  EXPECT_EQ(s.WaitForExit(), 0);
}

TEST(Harness, CharacterSplitAcrossWritesIsKept) {
  // The box-drawing character's three bytes come in two writes, the second
  // only once the first has been shown.
  Session s = Shell("stty -echo; printf 'ab\\342\\224'; read go; printf '\\202c'; read x");
  ASSERT_TRUE(s.WaitForText(1, 1, "ab"));
  s.Enter();
  ASSERT_TRUE(s.WaitForText(1, 1,
                            "ab\xB3"
                            "c"));
  s.Enter();
  EXPECT_EQ(s.WaitForExit(), 0);
}

TEST(Harness, AnsiIndexMapsPcColours) {
  const int expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(AnsiIndex(pc), expected[pc]) << pc;
}

TEST(Harness, TracksCursorPropertiesBellsAndAttributes) {
  Session s = Shell("printf '\\033[?25l\\033[4 q\\a\\a\\033[1;4;5;7mB\\033[0m'; read x");
  ASSERT_TRUE(s.WaitForBells(2));
  ASSERT_TRUE(s.WaitForText(1, 1, "B"));
  EXPECT_FALSE(s.cursor_visible());
  EXPECT_EQ(s.cursor_shape(), VTERM_PROP_CURSORSHAPE_UNDERLINE);
  const ScreenCell b = s.At(1, 1);
  EXPECT_TRUE(b.bold && b.underline && b.blink && b.reverse);
  s.Send("\033");  // any line ends the read; Esc first proves sends arrive raw
  s.Enter();
  EXPECT_EQ(s.WaitForExit(), 0);
}

TEST(Harness, PassesEnvironmentSizeAndStderrAndExitStatus) {
  ScratchDrive drive;
  LaunchOptions options;
  options.rows = 24;
  options.cols = 79;
  options.drive_c = drive.root();
  options.env["EXTRA"] = "x y";
  Session s = Shell(
      "printf '%s|%s|%s|%s|' \"$TERM\" \"$MIRVADEX_NO_PACING\" \"$EXTRA\" \"${NO_COLOR-unset}\"; stty size;"
      " printf %s \"$MIRVADEX_DRIVE_C\" >&2; exit 3",
      options);
  EXPECT_EQ(s.WaitForExit(), 3);
  EXPECT_EQ(s.Text(1, 1, 33), "xterm-256color|1|x y|unset|24 79 ");
  EXPECT_EQ(s.error_output(), drive.root().string());
}

TEST(Harness, StdinPipeIsNotATerminalAndSignalsShowInTheStatus) {
  LaunchOptions options;
  options.stdin_pipe = true;
  Session piped = Shell("test -t 0 && exit 9; test -t 1 || exit 8; exit 0", options);
  EXPECT_EQ(piped.WaitForExit(), 0);

  Session sleeper = Shell("printf ready; exec sleep 60");
  ASSERT_TRUE(sleeper.WaitForText(1, 1, "ready"));
  sleeper.Signal(SIGTERM);
  EXPECT_EQ(sleeper.WaitForExit(), 128 + SIGTERM);
}

TEST(Harness, TellsWhetherTerminalModesWereRestored) {
  Session raw = Shell("stty raw -echo");
  EXPECT_EQ(raw.WaitForExit(), 0);
  EXPECT_FALSE(raw.ModesAsFound());
  Session restored = Shell("s=$(stty -g); stty raw -echo; stty \"$s\"");
  EXPECT_EQ(restored.WaitForExit(), 0);
  EXPECT_TRUE(restored.ModesAsFound());
}

TEST(Harness, PressesUntilTheProgramEnds) {
  Session s = Shell("read x; read y; read z; exit 4");
  EXPECT_EQ(s.PressUntilExit("\r"), 4);
}

TEST(Harness, AnswersTerminalQueries) {
  // A program that asks where the cursor is gets an answer from the
  // emulated terminal, as it would from an xterm.
  Session s = Shell(
      "stty raw -echo; printf '\\033[5;9H\\033[6n'; r=$(dd bs=1 count=6 2>/dev/null); stty sane;"
      " printf '\\033[1;1H[%s]' \"$(printf %s \"$r\" | tr -d '\\033')\"");
  ASSERT_TRUE(s.WaitForText(1, 1, "[[5;9R]"));
  EXPECT_EQ(s.WaitForExit(), 0);
}

TEST(Harness, FailedWaitReportsTheScreen) {
  Session s = Shell("printf hello; read x");
  ASSERT_TRUE(s.WaitForText(1, 1, "hello"));
  auto result = s.WaitForText(2, 1, "never", std::chrono::milliseconds(200));
  EXPECT_FALSE(result);
  EXPECT_NE(std::string(result.message()).find("  1 |hello"), std::string::npos) << result.message();
  EXPECT_NE(std::string(result.message()).find("still running"), std::string::npos);
}

TEST(Harness, ScratchDriveFindsNamesWithoutRegardToCase) {
  ScratchDrive drive;
  drive.MakeDir("Acad/Projects");
  drive.WriteFile("Acad/Projects/plan1.dwg", "x");
  EXPECT_EQ(drive.ReadFile("ACAD\\PROJECTS\\PLAN1.DWG"), "x");
  EXPECT_FALSE(drive.ReadFile("ACAD\\PLAN1.DWG"));
  EXPECT_TRUE(drive.Exists("acad"));
  drive.SetReadOnly("acad/projects/plan1.dwg");
  EXPECT_EQ(drive.Listing(), std::vector<std::string>{"Acad/Projects/plan1.dwg"});
}

}  // namespace
}  // namespace mirvadex::e2e
