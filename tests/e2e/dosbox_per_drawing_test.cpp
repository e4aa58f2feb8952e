// The per-drawing run proven in a real DOS.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dosbox_support.h"
#include "mirvadex_fixture.h"

namespace mirvadex::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The per-drawing run in DOS, with ACAD.COM (tests/e2e/dos/acad.asm) for
// AutoCAD: it logs each start, and saves the drawing its script names unless
// BAD.TXT names it. Each scene is a drive C (and D) that its own run of
// mirvadex --per-drawing prepared; one DOSBox start runs every scene's
// C:\DUDU in turn, since each start of DOSBox costs seconds.
struct Scene {
  std::string name;
  ScratchDrive c;
  ScratchDrive d;
  std::string drawing_dir;  // DrawingDir as the scripts name it
  std::string host_dir;     // where the drawings are, as the host spells it
  char drawings_drive = 'C';
  // How DOS is told to run C:\DUDU.BAT.
  std::string start = "c:\ncd \\\ncall C:\\DUDU.BAT";
  ScratchDrive& Drawings() { return drawings_drive == 'D' ? d : c; }
  std::map<std::string, std::string> Env() const {
    return {{"MIRVADEX_DRIVE_C", c.root().string()}, {"MIRVADEX_DRIVE_D", d.root().string()}};
  }
  std::string Log() const { return c.ReadFile("ACAD/ACAD.LOG").value_or(""); }
  // The set folder's entries, sorted.
  std::vector<std::string> Set() const {
    std::vector<std::string> names;
    for (const auto& path : c.Listing()) {
      if (path.starts_with("ACAD/LAYERS/")) names.push_back(path.substr(12));
    }
    return names;
  }
  // Drawing n's marker moved from `from` to `to`, as the batch file's REN does.
  void Move(int n, std::string_view from, std::string_view to) {
    const std::string base = "ACAD/LAYERS/000" + std::to_string(n);
    const auto marker = c.Find(base + std::string(from));
    ASSERT_TRUE(marker) << base << from;
    fs::rename(*marker, marker->parent_path() / ("000" + std::to_string(n) + std::string(to)));
  }
  // The markers of drawings 1 to 5 by their extensions, ".TDO" ... ".DON".
  std::string Markers() const {
    std::string markers;
    for (const auto& entry : Set()) {
      if (!entry.ends_with(".SCR") && !entry.ends_with(".SET")) markers += entry.substr(4) + " ";
    }
    return markers;
  }
};

const std::vector<std::string> kFive = {"PLAN1", "PLAN2", "PLAN3", "PLAN4", "PLAN5"};

class PerDrawingDosBox : public MirvadexTest {
 protected:
  void SetUp() override {
    binary_ = DosBoxBinary();
    if (!binary_) GTEST_SKIP() << kNoDosBox;
    if (std::string_view(MIRVADEX_ACAD_COM).empty())
      GTEST_SKIP() << "nasm is not installed (Debian package nasm): no stand-in for AutoCAD";
  }
  // Lays out the five drawings and ACAD.COM, and runs mirvadex --per-drawing
  // with `dir` and `end` typed.
  ::testing::AssertionResult Prepare(Scene& scene, std::string_view dir, std::string_view end);
  ::testing::AssertionResult RunMirvadex(Scene& scene, std::string_view dir, std::string_view end);
  // Runs C:\DUDU of every scene, in order, in one DOSBox.
  ::testing::AssertionResult RunDosBox(const std::vector<Scene*>& scenes);
  Ran Mirvadex(Scene& scene, const std::string& arg) {
    return RunProgram({MIRVADEX_BINARY, arg}, scene.Env(), scene.c.root(), 30s);
  }
  // Whether AutoCAD's stand-in saved the drawing.
  static bool Saved(Scene& scene, const std::string& name) {
    const auto text = scene.Drawings().ReadFile(scene.host_dir + "/" + name + ".DWG");
    return text && text->ends_with(" saved\r\n");
  }
  // The log a run of the given drawings' scripts leaves (numbers from 1).
  static std::string Starts(const std::vector<int>& numbers) {
    std::string log;
    for (const int n : numbers) log += " ACAD C:\\ACAD\\LAYERS\\000" + std::to_string(n) + ".SCR\r\n";
    return log;
  }

  std::optional<std::string> binary_;
  std::string cannot_start_;  // why DOSBox did not start, when it did not
  ScratchDrive box;           // DOSBox's own files, and drive Y for what DOS reports
};

::testing::AssertionResult PerDrawingDosBox::Prepare(Scene& scene, std::string_view dir,
                                                     std::string_view end) {
  for (const auto& name : kFive)
    scene.Drawings().WriteFile(scene.host_dir + "/" + name + ".DWG", "AC1004\r\n");
  std::ifstream com(MIRVADEX_ACAD_COM, std::ios::binary);
  scene.c.WriteFile("ACAD/ACAD.COM", std::string(std::istreambuf_iterator<char>(com), {}));
  return RunMirvadex(scene, dir, end);
}

::testing::AssertionResult PerDrawingDosBox::RunMirvadex(Scene& scene, std::string_view dir,
                                                         std::string_view end) {
  LaunchOptions options = Options();
  options.args = {"--per-drawing"};
  options.env = scene.Env();
  Start(options);
  if (auto ok = ChooseLayers("f", "WALLS"); !ok) return ok;
  if (auto ok = AnswerDirectoryAndPattern(dir, ""); !ok) return ok;
  if (auto ok = AnswerEndOptionAndScript(end, ""); !ok) return ok;
  if (auto ok = s().WaitForText(18, 4, kComplete); !ok) return ok;
  s().Type("x");
  if (const int status = s().WaitForExit(); status != 0) {
    return ::testing::AssertionFailure() << scene.name << ": mirvadex ended with " << status;
  }
  // The whole run's script is written as ever, beside the drawings' own.
  const auto whole = scene.c.ReadFile("ACAD/LAYERS.SCR");
  const auto expected = ExpectedScript(scene.drawing_dir, kFive, "F", "WALLS",
                                       end == "n"   ? EndForm::kNone
                                       : end == "c" ? EndForm::kClean
                                                    : EndForm::kEnd);
  if (whole != expected)
    return ::testing::AssertionFailure() << scene.name << ": the whole run's script differs";
  // Each drawing's script and its marker "to do", and the stamp, which the
  // batch file checks first.
  const std::vector<std::string> set = scene.Set();
  if (set.size() != 11 || !set.back().ends_with(".SET") || scene.Markers() != ".TDO .TDO .TDO .TDO .TDO ")
    return ::testing::AssertionFailure()
           << scene.name << ": the set folder holds " << ::testing::PrintToString(set);
  const std::string id = set.back().substr(0, set.back().find('.'));
  if (scene.c.ReadFile("DUDU.BAT") != ExpectedPerDrawingBatch("C:\\ACAD\\LAYERS", id, 5))
    return ::testing::AssertionFailure() << scene.name << ": the batch file differs";
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult PerDrawingDosBox::RunDosBox(const std::vector<Scene*>& scenes) {
  std::ofstream conf(box.root() / "dosbox.conf", std::ios::trunc);
  conf << kDosBoxSettings << "mount y \"" << box.root().string() << "\"\n"
       << "echo started>Y:\\STARTED.TXT\n";
  for (std::size_t i = 0; i < scenes.size(); ++i) {
    if (i > 0) conf << "z:\nmount -u c\nmount -u d\n";
    conf << "mount c \"" << scenes[i]->c.root().string() << "\"\n"
         << "mount d \"" << scenes[i]->d.root().string() << "\"\n"
         << scenes[i]->start << "\n"
         << "echo " << scenes[i]->name << ">>Y:\\DONE.TXT\n";
  }
  conf << "exit\n";
  conf.close();
  fs::remove(box.root() / "DONE.TXT");
  const Ran dosbox = RunProgram({*binary_, "-conf", (box.root() / "dosbox.conf").string()},
                                DosBoxEnv(box.root()), box.root(), 90s);
  if (auto why = CannotStart(dosbox, box.Exists("STARTED.TXT"))) {
    cannot_start_ = *why;
    return ::testing::AssertionSuccess();
  }
  std::string names;
  for (const Scene* scene : scenes) names += scene->name + "\r\n";
  if (box.ReadFile("DONE.TXT") != names) {
    return ::testing::AssertionFailure() << "DOS did not reach the end of its commands\n" << dosbox.out;
  }
  return ::testing::AssertionSuccess();
}

TEST_F(PerDrawingDosBox, OneBadDrawingCostsOnlyItselfAndARunGoesOnWhereItStopped) {
  // End on drive C with the 3rd drawing one AutoCAD cannot open.
  Scene bad{"BAD", {}, {}, "c:\\acad\\projects\\", "ACAD/PROJECTS"};
  ASSERT_TRUE(Prepare(bad, "", "e"));
  bad.c.WriteFile("ACAD/BAD.TXT", "c:\\acad\\projects\\PLAN3\r\n");
  // No BAK on drive D, stopped in the 3rd drawing (DOS killed, or a reset):
  // two are done, the 3rd still marked running.
  Scene resume{"RESUME", {}, {}, "D:\\DRAWINGS\\", "DRAWINGS", 'D'};
  ASSERT_TRUE(Prepare(resume, "D:\\DRAWINGS", "n"));
  resume.Move(1, ".TDO", ".DON");
  resume.Move(2, ".TDO", ".DON");
  resume.Move(3, ".TDO", ".RUN");
  // Clean, over an old set whose drawings were all marked finished.
  Scene renewed{"RENEWED", {}, {}, "c:\\acad\\projects\\", "ACAD/PROJECTS"};
  ASSERT_TRUE(Prepare(renewed, "", "e"));
  for (int n = 1; n <= 5; ++n) renewed.Move(n, ".TDO", ".DON");
  ASSERT_TRUE(RunMirvadex(renewed, "", "c"));
  // CALL C:\DUDU.BAT typed at DOSBox's own Z: prompt.
  Scene from_z{"FROMZ", {}, {}, "c:\\acad\\projects\\", "ACAD/PROJECTS"};
  ASSERT_TRUE(Prepare(from_z, "", "e"));
  from_z.start = "z:\ncall C:\\DUDU.BAT";
  // No AutoCAD in C:\ACAD: the batch file says so, and no marker moves.
  Scene no_acad{"NOACAD", {}, {}, "c:\\acad\\projects\\", "ACAD/PROJECTS"};
  ASSERT_TRUE(Prepare(no_acad, "", "e"));
  fs::remove(*no_acad.c.Find("ACAD/ACAD.COM"));
  no_acad.start = "c:\ncd \\\ncommand /c C:\\DUDU.BAT >Y:\\NOACAD.TXT";

  // A directory where drawing 2's marker "to do" stands: DOSBox 0.74's IF
  // EXIST finds it and its REN renames it, so the drawing is started, as
  // --check says beforehand.
  Scene dir_marker{"DIRMARK", {}, {}, "c:\\acad\\projects\\", "ACAD/PROJECTS"};
  ASSERT_TRUE(Prepare(dir_marker, "", "e"));
  fs::remove(*dir_marker.c.Find("ACAD/LAYERS/0002.TDO"));
  fs::create_directory(dir_marker.c.root() / "ACAD" / "LAYERS" / "0002.TDO");
  const Ran told = Mirvadex(dir_marker, "--check");
  EXPECT_EQ(told.status, 1);
  EXPECT_NE(told.out.find("c:\\acad\\projects\\PLAN2.DWG: C:\\ACAD\\LAYERS\\0002.TDO is a directory, not a "
                          "marker: DOSBox 0.74 and Staging take it for one and start the drawing, MS-DOS and "
                          "DOSBox-X skip it\n"),
            std::string::npos)
      << told.out;

  ASSERT_TRUE(RunDosBox({&bad, &resume, &renewed, &from_z, &no_acad, &dir_marker}));
  if (!cannot_start_.empty()) GTEST_SKIP() << cannot_start_;
  EXPECT_EQ(bad.Log(), Starts({1, 2, 3, 4, 5}));
  for (const auto& name : kFive) EXPECT_EQ(Saved(bad, name), name != "PLAN3") << name;
  // Every marker is done, and the set is no longer marked running.
  EXPECT_EQ(bad.Markers(), ".DON .DON .DON .DON .DON ");
  EXPECT_EQ(resume.Log(), Starts({4, 5}));
  for (const auto& name : kFive) EXPECT_EQ(Saved(resume, name), name >= "PLAN4") << name;
  EXPECT_EQ(resume.Markers(), ".DON .DON .STP .DON .DON ");
  EXPECT_EQ(renewed.Log(), Starts({1, 2, 3, 4, 5}));
  for (const auto& name : kFive) EXPECT_TRUE(Saved(renewed, name)) << name;
  EXPECT_EQ(from_z.Log(), Starts({1, 2, 3, 4, 5}));
  EXPECT_EQ(from_z.Markers(), ".DON .DON .DON .DON .DON ");
  EXPECT_EQ(dir_marker.Log(), Starts({1, 2, 3, 4, 5}));
  EXPECT_TRUE(fs::is_directory(dir_marker.c.root() / "ACAD" / "LAYERS" / "0002.DON"));
  EXPECT_EQ(no_acad.Log(), "");
  EXPECT_EQ(no_acad.Markers(), ".TDO .TDO .TDO .TDO .TDO ");
  EXPECT_NE(
      box.ReadFile("NOACAD.TXT").value_or("").find("No ACAD.COM or ACAD.EXE in C:\\ACAD: no drawing started"),
      std::string::npos)
      << box.ReadFile("NOACAD.TXT").value_or("(no output)");

  const Ran check = Mirvadex(bad, "--check");
  EXPECT_EQ(check.status, 1) << check.out;
  EXPECT_NE(check.out.find("c:\\acad\\projects\\PLAN2.DWG: finished and saved\n"), std::string::npos)
      << check.out;
  EXPECT_NE(check.out.find("c:\\acad\\projects\\PLAN3.DWG: finished but not saved\n"), std::string::npos)
      << check.out;
  EXPECT_NE(check.out.find("\n4 of 5 done, 1 not saved, 0 not started\n"), std::string::npos) << check.out;
  const Ran resumed = Mirvadex(resume, "--check");
  EXPECT_NE(resumed.out.find("D:\\DRAWINGS\\PLAN1.DWG: finished but not saved\n"), std::string::npos)
      << resumed.out;  // marked finished, yet never saved in this run
  EXPECT_NE(
      resumed.out.find("D:\\DRAWINGS\\PLAN3.DWG: started, AutoCAD did not return (hung, killed or reset)\n"),
      std::string::npos)
      << resumed.out;
  EXPECT_NE(resumed.out.find("\n2 of 5 done, 2 not saved, 1 stopped, 0 not started\n"), std::string::npos)
      << resumed.out;

  // Only the drawing that did not save runs again, once it opens.
  const Ran redo = Mirvadex(bad, "--redo-unsaved");
  EXPECT_EQ(redo.status, 0) << redo.out;
  EXPECT_EQ(redo.out,
            "run again: c:\\acad\\projects\\PLAN3.DWG\n1 marker set back to do: C:\\DUDU in DOS starts that "
            "drawing again\n");
  EXPECT_EQ(bad.Markers(), ".DON .DON .TDO .DON .DON ");
  fs::remove(*bad.c.Find("ACAD/BAD.TXT"));
  fs::remove(*bad.c.Find("ACAD/ACAD.LOG"));
  ASSERT_TRUE(RunDosBox({&bad}));
  if (!cannot_start_.empty()) GTEST_SKIP() << cannot_start_;
  EXPECT_EQ(bad.Log(), Starts({3}));
  EXPECT_TRUE(Saved(bad, "PLAN3"));
  const Ran done = Mirvadex(bad, "--check");
  EXPECT_EQ(done.status, 0) << done.out;
  EXPECT_NE(done.out.find("\n5 of 5 done, 0 not saved, 0 not started\n"), std::string::npos) << done.out;
}

}  // namespace
}  // namespace mirvadex::e2e
