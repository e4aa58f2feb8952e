// Starting the program: its arguments, and the terminals it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "mirvadex_fixture.h"

namespace mirvadex::e2e {
namespace {

// Launches the program with chosen arguments or terminal settings and judges it from outside, by
// its exit status, screen cells, standard error and the files on the drive. The tests take
// Options(), alter it, pass it to Start, then wait for the exit or the menu before they read s().
// A test may call Start several times, and files written to drive between launches are what the
// later launch works on, as the --redo-unsaved tests need.
class Startup : public MirvadexTest {};

TEST_F(Startup, HelpAndVersionExitZero) {
  LaunchOptions options = Options();
  options.args = {"--help"};
  Start(options);
  EXPECT_EQ(s().WaitForExit(), 0);
  // Within 24 lines of at most 80 columns: one more row would scroll the
  // first off the 80 x 25 screen.
  EXPECT_EQ(s().Text(1, 1, 15), "Usage: mirvadex");
  EXPECT_EQ(s().error_output(), "");
  // It points to the reference this host's user has: the manual page, or
  // the notes in the Windows zip, which has no manual page.
  const std::string reference = UnderWine() ? "ERRORS.txt" : "man mirvadex";
  bool pointed = false;
  for (int row = 1; row <= 24; ++row) pointed = pointed || s().Row(row).find(reference) != std::string::npos;
  EXPECT_TRUE(pointed) << s().Dump();

  // One line: the version, then the commit in parentheses for a build from
  // a git checkout.
  options.args = {"--version"};
  Start(options);
  EXPECT_EQ(s().WaitForExit(), 0);
  const std::string version = std::string("mirvadex ") + MIRVADEX_VERSION;
  const std::string row = s().Row(1);
  const std::string rest = row.substr(version.size(), row.find_last_not_of(' ') + 1 - version.size());
  EXPECT_EQ(row.substr(0, version.size()), version);
  EXPECT_TRUE(rest.empty() || (rest.size() > 3 && rest.starts_with(" (") && rest.ends_with(")") &&
                               rest.find(' ', 2) == std::string::npos))
      << row;
  EXPECT_TRUE(s().RowBlank(2));
}

TEST_F(Startup, AnyOtherArgumentExitsTwoWithOneLineNamingIt) {
  struct Case {
    std::vector<std::string> args;
    std::string named;
  };
  // A known option does not excuse a second argument: after --help it is '--version' that gets
  // named, while in "x --check" it is the first.
  for (const Case& c :
       {Case{{"--frob"}, "'--frob'"}, Case{{"x", "--check"}, "'x'"},
        Case{{"--help", "--version"}, "'--version'"}, Case{{"--check", "C:\\DUDU.BAT"}, "'C:\\DUDU.BAT'"}}) {
    LaunchOptions options = Options();
    options.args = c.args;
    Start(options);
    EXPECT_EQ(s().WaitForExit(), 2) << c.args[0];
    const std::string& err = s().error_output();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("unexpected argument " + c.named), std::string::npos) << err;
    EXPECT_TRUE(drive.Listing().empty());
  }
}

TEST_F(Startup, CheckWithoutAPreparedRunSaysSoAndWritesNothing) {
  LaunchOptions options = Options();
  options.args = {"--check"};
  Start(options);
  EXPECT_EQ(s().WaitForExit(), 1);
  EXPECT_EQ(RowWith(s(), "C:\\DUDU.BAT: missing: DOS finds no such file", 1), 1) << s().Dump();
  // What to do, in either case, and where drive C is: the line wraps.
  const std::string advice =
      "note: nothing to check: prepare a run with mirvadex, or point MIRVADEX_DRIVE_C at the folder DOSBox "
      "mounts as C";
  EXPECT_EQ(s().Text(2, 1, 80) + s().Text(3, 1, static_cast<int>(advice.size()) - 80), advice) << s().Dump();
  EXPECT_EQ(RowWith(s(), "note: drive C is " + HostPathAsShown(drive.root()) + " (MIRVADEX_DRIVE_C)", 1), 4);
  EXPECT_EQ(RowWith(s(), "0 drawings checked, 1 finding", 1), 5);
  EXPECT_TRUE(s().RowBlank(6));
  EXPECT_EQ(s().error_output(), "");
  EXPECT_TRUE(drive.Listing().empty());
}

TEST_F(Startup, RedoUnsavedOnlyForAPerDrawingRun) {
  LaunchOptions options = Options();
  options.args = {"--redo-unsaved"};
  Start(options);
  EXPECT_EQ(s().WaitForExit(), 1);
  std::string err = s().error_output();
  std::erase(err, '\r');  // wine's line ends
  EXPECT_EQ(err,
            "mirvadex: there is no C:\\DUDU.BAT: prepare a run with mirvadex --per-drawing, or point "
            "MIRVADEX_DRIVE_C at the folder DOSBox mounts as C\nmirvadex: note: drive C is " +
                HostPathAsShown(drive.root()) + " (MIRVADEX_DRIVE_C)\n");
  EXPECT_TRUE(drive.Listing().empty());

  drive.WriteFile("DUDU.BAT",
                  "echo off\r\ncls\r\necho Mirvadex in Progress, Standby...\r\nCD\\ACAD\r\n"
                  "ACAD ACAD C:\\ACAD\\LAYERS.SCR\r\n");
  Start(options);
  EXPECT_EQ(s().WaitForExit(), 1);
  EXPECT_NE(
      s().error_output().find("mirvadex: C:\\DUDU.BAT is not a per-drawing run (see mirvadex --per-drawing)"),
      std::string::npos)
      << s().error_output();
  EXPECT_EQ(drive.Listing(), std::vector<std::string>{"DUDU.BAT"});
}

// Drawings whose session ended without saving them (done, the drawing
// older than its script) and those stopped part-way go back to "to do"; a
// saved one stays done. In the earlier form of the batch file, the "done"
// marker is removed.
TEST_F(Startup, RedoUnsavedSetsBackTheDrawingsNotSaved) {
  for (const char* name : {"PLAN1", "PLAN2", "PLAN3"}) {
    drive.WriteFile(std::string("ACAD/PROJECTS/") + name + ".DWG", "AC1009 drawing");
  }
  LaunchOptions options = Options();
  options.args = {"--per-drawing"};
  Start(options);
  ASSERT_TRUE(RunDefaultJob());
  s().Type("x");
  ASSERT_EQ(s().WaitForExit(), 0);
  // As the batch file's REN leaves them: 1 and 2 done, 3 stopped.
  namespace fs = std::filesystem;
  const auto layers = drive.Find("ACAD/LAYERS");
  ASSERT_TRUE(layers);
  for (const auto& [from, to] : {std::pair{"0001.TDO", "0001.DON"}, std::pair{"0002.TDO", "0002.DON"},
                                 std::pair{"0003.TDO", "0003.STP"}}) {
    fs::rename(*layers / from, *layers / to);
  }
  // The scripts an hour old, the drawings not saved older still, and PLAN2
  // saved since: apart by more than any host's time stamps can blur.
  const auto now = fs::file_time_type::clock::now();
  for (const auto& entry : fs::directory_iterator(*layers))
    fs::last_write_time(entry, now - std::chrono::hours(1));
  for (const char* name : {"PLAN1", "PLAN3"}) {
    fs::last_write_time(*drive.Find(std::string("ACAD/PROJECTS/") + name + ".DWG"),
                        now - std::chrono::hours(2));
  }
  drive.WriteFile("ACAD/PROJECTS/PLAN2.DWG", "AC1009 drawing, saved");

  options.args = {"--redo-unsaved"};
  Start(options);
  EXPECT_EQ(s().WaitForExit(), 0) << s().Dump();
  EXPECT_EQ(RowWith(s(), "run again: c:\\acad\\projects\\PLAN1.DWG", 1), 1) << s().Dump();
  EXPECT_EQ(RowWith(s(), "run again: c:\\acad\\projects\\PLAN3.DWG", 1), 2);
  EXPECT_EQ(RowWith(s(), "2 markers set back to do: C:\\DUDU in DOS starts those drawings again", 1), 3);
  const auto marker = drive.ReadFile("ACAD/LAYERS/0001.TDO");
  EXPECT_TRUE(marker && *marker == drive.ReadFile("ACAD/LAYERS/0003.TDO")) << "renamed, its bytes kept";
  EXPECT_TRUE(drive.Exists("ACAD/LAYERS/0002.DON")) << "a saved drawing is not run again";
  for (const char* gone : {"ACAD/LAYERS/0001.DON", "ACAD/LAYERS/0003.STP", "ACAD/LAYERS/0002.TDO"})
    EXPECT_FALSE(drive.Exists(gone)) << gone;

  Start(options);
  EXPECT_EQ(s().WaitForExit(), 0);
  EXPECT_EQ(RowWith(s(), "no drawing finished without being saved: nothing to run again", 1), 1)
      << s().Dump();

  // The earlier form: its markers are made by "ECHO done>".
  drive.WriteFile("DUDU.BAT",
                  "echo off\r\ncls\r\necho Mirvadex in Progress, Standby...\r\nCD\\ACAD\r\n"
                  "IF NOT EXIST C:\\ACAD\\LAYERS\\0001.DON ACAD ACAD C:\\ACAD\\LAYERS\\0001.SCR\r\n"
                  "ECHO done>C:\\ACAD\\LAYERS\\0001.DON\r\n"
                  "IF NOT EXIST C:\\ACAD\\LAYERS\\0002.DON ACAD ACAD C:\\ACAD\\LAYERS\\0002.SCR\r\n"
                  "ECHO done>C:\\ACAD\\LAYERS\\0002.DON\r\n");
  // Its markers are what that ECHO wrote.
  drive.WriteFile("ACAD/LAYERS/0001.DON", "done\r\n");
  drive.WriteFile("ACAD/LAYERS/0002.DON", "done\r\n");
  fs::last_write_time(*drive.Find("ACAD/LAYERS/0001.DON"), now - std::chrono::hours(1));
  Start(options);
  EXPECT_EQ(s().WaitForExit(), 0) << s().Dump();
  EXPECT_EQ(RowWith(s(), "run again: c:\\acad\\projects\\PLAN1.DWG", 1), 1) << s().Dump();
  EXPECT_EQ(RowWith(s(), "1 marker removed: C:\\DUDU in DOS starts that drawing again", 1), 2);
  EXPECT_FALSE(drive.Exists("ACAD/LAYERS/0001.DON"));
  EXPECT_TRUE(drive.Exists("ACAD/LAYERS/0002.DON"));
}

// A set that DOS is running, as its mark says, is not replaced: neither
// form starts its dialogue, and each says which set, since when, and how to
// go on when a reset only left the mark.
TEST_F(Startup, ARunningSetIsRefusedBeforeTheFirstScreen) {
  drive.WriteFile("ACAD/PROJECTS/PLAN1.DWG", "AC1009 drawing");
  LaunchOptions options = Options();
  options.args = {"--per-drawing"};
  Start(options);
  ASSERT_TRUE(RunDefaultJob());
  ASSERT_EQ(s().PressUntilExit("x"), 0);
  drive.WriteFile("ACAD/LAYERS/RUNNING.NOW", "running\r\n");
  const auto before = drive.Listing();
  const auto batch = drive.ReadFile("DUDU.BAT");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--per-drawing"}, std::vector<std::string>{}}) {
    options.args = args;
    Start(options);
    EXPECT_EQ(s().WaitForExit(), 1);
    const std::string& err = s().error_output();
    EXPECT_NE(
        err.find("mirvadex: DOS is running the set in C:\\ACAD\\LAYERS that C:\\DUDU.BAT starts, since 2"),
        std::string::npos)
        << err;
    EXPECT_NE(err.find("RUNNING.NOW and run mirvadex again"), std::string::npos) << err;
    EXPECT_TRUE(s().RowBlank(3)) << "no dialogue";
    EXPECT_EQ(drive.Listing(), before);
    EXPECT_EQ(drive.ReadFile("DUDU.BAT"), batch);
  }
}

TEST_F(Startup, CheckShowsTheScriptsOwnBytesAsTheirGlyphs) {
  drive.WriteFile("DUDU.BAT", ExpectedBatch("C:\\ACAD\\LAYERS.SCR"));
  drive.WriteFile("ACAD/ACAD.EXE", "MZ");
  // A drawing line with an escape sequence (clear the screen) and a CP437
  // letter in it.
  const std::string drawing = "C:\\\x1b[2J\x82T";
  drive.WriteFile("ACAD/LAYERS.SCR", ExpectedScript("", {drawing}, "F", "*", EndForm::kEnd));
  LaunchOptions options = Options();
  options.args = {"--check"};
  // Read as FAT media are: the CP437 letter alone is no finding.
  options.env["MIRVADEX_CP437_DRIVES"] = "C";
  Start(options);
  EXPECT_EQ(s().WaitForExit(), 1);
  // The Esc is also a key AutoCAD would take.
  EXPECT_EQ(RowWith(s(), "C:\\ACAD\\LAYERS.SCR: line 2 holds Esc", 1), 1) << s().Dump();
  EXPECT_EQ(RowWith(s(), drawing + ".DWG: missing: ", 1), 2) << s().Dump();
  EXPECT_EQ(RowWith(s(), "1 drawing checked, 2 findings", 1), 3) << s().Dump();
}

TEST_F(Startup, InputThatIsNotATerminalExitsOne) {
  LaunchOptions options = Options();
  options.stdin_pipe = true;
  Start(options);
  EXPECT_EQ(s().WaitForExit(), 1);
  EXPECT_NE(s().error_output(), "");
  // This sequence hides the cursor.
  EXPECT_EQ(s().received().find("\x1b[?25l"), std::string::npos) << "the screen was taken over";
}

struct SizeCase {
  int rows;
  int cols;
  // True when the menu must appear, false when the program must exit with 1.
  bool runs;
};

class TerminalSize : public MirvadexTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(TerminalSize, SmallerThan80By25IsRefused) {
  LaunchOptions options = Options();
  options.rows = GetParam().rows;
  options.cols = GetParam().cols;
  Start(options);
  if (GetParam().runs) {
    ASSERT_TRUE(AtMenu());
    // Ctrl+C at the menu does not end the program at once: it asks for a key first, and the status
    // is then 0.
    s().Send(keys::kCtrlC);
    ASSERT_TRUE(s().WaitForText(4, 1, "Hit any key to return to system"));
    EXPECT_EQ(s().PressUntilExit("x"), 0);
  } else {
    EXPECT_EQ(s().WaitForExit(), 1);
    EXPECT_NE(s().error_output().find("80"), std::string::npos) << s().error_output();
  }
}

// Rows come first, then columns. The refused sizes are one short in both, in rows alone and in
// columns alone, so each limit is tested by itself.
INSTANTIATE_TEST_SUITE_P(Sizes, TerminalSize,
                         ::testing::Values(SizeCase{24, 79, false}, SizeCase{24, 80, false},
                                           SizeCase{25, 79, false}, SizeCase{30, 100, true}));

}  // namespace
}  // namespace mirvadex::e2e
