// `mirvadex --watch` with a stand-in for DOS (tests/e2e/watch/dudu.sh) that
// renames a real per-drawing set's markers as C:\DUDU does and hangs on the
// drawings that HANG.TXT names.
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "dos_support.h"
#include "mirvadex_fixture.h"

namespace mirvadex::e2e {
namespace {

using namespace std::chrono_literals;

// The order matters: the set numbers its drawings in it, so PLAN1 has marker 0001 and PLAN5 has
// 0005, and the tests compare Markers() position by position with this list.
const std::vector<std::string> kFive = {"PLAN1", "PLAN2", "PLAN3", "PLAN4", "PLAN5"};

// The process groups of the commands a watch's output says it started.
std::vector<long> CommandGroups(const std::string& output) {
  std::vector<long> groups;
  // Matches both the first start, "the command started (process 41)", and a restart, "the command
  // started again (restart 1, process 57)". In the second form the optional group has already
  // taken the opening parenthesis, hence the optional one before "process". Capture 1 is the
  // number, here 41 or 57.
  const std::regex started(R"(the command started (?:again \(restart \d+, )?\(?process (\d+)\))");
  for (std::sregex_iterator it(output.begin(), output.end(), started), end; it != end; ++it) {
    groups.push_back(std::stol((*it)[1]));
  }
  return groups;
}

// A negative pid addresses the whole process group, and signal 0 only tests for it without sending
// anything. Only ESRCH counts as gone: a failure such as EPERM means that a process is still
// there. The group must be above 1, since kill gives 0 and -1 other meanings.
bool GroupGone(long group) { return ::kill(static_cast<pid_t>(-group), 0) != 0 && errno == ESRCH; }

class Watch : public MirvadexTest {
 protected:
  // Five drawings, and their set as mirvadex --per-drawing writes it.
  ::testing::AssertionResult PrepareSet() {
    drive.MakeDir("ACAD/PROJECTS");
    for (const auto& name : kFive) drive.WriteFile("ACAD/PROJECTS/" + name + ".DWG", "AC1009\r\n");
    LaunchOptions options = Options();
    options.args = {"--per-drawing"};
    Start(options);
    // The failure is handed back rather than asserted here, so that the caller's ASSERT_TRUE stops
    // the test before it watches a set that was never written.
    if (auto ok = RunDefaultJob("f", "WALLS"); !ok) return ok;
    s().Type("x");
    if (const int status = s().WaitForExit(); status != 0) {
      return ::testing::AssertionFailure() << "mirvadex --per-drawing ended with " << status;
    }
    return ::testing::AssertionSuccess();
  }
  // The drawing is named without its .DWG, and the line ends in CR LF.
  void Hang(std::string_view drawing) {
    drive.WriteFile("ACAD/HANG.TXT", "c:\\acad\\projects\\" + std::string(drawing) + "\r\n");
  }
  // mirvadex --watch with the stand-in for its command.
  std::vector<std::string> WatchArgs(std::string_view limit, std::string_view step = "0.1") const {
    return {"--watch",
            "--limit",
            std::string(limit),
            "--",
            "sh",
            std::string(MIRVADEX_SOURCE_DIR) + "/tests/e2e/watch/dudu.sh",
            (drive.root() / "ACAD" / "LAYERS").string(),
            (drive.root() / "ACAD" / "PROJECTS").string(),
            std::string(step)};
  }
  // For the tests that compare the output as plain text; those that look at the screen pass the
  // same WatchArgs to Start instead. The arguments are taken by value because the program's path
  // is put in front of them.
  Ran RunWatch(std::vector<std::string> args) {
    args.insert(args.begin(), MIRVADEX_BINARY);
    return RunProgram(args, {{"MIRVADEX_DRIVE_C", drive.root().string()}}, drive.root(), 60s);
  }
  std::string Marker(int n) const {
    // The first extension found wins, so a .TDO left beside a .DON would show as ".TDO" and fail
    // the comparison. The fixed "000" limits n to one digit.
    for (const char* extension : {".TDO", ".RUN", ".STP", ".DON"}) {
      const std::string name = "ACAD/LAYERS/000" + std::to_string(n) + extension;
      if (drive.Exists(name)) return extension;
    }
    return "none";
  }
  std::vector<std::string> Markers() const {
    std::vector<std::string> markers;
    for (int n = 1; n <= 5; ++n) markers.push_back(Marker(n));
    return markers;
  }
};

TEST_F(Watch, AHungDrawingEndsTheCommandWithItsTreeAndTheNightGoesOnWithTheNext) {
  ASSERT_TRUE(PrepareSet());
  Hang("PLAN3");
  const Ran watched = RunWatch(WatchArgs("2s"));
  EXPECT_EQ(watched.status, 1) << watched.out;
  EXPECT_EQ(Markers(), (std::vector<std::string>{".DON", ".DON", ".STP", ".DON", ".DON"})) << watched.out;
  EXPECT_FALSE(drive.Exists("ACAD/LAYERS/RUNNING.NOW"));
  // One line an event, then the check's report.
  for (const std::string_view said : {
           "c:\\acad\\projects\\PLAN3.DWG: hung: still running after 2s, the limit: ending the command\n",
           "the command and every process it started have ended\n",
           "c:\\acad\\projects\\PLAN3.DWG: stopped part-way, after 2s\n",
           "c:\\acad\\projects\\PLAN5.DWG: finished and saved, after ",
           "\nc:\\acad\\projects\\PLAN3.DWG: started, AutoCAD did not return",
           "\nc:\\acad\\projects\\PLAN4.DWG: finished and saved\n",
       }) {
    // The strings that begin with a line break must stand at the start of a line, which tells the
    // closing report from the event lines. The one for PLAN5 stops before the duration, which
    // varies.
    EXPECT_NE(watched.out.find(said), std::string::npos) << said << "\n" << watched.out;
  }
  const std::vector<long> groups = CommandGroups(watched.out);
  // Two starts: the first command reached PLAN3 and was ended there, and the second ran PLAN4 and
  // PLAN5.
  ASSERT_EQ(groups.size(), 2u) << watched.out;
  for (const long group : groups) EXPECT_TRUE(GroupGone(group)) << group;
  // The log holds the same events, in DOS's line ends.
  const auto log = drive.ReadFile("DUDU.LOG");
  ASSERT_TRUE(log);
  EXPECT_NE(log->find("PLAN3.DWG: stopped part-way, after 2s\r\n"), std::string::npos) << *log;
  // Splitting at CR LF must give as many lines as there are LFs; an LF without its CR would make
  // the two counts differ.
  EXPECT_EQ(SplitCrLf(*log).size(), static_cast<std::size_t>(std::count(log->begin(), log->end(), '\n')));
}

TEST_F(Watch, OnATerminalOneLineShowsTheNightInPlaceAndNoticesStandAboveIt) {
  ASSERT_TRUE(PrepareSet());
  Hang("PLAN2");
  LaunchOptions options = Options();
  options.args = WatchArgs("3s", "0.3");
  Start(options);
  // The counts add up to four, 1 done and 3 to do; the fifth drawing is PLAN2, named as the one
  // running.
  ASSERT_TRUE(
      s().WaitUntil([&] { return RowWith(s(), "1 done, 0 not saved, 0 stopped, 3 to do; PLAN2 ") == 1; },
                    "the line on the first row"));
  // The notice takes row 1, where the line was, so the line has moved down below it.
  ASSERT_TRUE(s().WaitUntil([&] { return RowWith(s(), "PLAN2.DWG: hung: still running after 3s") == 1; },
                            "the notice above the line"));
  EXPECT_EQ(s().WaitForExit(20s), 1);
  // Notices only: the drawings' own starts and ends were on the line.
  EXPECT_EQ(RowWith(s(), "PLAN1.DWG: started"), 0) << s().Dump();
  EXPECT_NE(RowWith(s(), "the command started again (restart 1"), 0) << s().Dump();
  EXPECT_NE(RowWith(s(), "every drawing of the night has ended; the night's log is C:\\DUDU.LOG"), 0)
      << s().Dump();
  EXPECT_EQ(RowWith(s(), " to do; "), 0) << "the line is taken off at the end\n" << s().Dump();
}

TEST_F(Watch, CtrlCEndsTheCommandAndTheWatchAndALaterWatchGoesOn) {
  ASSERT_TRUE(PrepareSet());
  Hang("PLAN2");
  LaunchOptions options = Options();
  // A limit far longer than the test needs, so that Ctrl+C and not the limit ends the hung
  // drawing.
  options.args = WatchArgs("60s");
  Start(options);
  // Ctrl+C must wait for drawing 2 to be running, or the markers expected below would depend on
  // timing.
  ASSERT_TRUE(s().WaitUntil([&] { return RowWith(s(), "to do; PLAN2 ") != 0; }, "drawing 2 running"));
  s().Type(keys::kCtrlC);
  EXPECT_EQ(s().WaitForExit(20s), 1);
  EXPECT_NE(RowWith(s(), "stopped by the user: ending the command"), 0) << s().Dump();
  EXPECT_EQ(Markers(), (std::vector<std::string>{".DON", ".RUN", ".TDO", ".TDO", ".TDO"}));
  EXPECT_FALSE(drive.Exists("ACAD/LAYERS/RUNNING.NOW")) << "its DOS is gone";
  const auto log = drive.ReadFile("DUDU.LOG");
  ASSERT_TRUE(log);
  for (const long group : CommandGroups(*log)) EXPECT_TRUE(GroupGone(group)) << group;

  // With nothing left to hang on, PLAN2 would end as .DON if it were run again. The .STP below
  // therefore shows that the interrupted drawing is marked stopped and passed over, which is also
  // why the status is 1.
  std::filesystem::remove(*drive.Find("ACAD/HANG.TXT"));
  const Ran again = RunWatch(WatchArgs("60s"));
  EXPECT_EQ(again.status, 1) << again.out;
  EXPECT_EQ(Markers(), (std::vector<std::string>{".DON", ".STP", ".DON", ".DON", ".DON"})) << again.out;
}

TEST_F(Watch, ACommandThatEndsWithDrawingsToDoIsNotStartedAgain) {
  ASSERT_TRUE(PrepareSet());
  // "true" exits at once with status 0 and touches no marker, so all five drawings are still to
  // do. Starting it again could go on without end.
  const Ran watched = RunWatch({"--watch", "--", "true"});
  EXPECT_EQ(watched.status, 1) << watched.out;
  EXPECT_EQ(CommandGroups(watched.out).size(), 1u) << watched.out;
  EXPECT_NE(watched.out.find("the command ended by itself (status 0)\n"), std::string::npos) << watched.out;
  EXPECT_NE(
      watched.out.find("the command ended with 5 drawings still to do: the watch stops (what it said is in "
                       "C:\\DUDU.OUT)\n"),
      std::string::npos)
      << watched.out;
}

TEST_F(Watch, ANightAlreadyOverIsOnlyReportedAndEndsWellOnlyWhenEveryDrawingWasSaved) {
  ASSERT_TRUE(PrepareSet());
  for (int n = 1; n <= 5; ++n) {
    const std::string marker = "ACAD/LAYERS/000" + std::to_string(n);
    std::filesystem::rename(drive.At(marker + ".TDO"), drive.At(marker + ".DON"));
  }
  const auto save = [&](std::string_view name) {
    // A drawing counts as saved when it is newer than its script; a minute ahead of the clock puts
    // it clearly past the scripts just written.
    drive.SetMtime("ACAD/PROJECTS/" + std::string(name) + ".DWG", std::time(nullptr) + 60);
  };
  // Leaves out PLAN5, so one unsaved drawing among five is enough for status 1.
  for (int n = 0; n < 4; ++n) save(kFive[n]);
  const Ran one_not_saved = RunWatch({"--watch", "--", "true"});
  EXPECT_EQ(one_not_saved.status, 1) << one_not_saved.out;
  EXPECT_TRUE(
      one_not_saved.out.starts_with("nothing to watch: every drawing of C:\\DUDU.BAT has been started\n"))
      << one_not_saved.out;
  EXPECT_NE(one_not_saved.out.find("\nc:\\acad\\projects\\PLAN5.DWG: finished but not saved"),
            std::string::npos)
      << one_not_saved.out;
  save(kFive[4]);
  const Ran all_saved = RunWatch({"--watch", "--", "true"});
  EXPECT_EQ(all_saved.status, 0) << all_saved.out;
  EXPECT_FALSE(drive.Exists("DUDU.LOG")) << "nothing started, nothing logged";
}

TEST_F(Watch, WhatCannotBeWatchedIsRefused) {
  // Has to come before PrepareSet, which writes the batch file.
  const Ran no_batch = RunWatch({"--watch", "--", "true"});
  EXPECT_EQ(no_batch.status, 1);
  EXPECT_EQ(no_batch.out, "mirvadex: there is no C:\\DUDU.BAT: run mirvadex --per-drawing first\n");
  // No command, a limit without a unit, and a command without "--" before it: usage errors end
  // with 2, while a drive that cannot be watched ends with 1.
  for (const std::vector<std::string>& usage : {std::vector<std::string>{"--watch"},
                                                {"--watch", "--limit", "5", "--", "true"},
                                                {"--watch", "true"}}) {
    const Ran refused = RunWatch(usage);
    EXPECT_EQ(refused.status, 2) << refused.out;
    EXPECT_EQ(std::count(refused.out.begin(), refused.out.end(), '\n'), 1) << refused.out;
  }

  ASSERT_TRUE(PrepareSet());
  // Written only after PrepareSet, because mirvadex --per-drawing itself refuses to start while
  // this mark is there.
  drive.WriteFile("ACAD/LAYERS/RUNNING.NOW", "running\r\n");
  const Ran running = RunWatch({"--watch", "--", "true"});
  EXPECT_EQ(running.status, 1);
  EXPECT_NE(running.out.find("RUNNING.NOW says that a DOS has been running C:\\DUDU since "),
            std::string::npos)
      << running.out;
  EXPECT_FALSE(drive.Exists("DUDU.LOG")) << "nothing started, nothing logged";
}

}  // namespace
}  // namespace mirvadex::e2e
