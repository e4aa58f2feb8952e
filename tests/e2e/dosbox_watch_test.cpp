// mirvadex --watch carrying DOSBox through a night, with the stand-in
// AutoCAD (tests/e2e/dos/acad.asm) told to hang by HANG.TXT.
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "dos_support.h"
#include "mirvadex_fixture.h"

namespace mirvadex::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::vector<std::string> kFive = {"PLAN1", "PLAN2", "PLAN3", "PLAN4", "PLAN5"};

class WatchDosBox : public MirvadexTest {
 protected:
  void SetUp() override {
    if (auto why = WhyMissing(DosKind::kDosBox)) GTEST_SKIP() << *why;
    if (std::string_view(MIRVADEX_ACAD_COM).empty())
      GTEST_SKIP() << "nasm is not installed (Debian package nasm): no stand-in for AutoCAD";
    // The night's DOSBox, set up as the manual page says.
    dosbox_ = DosBoxCommandFor(box.root(), {DosSession{{{'C', drive.root()}}, {"C:", "CALL C:\\DUDU"}}});
    ASSERT_TRUE(dosbox_);
  }
  // Five drawings, ACAD.COM and their set, from mirvadex --per-drawing.
  ::testing::AssertionResult Prepare() {
    for (const auto& name : kFive) drive.WriteFile("ACAD/PROJECTS/" + name + ".DWG", "AC1004\r\n");
    std::ifstream com(MIRVADEX_ACAD_COM, std::ios::binary);
    drive.WriteFile("ACAD/ACAD.COM", std::string(std::istreambuf_iterator<char>(com), {}));
    LaunchOptions options = Options();
    options.args = {"--per-drawing"};
    Start(options);
    if (auto ok = RunDefaultJob("f", "WALLS"); !ok) return ok;
    s().Type("x");
    if (const int status = s().WaitForExit(); status != 0) {
      return ::testing::AssertionFailure() << "mirvadex --per-drawing ended with " << status;
    }
    return ::testing::AssertionSuccess();
  }
  void Hang(std::string_view drawing) {
    drive.WriteFile("ACAD/HANG.TXT", "c:\\acad\\projects\\" + std::string(drawing) + "\r\n");
  }
  std::map<std::string, std::string> Env() const {
    auto env = dosbox_->env;
    env["MIRVADEX_DRIVE_C"] = drive.root().string();
    return env;
  }
  std::vector<std::string> WatchArgs(std::string_view limit) const {
    std::vector<std::string> args = {"--watch", "--limit", std::string(limit), "--"};
    args.insert(args.end(), dosbox_->argv.begin(), dosbox_->argv.end());
    return args;
  }
  Ran RunWatch(std::string_view limit) {
    std::vector<std::string> args = WatchArgs(limit);
    args.insert(args.begin(), MIRVADEX_BINARY);
    return RunProgram(args, Env(), drive.root(), 120s);
  }
  // Why this run of DOSBox proves nothing, where DOSBox says it cannot start
  // here. One that ended before its first line without saying so is broken,
  // and the test goes on to fail.
  std::optional<std::string> CannotStart(const std::string& said) const {
    if (box.Exists("STARTED.TXT")) return std::nullopt;
    const std::string out = drive.ReadFile("DUDU.OUT").value_or("");
    if (out.find(kDosBoxCannotStart) == std::string::npos) return std::nullopt;
    return "dosbox cannot start here: " + said + out;
  }
  std::string Markers() const {
    std::string markers;
    for (int n = 1; n <= 5; ++n) {
      for (const char* extension : {".TDO", ".RUN", ".STP", ".DON"}) {
        if (drive.Exists("ACAD/LAYERS/000" + std::to_string(n) + extension))
          markers += std::string(extension) + " ";
      }
    }
    return markers;
  }
  std::string Starts() const { return drive.ReadFile("ACAD/ACAD.LOG").value_or(""); }
  static std::string Starting(const std::vector<int>& numbers) {
    std::string log;
    for (const int n : numbers) log += " ACAD C:\\ACAD\\LAYERS\\000" + std::to_string(n) + ".SCR\r\n";
    return log;
  }
  // Whether any process of a command the night's log says it started is left.
  ::testing::AssertionResult NoCommandLeft() const {
    const std::string log = drive.ReadFile("DUDU.LOG").value_or("");
    const std::regex started(R"(process (\d+)\))");
    int commands = 0;
    for (std::sregex_iterator it(log.begin(), log.end(), started), end; it != end; ++it, ++commands) {
      const auto group = static_cast<pid_t>(std::stol((*it)[1]));
      if (::kill(-group, 0) == 0 || errno != ESRCH) return ::testing::AssertionFailure() << "group " << group;
    }
    if (commands == 0) return ::testing::AssertionFailure() << "the log names no command\n" << log;
    return ::testing::AssertionSuccess();
  }

  ScratchDrive box;  // DOSBox's own files, and a drive of its own
  std::optional<DosBoxCommand> dosbox_;
};

TEST_F(WatchDosBox, AHungDrawingCostsOnlyItselfAndASecondWatchFinishesTheNight) {
  ASSERT_TRUE(Prepare());
  Hang("PLAN3");
  const Ran night = RunWatch("3s");
  if (auto why = CannotStart(night.out)) GTEST_SKIP() << *why;
  EXPECT_EQ(night.status, 1) << night.out;
  // DOSBox ended in drawing 3 and started again, which went on with 4 and 5.
  EXPECT_EQ(Starts(), Starting({1, 2, 3, 4, 5}));
  EXPECT_EQ(Markers(), ".DON .DON .STP .DON .DON ") << night.out;
  EXPECT_FALSE(drive.Exists("ACAD/LAYERS/RUNNING.NOW"));
  EXPECT_NE(night.out.find("the command started again (restart 1"), std::string::npos) << night.out;
  EXPECT_NE(night.out.find("\nc:\\acad\\projects\\PLAN3.DWG: started, AutoCAD did not return"),
            std::string::npos)
      << night.out;
  EXPECT_NE(night.out.find("\n4 of 5 done, 0 not saved, 1 stopped, 0 not started\n"), std::string::npos)
      << night.out;
  const std::string log = drive.ReadFile("DUDU.LOG").value_or("");
  EXPECT_NE(log.find("c:\\acad\\projects\\PLAN3.DWG: stopped part-way, after 3s\r\n"), std::string::npos)
      << log;
  EXPECT_TRUE(NoCommandLeft());

  // The hung drawing back to do, and nothing hanging: only it runs.
  const Ran redo = RunProgram({MIRVADEX_BINARY, "--redo-unsaved"}, Env(), drive.root(), 30s);
  ASSERT_EQ(redo.status, 0) << redo.out;
  fs::remove(*drive.Find("ACAD/HANG.TXT"));
  fs::remove(*drive.Find("ACAD/ACAD.LOG"));
  const Ran again = RunWatch("3s");
  EXPECT_EQ(again.status, 0) << again.out;
  EXPECT_EQ(Starts(), Starting({3}));
  EXPECT_EQ(Markers(), ".DON .DON .DON .DON .DON ");
  EXPECT_NE(again.out.find("\n5 of 5 done, 0 not saved, 0 not started\n"), std::string::npos) << again.out;
}

TEST_F(WatchDosBox, CtrlCEndsDosBoxAndTheWatchAndALaterWatchGoesOn) {
  ASSERT_TRUE(Prepare());
  Hang("PLAN2");
  LaunchOptions options = Options();
  options.args = WatchArgs("60s");
  options.env = Env();
  Start(options);
  const auto running = s().WaitUntil([&] { return s().exited() || RowWith(s(), "to do; PLAN2 ") != 0; },
                                     "drawing 2 running", 60s);
  if (s().exited()) {
    if (auto why = CannotStart(s().Dump())) GTEST_SKIP() << *why;
  }
  ASSERT_TRUE(running && !s().exited()) << s().Dump();
  s().Type(keys::kCtrlC);
  EXPECT_EQ(s().WaitForExit(30s), 1);
  EXPECT_EQ(Markers(), ".DON .RUN .TDO .TDO .TDO ") << s().Dump();
  EXPECT_FALSE(drive.Exists("ACAD/LAYERS/RUNNING.NOW")) << "its DOS is gone";
  EXPECT_TRUE(NoCommandLeft());

  fs::remove(*drive.Find("ACAD/HANG.TXT"));
  const Ran later = RunWatch("60s");
  EXPECT_EQ(later.status, 1) << later.out;
  EXPECT_EQ(Starts(), Starting({1, 2, 3, 4, 5}));
  EXPECT_EQ(Markers(), ".DON .STP .DON .DON .DON ") << later.out;
}

}  // namespace
}  // namespace mirvadex::e2e
