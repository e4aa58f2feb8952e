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
  ScratchDrive& Drawings() { return drawings_drive == 'D' ? d : c; }
  std::map<std::string, std::string> Env() const {
    return {{"MIRVADEX_DRIVE_C", c.root().string()}, {"MIRVADEX_DRIVE_D", d.root().string()}};
  }
  std::string Log() const { return c.ReadFile("ACAD/ACAD.LOG").value_or(""); }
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
         << "c:\ncd \\\ncall C:\\DUDU.BAT\n"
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
  // No BAK on drive D, stopped after the 2nd drawing: their markers are left.
  Scene resume{"RESUME", {}, {}, "D:\\DRAWINGS\\", "DRAWINGS", 'D'};
  ASSERT_TRUE(Prepare(resume, "D:\\DRAWINGS", "n"));
  resume.c.WriteFile("ACAD/LAYERS/0001.DON", "done\r\n");
  resume.c.WriteFile("ACAD/LAYERS/0002.DON", "done\r\n");
  // Clean, over an old set whose drawings were all marked finished.
  Scene renewed{"RENEWED", {}, {}, "c:\\acad\\projects\\", "ACAD/PROJECTS"};
  ASSERT_TRUE(Prepare(renewed, "", "e"));
  for (int n = 1; n <= 5; ++n)
    renewed.c.WriteFile("ACAD/LAYERS/000" + std::to_string(n) + ".DON", "done\r\n");
  ASSERT_TRUE(RunMirvadex(renewed, "", "c"));

  ASSERT_TRUE(RunDosBox({&bad, &resume, &renewed}));
  if (!cannot_start_.empty()) GTEST_SKIP() << cannot_start_;
  EXPECT_EQ(bad.Log(), Starts({1, 2, 3, 4, 5}));
  for (const auto& name : kFive) EXPECT_EQ(Saved(bad, name), name != "PLAN3") << name;
  EXPECT_EQ(resume.Log(), Starts({3, 4, 5}));
  for (const auto& name : kFive) EXPECT_EQ(Saved(resume, name), name >= "PLAN3") << name;
  EXPECT_EQ(renewed.Log(), Starts({1, 2, 3, 4, 5}));
  for (const auto& name : kFive) EXPECT_TRUE(Saved(renewed, name)) << name;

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
  EXPECT_NE(resumed.out.find("\n3 of 5 done, 2 not saved, 0 not started\n"), std::string::npos)
      << resumed.out;

  // Only the drawing that did not save runs again, once it opens.
  const Ran redo = Mirvadex(bad, "--redo-unsaved");
  EXPECT_EQ(redo.status, 0) << redo.out;
  EXPECT_EQ(redo.out,
            "run again: c:\\acad\\projects\\PLAN3.DWG\n1 marker removed: C:\\DUDU in DOS starts that drawing "
            "again\n");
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
