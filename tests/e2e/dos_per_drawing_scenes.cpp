// The per-drawing run in DOS, with ACAD.COM (tests/e2e/dos/acad.asm) for
// AutoCAD: it logs each start, and saves the drawing its script names unless
// BAD.TXT names it; on one HANG.TXT names it never returns. Each scene's
// drives were prepared by its own run of mirvadex --per-drawing.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dos_scenes.h"

namespace mirvadex::e2e {

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kFive = {"PLAN1", "PLAN2", "PLAN3", "PLAN4", "PLAN5"};
const std::vector<std::string> kDosLines = {"c:", "cd \\", "call C:\\DUDU.BAT"};

// The set folder's entries, sorted.
std::vector<std::string> Set(const SceneDrives& drives) {
  std::vector<std::string> names;
  for (const auto& path : drives.c.Listing()) {
    if (path.starts_with("ACAD/LAYERS/")) names.push_back(path.substr(12));
  }
  return names;
}

// The markers of drawings 1 to 5 by their extensions, ".TDO" ... ".DON",
// then any other entry but the scripts and the stamp whole (RUNNING.NOW).
std::string Markers(const SceneDrives& drives) {
  std::string markers;
  for (const auto& entry : Set(drives)) {
    if (entry.ends_with(".SCR") || entry.ends_with(".SET")) continue;
    markers += (entry[0] >= '0' && entry[0] <= '9' ? entry.substr(4) : entry) + " ";
  }
  return markers;
}

// Drawing n's marker moved from `from` to `to`, as the batch file's REN does.
::testing::AssertionResult Move(SceneDrives& drives, int n, std::string_view from, std::string_view to) {
  const std::string base = "ACAD/LAYERS/000" + std::to_string(n);
  const auto marker = drives.c.Find(base + std::string(from));
  if (!marker) return ::testing::AssertionFailure() << "no " << base << from;
  fs::rename(*marker, marker->parent_path() / ("000" + std::to_string(n) + std::string(to)));
  return ::testing::AssertionSuccess();
}

// Where a scene's drawings are.
struct Place {
  char drive;
  std::string host_dir;     // as the host spells it
  std::string drawing_dir;  // DrawingDir as the scripts name it
  std::string answer;       // typed at the directory prompt
};
const Place kOnC = {'C', "ACAD/PROJECTS", "c:\\acad\\projects\\", ""};
const Place kOnD = {'D', "DRAWINGS", "D:\\DRAWINGS\\", "D:\\DRAWINGS"};

EndForm FormOf(std::string_view end) {
  return end == "n" ? EndForm::kNone : end == "c" ? EndForm::kClean : EndForm::kEnd;
}

// Runs mirvadex --per-drawing with `end` typed; the whole run's script is
// written as ever, beside the drawings' own.
::testing::AssertionResult RunPerDrawing(DosScenes& t, SceneDrives& drives, const Place& place,
                                         std::string_view end) {
  Answers answers;
  answers.args = {"--per-drawing"};
  answers.layers = "WALLS";
  answers.dir = place.answer;
  answers.end = end;
  auto ok = t.Dialogue(drives, answers);
  if (!ok) return ok;
  const auto whole = drives.c.ReadFile("ACAD/LAYERS.SCR");
  if (whole != ExpectedScript(place.drawing_dir, kFive, "F", "WALLS", FormOf(end)))
    return ::testing::AssertionFailure() << "the whole run's script differs";
  // Each drawing's script and its marker "to do", and the stamp, which the
  // batch file checks first.
  const std::vector<std::string> set = Set(drives);
  if (set.size() != 11 || !set.back().ends_with(".SET") || Markers(drives) != ".TDO .TDO .TDO .TDO .TDO ")
    return ::testing::AssertionFailure() << "the set folder holds " << ::testing::PrintToString(set);
  const std::string id = set.back().substr(0, set.back().find('.'));
  if (drives.c.ReadFile("DUDU.BAT") != ExpectedPerDrawingBatch("C:\\ACAD\\LAYERS", id, 5))
    return ::testing::AssertionFailure() << "the batch file differs";
  return ::testing::AssertionSuccess();
}

// Lays out the five drawings and ACAD.COM, then RunPerDrawing.
::testing::AssertionResult Prepare(DosScenes& t, SceneDrives& drives, const Place& place,
                                   std::string_view end) {
  for (const auto& name : kFive)
    drives.On(place.drive).WriteFile(place.host_dir + "/" + name + ".DWG", "AC1004\r\n");
  std::ifstream com(MIRVADEX_ACAD_COM, std::ios::binary);
  drives.c.WriteFile("ACAD/ACAD.COM", std::string(std::istreambuf_iterator<char>(com), {}));
  return RunPerDrawing(t, drives, place, end);
}

std::string Log(const SceneDrives& drives) { return drives.c.ReadFile("ACAD/ACAD.LOG").value_or(""); }

// Whether AutoCAD's stand-in saved the drawing.
bool Saved(SceneDrives& drives, const Place& place, const std::string& name) {
  const auto text = drives.On(place.drive).ReadFile(place.host_dir + "/" + name + ".DWG");
  return text && text->ends_with(" saved\r\n");
}

// The log a run of the given drawings' scripts leaves (numbers from 1).
std::string Starts(const std::vector<int>& numbers) {
  std::string log;
  for (const int n : numbers) log += " ACAD C:\\ACAD\\LAYERS\\000" + std::to_string(n) + ".SCR\r\n";
  return log;
}

bool Has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// The C:\DUDU after --redo-unsaved: the 3rd drawing on drive C, alone, and
// the night whole.
ScenePass ThirdDrawingRedoneAlone() {
  return {kDosLines, [](SceneDrives& drives) {
            EXPECT_EQ(Log(drives), Starts({3}));
            EXPECT_TRUE(Saved(drives, kOnC, "PLAN3"));
            const Ran done = drives.Mirvadex("--check");
            EXPECT_EQ(done.status, 0) << done.out;
            EXPECT_TRUE(Has(done.out, "\n5 of 5 done, 0 not saved, 0 not started\n")) << done.out;
          }};
}

// End on drive C with the 3rd drawing one AutoCAD cannot open: it costs only
// itself; then --redo-unsaved starts it alone, once it opens.
Scene BadDrawingScene() {
  Scene scene;
  scene.name = "BadDrawingRedone";
  scene.needs_acad_com = true;
  scene.prepare = [](DosScenes& t, SceneDrives& drives) {
    auto ok = Prepare(t, drives, kOnC, "e");
    drives.c.WriteFile("ACAD/BAD.TXT", "c:\\acad\\projects\\PLAN3\r\n");
    return ok;
  };
  scene.passes.push_back(
      {kDosLines, [](SceneDrives& drives) {
         EXPECT_EQ(Log(drives), Starts({1, 2, 3, 4, 5}));
         for (const auto& name : kFive) EXPECT_EQ(Saved(drives, kOnC, name), name != "PLAN3") << name;
         // Every marker is done, and the set is no longer marked running.
         EXPECT_EQ(Markers(drives), ".DON .DON .DON .DON .DON ");
         const Ran check = drives.Mirvadex("--check");
         EXPECT_EQ(check.status, 1) << check.out;
         EXPECT_TRUE(Has(check.out, "c:\\acad\\projects\\PLAN2.DWG: finished and saved\n")) << check.out;
         EXPECT_TRUE(Has(check.out, "c:\\acad\\projects\\PLAN3.DWG: finished but not saved\n")) << check.out;
         EXPECT_TRUE(Has(check.out, "\n4 of 5 done, 1 not saved, 0 not started\n")) << check.out;

         const Ran redo = drives.Mirvadex("--redo-unsaved");
         EXPECT_EQ(redo.status, 0) << redo.out;
         EXPECT_EQ(
             redo.out,
             "run again: c:\\acad\\projects\\PLAN3.DWG\n1 marker set back to do: C:\\DUDU in DOS starts that "
             "drawing again\n");
         EXPECT_EQ(Markers(drives), ".DON .DON .TDO .DON .DON ");
         fs::remove(*drives.c.Find("ACAD/BAD.TXT"));
         fs::remove(*drives.c.Find("ACAD/ACAD.LOG"));
       }});
  scene.passes.push_back(ThirdDrawingRedoneAlone());
  return scene;
}

// End on drive C with AutoCAD hanging in the 3rd drawing: DOS is ended there
// (DOSBox 0.74 killed; the emulators' copy kept as it was), the drive as DOS
// left it. The next C:\DUDU, with nothing hanging, skips the 3rd, which
// --check tells stopped, and finishes the night; after --redo-unsaved a third
// starts the 3rd alone.
Scene HungDrawingScene() {
  Scene scene;
  scene.name = "HungDrawingSkippedThenRedone";
  scene.needs_acad_com = true;
  scene.prepare = [](DosScenes& t, SceneDrives& drives) {
    auto ok = Prepare(t, drives, kOnC, "e");
    drives.c.WriteFile("ACAD/HANG.TXT", "c:\\acad\\projects\\PLAN3\r\n");
    return ok;
  };
  ScenePass hang{kDosLines, [](SceneDrives& drives) {
                   EXPECT_EQ(Log(drives), Starts({1, 2, 3}));
                   for (const auto& name : kFive)
                     EXPECT_EQ(Saved(drives, kOnC, name), name < "PLAN3") << name;
                   EXPECT_EQ(Markers(drives), ".DON .DON .RUN .TDO .TDO RUNNING.NOW ");
                   fs::remove(*drives.c.Find("ACAD/HANG.TXT"));
                 }};
  // Drawing 3 started, and AutoCAD in it.
  hang.hung = {{'C', "ACAD/LAYERS/0003.RUN", ""}, {'C', "ACAD/ACAD.LOG", Starts({3})}};
  scene.passes.push_back(std::move(hang));
  scene.passes.push_back(
      {kDosLines, [](SceneDrives& drives) {
         EXPECT_EQ(Log(drives), Starts({1, 2, 3, 4, 5}));
         for (const auto& name : kFive) EXPECT_EQ(Saved(drives, kOnC, name), name != "PLAN3") << name;
         EXPECT_EQ(Markers(drives), ".DON .DON .STP .DON .DON ");
         const Ran check = drives.Mirvadex("--check");
         EXPECT_EQ(check.status, 1) << check.out;
         EXPECT_TRUE(Has(check.out,
                         "c:\\acad\\projects\\PLAN3.DWG: started, AutoCAD did not return (hung, killed or "
                         "reset)\n"))
             << check.out;
         EXPECT_TRUE(Has(check.out, "\n4 of 5 done, 0 not saved, 1 stopped, 0 not started\n")) << check.out;

         const Ran redo = drives.Mirvadex("--redo-unsaved");
         EXPECT_EQ(redo.status, 0) << redo.out;
         EXPECT_EQ(Markers(drives), ".DON .DON .TDO .DON .DON ") << redo.out;
         fs::remove(*drives.c.Find("ACAD/ACAD.LOG"));
       }});
  scene.passes.push_back(ThirdDrawingRedoneAlone());
  return scene;
}

// No BAK on drive D, stopped in the 3rd drawing (DOS killed, or a reset): two
// are done, the 3rd still marked running. The night goes on after it, and
// the 3rd is told stopped.
Scene ResumeScene() {
  Scene scene;
  scene.name = "Resume";
  scene.needs_acad_com = true;
  scene.prepare = [](DosScenes& t, SceneDrives& drives) -> ::testing::AssertionResult {
    if (auto ok = Prepare(t, drives, kOnD, "n"); !ok) return ok;
    if (auto ok = Move(drives, 1, ".TDO", ".DON"); !ok) return ok;
    if (auto ok = Move(drives, 2, ".TDO", ".DON"); !ok) return ok;
    return Move(drives, 3, ".TDO", ".RUN");
  };
  scene.passes.push_back(
      {kDosLines, [](SceneDrives& drives) {
         EXPECT_EQ(Log(drives), Starts({4, 5}));
         for (const auto& name : kFive) EXPECT_EQ(Saved(drives, kOnD, name), name >= "PLAN4") << name;
         EXPECT_EQ(Markers(drives), ".DON .DON .STP .DON .DON ");
         const Ran check = drives.Mirvadex("--check");
         // Marked finished, yet never saved in this run.
         EXPECT_TRUE(Has(check.out, "D:\\DRAWINGS\\PLAN1.DWG: finished but not saved\n")) << check.out;
         EXPECT_TRUE(Has(
             check.out, "D:\\DRAWINGS\\PLAN3.DWG: started, AutoCAD did not return (hung, killed or reset)\n"))
             << check.out;
         EXPECT_TRUE(Has(check.out, "\n2 of 5 done, 2 not saved, 1 stopped, 0 not started\n")) << check.out;
       }});
  return scene;
}

// Clean, over an old set whose drawings were all marked finished: the new
// set starts every drawing.
Scene RenewedScene() {
  Scene scene;
  scene.name = "Renewed";
  scene.needs_acad_com = true;
  scene.prepare = [](DosScenes& t, SceneDrives& drives) -> ::testing::AssertionResult {
    if (auto ok = Prepare(t, drives, kOnC, "e"); !ok) return ok;
    for (int n = 1; n <= 5; ++n) {
      if (auto ok = Move(drives, n, ".TDO", ".DON"); !ok) return ok;
    }
    return RunPerDrawing(t, drives, kOnC, "c");
  };
  scene.passes.push_back({kDosLines, [](SceneDrives& drives) {
                            EXPECT_EQ(Log(drives), Starts({1, 2, 3, 4, 5}));
                            for (const auto& name : kFive) EXPECT_TRUE(Saved(drives, kOnC, name)) << name;
                          }});
  return scene;
}

// CALL C:\DUDU.BAT typed at DOSBox's own Z: prompt: the batch file changes to
// drive C itself.
Scene FromDriveZScene() {
  Scene scene;
  scene.name = "FromDriveZ";
  scene.needs_acad_com = true;
  scene.prepare = [](DosScenes& t, SceneDrives& drives) { return Prepare(t, drives, kOnC, "e"); };
  scene.passes.push_back({{"z:", "call C:\\DUDU.BAT"}, [](SceneDrives& drives) {
                            EXPECT_EQ(Log(drives), Starts({1, 2, 3, 4, 5}));
                            EXPECT_EQ(Markers(drives), ".DON .DON .DON .DON .DON ");
                          }});
  return scene;
}

// No AutoCAD in C:\ACAD: the batch file says so, and no marker moves.
Scene NoAcadScene() {
  Scene scene;
  scene.name = "NoAcad";
  scene.needs_acad_com = true;
  scene.prepare = [](DosScenes& t, SceneDrives& drives) {
    auto ok = Prepare(t, drives, kOnC, "e");
    fs::remove(*drives.c.Find("ACAD/ACAD.COM"));
    return ok;
  };
  scene.passes.push_back(
      {{"c:", "cd \\", "command /c C:\\DUDU.BAT >Y:\\NOACAD.TXT"}, [](SceneDrives& drives) {
         EXPECT_EQ(Log(drives), "");
         EXPECT_EQ(Markers(drives), ".TDO .TDO .TDO .TDO .TDO ");
         const auto said = drives.y.ReadFile("NOACAD.TXT").value_or("(no output)");
         EXPECT_TRUE(Has(said, "No ACAD.COM or ACAD.EXE in C:\\ACAD: no drawing started")) << said;
       }});
  return scene;
}

// A directory where drawing 2's marker "to do" stands: --check says
// beforehand what each DOS makes of it. DOSBox 0.74's IF EXIST finds it and
// its REN renames it, so the drawing is started; DOSBox-X's IF EXIST does
// not find it, so the drawing is skipped.
Scene DirectoryMarkerScene() {
  Scene scene;
  scene.name = "DirectoryMarker";
  scene.needs_acad_com = true;
  scene.prepare = [](DosScenes& t, SceneDrives& drives) -> ::testing::AssertionResult {
    if (auto ok = Prepare(t, drives, kOnC, "e"); !ok) return ok;
    fs::remove(*drives.c.Find("ACAD/LAYERS/0002.TDO"));
    fs::create_directory(drives.c.root() / "ACAD" / "LAYERS" / "0002.TDO");
    const Ran told = drives.Mirvadex("--check");
    if (told.status != 1 ||
        !Has(told.out,
             "c:\\acad\\projects\\PLAN2.DWG: C:\\ACAD\\LAYERS\\0002.TDO is a directory, not a marker: "
             "DOSBox 0.74 and Staging take it for one and start the drawing, MS-DOS and DOSBox-X skip "
             "it\n"))
      return ::testing::AssertionFailure() << "--check says\n" << told.out;
    return ::testing::AssertionSuccess();
  };
  scene.passes.push_back({kDosLines, [](SceneDrives& drives) {
                            const fs::path layers = drives.c.root() / "ACAD" / "LAYERS";
                            if (drives.dos == DosKind::kJsDosBoxX) {
                              EXPECT_EQ(Log(drives), Starts({1, 3, 4, 5}));
                              EXPECT_TRUE(fs::is_directory(layers / "0002.TDO"));
                            } else {
                              EXPECT_EQ(Log(drives), Starts({1, 2, 3, 4, 5}));
                              EXPECT_TRUE(fs::is_directory(layers / "0002.DON"));
                            }
                          }});
  return scene;
}

}  // namespace

std::vector<Scene> PerDrawingScenes() {
  return {BadDrawingScene(), HungDrawingScene(), ResumeScene(),         RenewedScene(),
          FromDriveZScene(), NoAcadScene(),      DirectoryMarkerScene()};
}

}  // namespace mirvadex::e2e
