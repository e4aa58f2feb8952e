// The whole run's batch file in DOS. After a real run of mirvadex, DOS runs
// C:\DUDU.BAT with a stand-in C:\ACAD\ACAD.BAT that records its arguments
// and copies the script it was given; then a generated batch file asks DOS
// whether every drawing and every backup directory that the script names is
// there. Last, the same drives go through `mirvadex --check`.
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "dos_scenes.h"

namespace mirvadex::e2e {

namespace {

namespace fs = std::filesystem;

// The batch file's last line as the command interpreter hands its words to
// the program it starts: "[ACAD][C:\ACAD\LAYERS.SCR][]" (%% stands for %).
std::string ArgumentsOf(const std::string& batch) {
  std::istringstream words(SplitCrLf(batch).back());
  std::string program;
  words >> program;
  std::string shown;
  for (int i = 0; i < 3; ++i) {
    std::string word;
    words >> word;
    for (std::size_t at; (at = word.find("%%")) != std::string::npos;) word.erase(at, 1);
    shown += "[" + word + "]";
  }
  return shown + "\r\n";
}

// `if not exist` for every drawing (line 2 of a block, plus the extension
// AutoCAD adds) and the directory of every backup path (through the NUL
// device, which every existing directory holds); a line is echoed for each
// that DOS does not find. Two control lines must always echo.
std::string CheckBatch(const std::string& script, int& drawings) {
  const auto lines = SplitCrLf(script);
  std::string batch;
  drawings = 0;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i] == "2" && (i == 0 || lines[i - 1].empty() || lines[i - 1] == "END")) {
      ++drawings;
      batch += "if not exist " + lines[i + 1] + ".DWG echo " + lines[i + 1] + ".DWG>>Y:\\CHECK.OUT\r\n";
    }
    if (lines[i].ends_with(".bak")) {
      const std::string dir = lines[i].substr(0, lines[i].rfind('\\') + 1);
      batch += "if not exist " + dir + "NUL echo " + dir + ">>Y:\\CHECK.OUT\r\n";
    }
  }
  batch += "if not exist C:\\ACAD\\NOSUCH.DWG echo control>>Y:\\CONTROL.OUT\r\n";
  batch += "if not exist C:\\NODIR\\NUL echo control>>Y:\\CONTROL.OUT\r\n";
  return batch;
}

constexpr std::string_view kAcadBat = "echo [%1][%2][%3]>Y:\\ARGS.TXT\r\ncopy %2 Y:\\GOT.SCR\r\n";
const std::vector<std::string> kDosLines = {"c:", "call C:\\DUDU.BAT", "call Y:\\CHECK.BAT"};

// What DOS reported: the script's path as ACAD got it, the script itself,
// and every path found.
void ExpectDosFoundAll(const SceneDrives& drives, const std::string& script_path) {
  const auto script = drives.ReadDos(script_path);
  const auto batch = drives.c.ReadFile("DUDU.BAT");
  ASSERT_TRUE(script && batch);
  EXPECT_EQ(drives.y.ReadFile("ARGS.TXT"), ArgumentsOf(*batch));
  EXPECT_EQ(drives.y.ReadFile("ARGS.TXT"), "[ACAD][" + script_path + "][]\r\n");
  EXPECT_TRUE(drives.y.ReadFile("GOT.SCR") == script)
      << "the script ACAD was given differs from the one written";
  EXPECT_EQ(drives.y.ReadFile("CHECK.OUT").value_or(""), "") << "DOS does not find these";
  EXPECT_EQ(drives.y.ReadFile("CONTROL.OUT"), "control\r\ncontrol\r\n") << "the checks did not run";
}

// Writes Y:\CHECK.BAT for the script at `script_path`; says how many
// drawings it names.
::testing::AssertionResult PlanChecks(SceneDrives& drives, const std::string& script_path, int expected) {
  const auto script = drives.ReadDos(script_path);
  if (!script) return ::testing::AssertionFailure() << "no script at " << script_path;
  int drawings = 0;
  drives.y.WriteFile("CHECK.BAT", CheckBatch(*script, drawings));
  if (drawings != expected)
    return ::testing::AssertionFailure() << "the script names " << drawings << " drawings";
  return ::testing::AssertionSuccess();
}

struct WholeRun {
  const char* name;
  std::string dir_answer;  // typed at the directory prompt; empty for the default
  std::string end_answer;
  EndForm form;
  std::string script_answer;  // typed at the script prompt; empty for the default
  char drawings_drive;        // where the drawings lie
  std::string host_dir;       // on that drive, as the host spells it
  std::string drawing_dir;    // DrawingDir as the script names it
  std::string script_path;    // ScriptPath
};

// Three drawings named in three cases; the script's bytes as written, what
// DOS finds, then --check before and after a drawing goes missing and one
// turns read-only.
Scene WholeRunScene(const WholeRun& c) {
  Scene scene;
  scene.name = c.name;
  scene.prepare = [c](DosScenes& t, SceneDrives& drives) -> ::testing::AssertionResult {
    for (const std::string name : {"PLAN1.DWG", "plan2.dwg", "Zed.Dwg"}) {
      drives.On(c.drawings_drive).WriteFile(c.host_dir + "/" + name, "AC1009 " + name);
    }
    drives.c.WriteFile("ACAD/ACAD.BAT", kAcadBat);
    Answers answers;
    answers.dir = c.dir_answer;
    answers.end = c.end_answer;
    answers.script = c.script_answer;
    if (auto ok = t.Dialogue(drives, answers); !ok) return ok;
    const auto script = drives.ReadDos(c.script_path);
    const auto expected =
        ExpectedScript(c.drawing_dir, {"PLAN1", "PLAN2", "ZED"}, "F", "WALLS,DOORS", c.form);
    if (script != expected)
      return ::testing::AssertionFailure() << "the script differs:\n" << script.value_or("");
    return PlanChecks(drives, c.script_path, 3);
  };
  scene.passes.push_back(
      {kDosLines, [c](SceneDrives& drives) {
         ExpectDosFoundAll(drives, c.script_path);
         const Ran clean = drives.Mirvadex("--check");
         EXPECT_EQ(clean.status, 0) << clean.out;
         EXPECT_EQ(clean.out,
                   "note: 3 drawings are AC1009 (Release 11 and 12)\n"
                   "note: AC1009 needs Release 11; Release 10 reads up to AC1006\n"
                   "3 drawings checked, no findings\n");
         ScratchDrive& on = drives.On(c.drawings_drive);
         const std::string dir = c.host_dir + "/";
         ASSERT_TRUE(on.Find(dir + "plan2.dwg"));
         fs::remove(*on.Find(dir + "plan2.dwg"));
         on.SetReadOnly(dir + "Zed.Dwg");
         const Ran found = drives.Mirvadex("--check");
         EXPECT_EQ(found.status, 1) << found.out;
         EXPECT_NE(found.out.find(c.drawing_dir + "PLAN2.DWG: missing: DOS finds no such file\n"),
                   std::string::npos)
             << found.out;
         EXPECT_NE(found.out.find(c.drawing_dir + "ZED.DWG: read-only: saving it fails\n"), std::string::npos)
             << found.out;
         EXPECT_TRUE(found.out.ends_with("3 drawings checked, 2 findings\n")) << found.out;
       }});
  return scene;
}

// With /S the script names drawings below the drawing directory; DOS finds
// every one of them, and --check reads them as any others.
Scene SubfolderScene() {
  Scene scene;
  scene.name = "Subfolders";
  scene.prepare = [](DosScenes& t, SceneDrives& drives) -> ::testing::AssertionResult {
    for (const std::string name : {"PLAN1.DWG", "Job1/plan2.dwg", "Job1/Site/Zed.Dwg", "Long folder/X.DWG",
                                   ".old/Y.DWG", "Job1/Site/Deeper/Last/PLAN9.DWG"}) {
      drives.c.WriteFile("ACAD/PROJECTS/" + name, "AC1006 " + name);
    }
    drives.c.WriteFile("ACAD/ACAD.BAT", kAcadBat);
    std::string left_out;
    Answers answers;
    answers.pattern = "*.dwg /s";
    answers.end = "n";
    auto ok = t.Dialogue(drives, answers, [&](Session& s) { left_out = s.Text(13, 4, 61); });
    if (!ok) return ok;
    if (left_out != "2 folder(s) left out: hidden, links, or names DOS cannot hold")
      return ::testing::AssertionFailure() << "row 13 says " << left_out;
    const auto script = drives.ReadDos("C:\\ACAD\\LAYERS.SCR");
    const auto expected =
        ExpectedScript("c:\\acad\\projects\\",
                       {"PLAN1", "JOB1\\PLAN2", "JOB1\\SITE\\ZED", "JOB1\\SITE\\DEEPER\\LAST\\PLAN9"}, "F",
                       "WALLS,DOORS", EndForm::kNone);
    if (script != expected)
      return ::testing::AssertionFailure() << "the script differs:\n" << script.value_or("");
    return PlanChecks(drives, "C:\\ACAD\\LAYERS.SCR", 4);
  };
  scene.passes.push_back({kDosLines, [](SceneDrives& drives) {
                            ExpectDosFoundAll(drives, "C:\\ACAD\\LAYERS.SCR");
                            const Ran clean = drives.Mirvadex("--check");
                            EXPECT_EQ(clean.status, 0) << clean.out;
                            EXPECT_EQ(clean.out, "4 drawings checked, no findings\n");
                          }});
  return scene;
}

// Drawing names outside ASCII. By default such drawings never reach the
// script, and every drawing the script names is found. DOSBox looks a name
// up by the host's bytes, so the code page 437 spelling that DOS on FAT
// media would use names no file there; DOSBox-X reads the host's UTF-8
// names in code page 437 and finds every one (as on a drive named in
// MIRVADEX_CP437_DRIVES).
Scene NamesOutsideAsciiScene() {
  // Host names (UTF-8) and their code page 437 spellings.
  static const std::pair<std::string, std::string> outside[] = {{"\u00c9T\u00c9.DWG", "\x90T\x90"},
                                                                {"\u00e9t\u00e92.dwg",
                                                                 "\x82T\x82"
                                                                 "2"},
                                                                {"\u00d1AME.DWG",
                                                                 "\xa5"
                                                                 "AME"},
                                                                {"\u00df.DWG", "\xe1"}};
  Scene scene;
  scene.name = "NamesOutsideAscii";
  scene.prepare = [](DosScenes& t, SceneDrives& drives) -> ::testing::AssertionResult {
    drives.c.WriteFile("ACAD/PROJECTS/PLAN1.DWG", "AC1009 PLAN1");
    for (const auto& [host, dos] : outside) drives.c.WriteFile("ACAD/PROJECTS/" + host, "AC1009 " + dos);
    drives.c.WriteFile("ACAD/ACAD.BAT", kAcadBat);
    std::string left_out;
    Answers answers;
    answers.layers = "";
    auto ok = t.Dialogue(drives, answers, [&](Session& s) { left_out = s.Text(13, 4, 48); });
    if (!ok) return ok;
    if (left_out != "4 matching file(s) left out: names outside ASCII")
      return ::testing::AssertionFailure() << "row 13 says " << left_out;
    const auto script = drives.c.ReadFile("ACAD/LAYERS.SCR");
    if (script != ExpectedScript("c:\\acad\\projects\\", {"PLAN1"}, "F", "*", EndForm::kEnd))
      return ::testing::AssertionFailure() << "the script differs:\n" << script.value_or("");
    int drawings = 0;
    std::string check = CheckBatch(*script, drawings);
    for (const auto& [host, dos] : outside) {
      check += "if exist C:\\ACAD\\PROJECTS\\" + dos + ".DWG echo " + dos + ">>Y:\\FOUND.OUT\r\n";
    }
    drives.y.WriteFile("CHECK.BAT", check);
    return ::testing::AssertionSuccess();
  };
  scene.passes.push_back({kDosLines, [](SceneDrives& drives) {
                            ExpectDosFoundAll(drives, "C:\\ACAD\\LAYERS.SCR");
                            std::string cp437;
                            for (const auto& [host, dos] : outside) cp437 += dos + "\r\n";
                            EXPECT_EQ(drives.y.ReadFile("FOUND.OUT").value_or(""),
                                      drives.dos == DosKind::kJsDosBoxX ? cp437 : "")
                                << "what " << DosName(drives.dos) << " found by the code page 437 names";
                            const Ran clean = drives.Mirvadex("--check");
                            EXPECT_EQ(clean.status, 0) << clean.out;
                          }});
  return scene;
}

}  // namespace

std::vector<Scene> WholeRunScenes() {
  const WholeRun runs[] = {
      {"Default", "", "e", EndForm::kEnd, "", 'C', "ACAD/PROJECTS", "c:\\acad\\projects\\",
       "C:\\ACAD\\LAYERS.SCR"},
      {"DrawingsOnDriveD", "D:\\DRAWINGS", "n", EndForm::kNone, "", 'D', "DRAWINGS", "D:\\DRAWINGS\\",
       "C:\\ACAD\\LAYERS.SCR"},
      {"MixedCaseDirectory", "C:\\Acad\\Drawings", "c", EndForm::kClean, "", 'C', "ACAD/DRAWINGS",
       "C:\\Acad\\Drawings\\", "C:\\ACAD\\LAYERS.SCR"},
      {"ScriptOnDriveD", "acad\\projects", "c", EndForm::kClean, "d:\\run%1.scr", 'C', "ACAD/projects",
       "\\ACAD\\PROJECTS\\", "D:\\RUN%1.SCR"},
  };
  std::vector<Scene> scenes;
  for (const WholeRun& run : runs) scenes.push_back(WholeRunScene(run));
  scenes.push_back(SubfolderScene());
  scenes.push_back(NamesOutsideAsciiScene());
  return scenes;
}

}  // namespace mirvadex::e2e
