// The batch run proven in a real DOS. After a real run of mirvadex, DOSBox
// mounts the scratch drives as C and D and runs C:\DUDU.BAT with a stand-in
// C:\ACAD\ACAD.BAT that records its arguments and copies the script it was
// given; then a generated batch file asks DOS whether every drawing and
// every backup directory that the script names is there. Last, the same
// drives go through `mirvadex --check`.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "dosbox_support.h"
#include "mirvadex_fixture.h"

namespace mirvadex::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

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

struct DosBoxCase {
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

class DosBox : public MirvadexTest, public ::testing::WithParamInterface<DosBoxCase> {
 protected:
  ScratchDrive& DrawingsDrive() { return GetParam().drawings_drive == 'D' ? drive_d : drive; }
  // The script's host file, relative to its drive.
  std::optional<std::string> ReadDos(const std::string& dos_path) {
    ScratchDrive& on = dos_path[0] == 'D' ? drive_d : drive;
    return on.ReadFile(dos_path.substr(3));
  }
  std::map<std::string, std::string> DriveEnv() const {
    return {{"MIRVADEX_DRIVE_C", drive.root().string()}, {"MIRVADEX_DRIVE_D", drive_d.root().string()}};
  }
  void SetUp() override {
    binary_ = DosBoxBinary();
    if (!binary_) GTEST_SKIP() << kNoDosBox;
  }
  ::testing::AssertionResult RunMirvadex();
  Ran RunDosBox(std::string_view settings = kDosBoxSettings);

  std::optional<std::string> binary_;

  ScratchDrive drive_d;
  ScratchDrive box;  // DOSBox's own files, and drive Y for what DOS reports
};

::testing::AssertionResult DosBox::RunMirvadex() {
  const DosBoxCase& c = GetParam();
  LaunchOptions options = Options();
  options.env = DriveEnv();
  Start(options);
  auto chosen = ChooseLayers("f", "WALLS,DOORS");
  if (!chosen) return chosen;
  auto answered = AnswerDirectoryAndPattern(c.dir_answer, "");
  if (!answered) return answered;
  auto ended = AnswerEndOptionAndScript(c.end_answer, c.script_answer);
  if (!ended) return ended;
  auto complete = s().WaitForText(18, 4, kComplete);
  if (!complete) return complete;
  s().Type("x");
  if (const int status = s().WaitForExit(); status != 0) {
    return ::testing::AssertionFailure() << "mirvadex ended with " << status;
  }
  return ::testing::AssertionSuccess();
}

Ran DosBox::RunDosBox(std::string_view settings) {
  std::ofstream conf(box.root() / "dosbox.conf", std::ios::trunc);
  conf << settings << "mount c \"" << drive.root().string() << "\"\n"
       << "mount d \"" << drive_d.root().string() << "\"\n"
       << "mount y \"" << box.root().string() << "\"\n"
       << "c:\n"
          "echo started>Y:\\STARTED.TXT\n"
          "call C:\\DUDU.BAT\n"
          "call Y:\\CHECK.BAT\n"
          "echo done>Y:\\DONE.TXT\n"
          "exit\n";
  conf.close();
  return RunProgram({*binary_, "-conf", (box.root() / "dosbox.conf").string()}, DosBoxEnv(box.root()),
                    box.root(), 60s);
}

TEST_P(DosBox, TheBatchRunWorksInDos) {
  const DosBoxCase& c = GetParam();
  const std::vector<std::string> host_names = {"PLAN1.DWG", "plan2.dwg", "Zed.Dwg"};
  for (const auto& name : host_names) DrawingsDrive().WriteFile(c.host_dir + "/" + name, "AC1009 " + name);
  drive.WriteFile("ACAD/ACAD.BAT", "echo [%1][%2][%3]>Y:\\ARGS.TXT\r\ncopy %2 Y:\\GOT.SCR\r\n");
  ASSERT_TRUE(RunMirvadex());

  const auto script = ReadDos(c.script_path);
  ASSERT_TRUE(script) << c.script_path;
  EXPECT_EQ(*script, ExpectedScript(c.drawing_dir, {"PLAN1", "PLAN2", "ZED"}, "F", "WALLS,DOORS", c.form));
  const auto batch = drive.ReadFile("DUDU.BAT");
  ASSERT_TRUE(batch);
  int drawings = 0;
  box.WriteFile("CHECK.BAT", CheckBatch(*script, drawings));
  EXPECT_EQ(drawings, 3);

  const Ran dosbox = RunDosBox();
  if (auto why = CannotStart(dosbox, box.Exists("STARTED.TXT"))) GTEST_SKIP() << *why;
  ASSERT_EQ(dosbox.status, 0) << dosbox.out;
  ASSERT_EQ(box.ReadFile("DONE.TXT"), "done\r\n") << "DOS did not reach the end of its commands\n"
                                                  << dosbox.out;
  EXPECT_EQ(box.ReadFile("ARGS.TXT"), ArgumentsOf(*batch));
  EXPECT_EQ(box.ReadFile("ARGS.TXT"), "[ACAD][" + c.script_path + "][]\r\n");
  EXPECT_TRUE(box.ReadFile("GOT.SCR") == script) << "the script ACAD was given differs from the one written";
  EXPECT_EQ(box.ReadFile("CHECK.OUT").value_or(""), "") << "DOS does not find these";
  EXPECT_EQ(box.ReadFile("CONTROL.OUT"), "control\r\ncontrol\r\n") << "the checks did not run";

  // The same drives through the check a user runs before the long run.
  const std::vector<std::string> check = {MIRVADEX_BINARY, "--check"};
  const Ran clean = RunProgram(check, DriveEnv(), drive.root(), 30s);
  EXPECT_EQ(clean.status, 0) << clean.out;
  EXPECT_EQ(clean.out,
            "note: 3 drawings are AC1009 (Release 11 and 12)\n"
            "note: AC1009 needs Release 11; Release 10 reads up to AC1006\n"
            "3 drawings checked, no findings\n");
  const std::string dir = c.host_dir + "/";
  ASSERT_TRUE(DrawingsDrive().Find(dir + "plan2.dwg"));
  fs::remove(*DrawingsDrive().Find(dir + "plan2.dwg"));
  DrawingsDrive().SetReadOnly(dir + "Zed.Dwg");
  const Ran found = RunProgram(check, DriveEnv(), drive.root(), 30s);
  EXPECT_EQ(found.status, 1) << found.out;
  EXPECT_NE(found.out.find(c.drawing_dir + "PLAN2.DWG: missing: DOS finds no such file\n"), std::string::npos)
      << found.out;
  EXPECT_NE(found.out.find(c.drawing_dir + "ZED.DWG: read-only: saving it fails\n"), std::string::npos)
      << found.out;
  EXPECT_TRUE(found.out.ends_with("3 drawings checked, 2 findings\n")) << found.out;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, DosBox,
    ::testing::Values(DosBoxCase{"Default", "", "e", EndForm::kEnd, "", 'C', "ACAD/PROJECTS",
                                 "c:\\acad\\projects\\", "C:\\ACAD\\LAYERS.SCR"},
                      DosBoxCase{"DrawingsOnDriveD", "D:\\DRAWINGS", "n", EndForm::kNone, "", 'D', "DRAWINGS",
                                 "D:\\DRAWINGS\\", "C:\\ACAD\\LAYERS.SCR"},
                      DosBoxCase{"MixedCaseDirectory", "C:\\Acad\\Drawings", "c", EndForm::kClean, "", 'C',
                                 "ACAD/DRAWINGS", "C:\\Acad\\Drawings\\", "C:\\ACAD\\LAYERS.SCR"},
                      DosBoxCase{"ScriptOnDriveD", "acad\\projects", "c", EndForm::kClean, "d:\\run%1.scr",
                                 'C', "ACAD/projects", "\\ACAD\\PROJECTS\\", "D:\\RUN%1.SCR"}),
    [](const ::testing::TestParamInfo<DosBoxCase>& param) { return std::string(param.param.name); });

// With /S the script names drawings below the drawing directory; DOS finds
// every one of them, and --check reads them as any others.
class DosBoxTree : public DosBox {};

TEST_P(DosBoxTree, ASubfolderRunNamesDrawingsDosFinds) {
  const DosBoxCase& c = GetParam();
  for (const std::string name : {"PLAN1.DWG", "Job1/plan2.dwg", "Job1/Site/Zed.Dwg", "Long folder/X.DWG",
                                 ".old/Y.DWG", "Job1/Site/Deeper/Last/PLAN9.DWG"}) {
    drive.WriteFile(c.host_dir + "/" + name, "AC1006 " + name);
  }
  drive.WriteFile("ACAD/ACAD.BAT", "echo [%1][%2][%3]>Y:\\ARGS.TXT\r\ncopy %2 Y:\\GOT.SCR\r\n");
  LaunchOptions options = Options();
  options.env = DriveEnv();
  Start(options);
  ASSERT_TRUE(ChooseLayers("f", "WALLS,DOORS"));
  ASSERT_TRUE(AnswerDirectoryAndPattern(c.dir_answer, "*.dwg /s"));
  ASSERT_TRUE(AnswerEndOptionAndScript(c.end_answer, c.script_answer));
  ASSERT_TRUE(s().WaitForText(18, 4, kComplete));
  EXPECT_EQ(s().Text(13, 4, 61), "2 folder(s) left out: hidden, links, or names DOS cannot hold");
  s().Type("x");
  ASSERT_EQ(s().WaitForExit(), 0);

  const auto script = ReadDos(c.script_path);
  ASSERT_TRUE(script);
  EXPECT_EQ(*script,
            ExpectedScript(c.drawing_dir,
                           {"PLAN1", "JOB1\\PLAN2", "JOB1\\SITE\\ZED", "JOB1\\SITE\\DEEPER\\LAST\\PLAN9"},
                           "F", "WALLS,DOORS", c.form));
  int drawings = 0;
  box.WriteFile("CHECK.BAT", CheckBatch(*script, drawings));
  EXPECT_EQ(drawings, 4);
  const Ran dosbox = RunDosBox();
  if (auto why = CannotStart(dosbox, box.Exists("STARTED.TXT"))) GTEST_SKIP() << *why;
  ASSERT_EQ(box.ReadFile("DONE.TXT"), "done\r\n") << dosbox.out;
  EXPECT_EQ(box.ReadFile("ARGS.TXT"), "[ACAD][" + c.script_path + "][]\r\n");
  EXPECT_EQ(box.ReadFile("CHECK.OUT").value_or(""), "") << "DOS does not find these";
  EXPECT_EQ(box.ReadFile("CONTROL.OUT"), "control\r\ncontrol\r\n") << "the checks did not run";

  const Ran clean = RunProgram({MIRVADEX_BINARY, "--check"}, DriveEnv(), drive.root(), 30s);
  EXPECT_EQ(clean.status, 0) << clean.out;
  EXPECT_EQ(clean.out, "4 drawings checked, no findings\n");
}

INSTANTIATE_TEST_SUITE_P(
    Runs, DosBoxTree,
    ::testing::Values(DosBoxCase{"Subfolders", "", "n", EndForm::kNone, "", 'C', "ACAD/PROJECTS",
                                 "c:\\acad\\projects\\", "C:\\ACAD\\LAYERS.SCR"}),
    [](const ::testing::TestParamInfo<DosBoxCase>& param) { return std::string(param.param.name); });

// Drawing names outside ASCII: DOSBox looks a name up by the host's bytes,
// so the code page 437 spelling that DOS on FAT media would use names no
// file there. By default such drawings never reach the script, and every
// drawing the script names is found.
class DosBoxNames : public DosBox {};

TEST_F(DosBoxNames, NamesOutsideAsciiAreLeftOutAndTheRestAreFound) {
  // Host names (UTF-8) and their code page 437 spellings.
  const std::pair<std::string, std::string> outside[] = {{"\u00c9T\u00c9.DWG", "\x90T\x90"},
                                                         {"\u00e9t\u00e92.dwg",
                                                          "\x82T\x82"
                                                          "2"},
                                                         {"\u00d1AME.DWG",
                                                          "\xa5"
                                                          "AME"},
                                                         {"\u00df.DWG", "\xe1"}};
  drive.WriteFile("ACAD/PROJECTS/PLAN1.DWG", "AC1009 PLAN1");
  for (const auto& [host, dos] : outside) drive.WriteFile("ACAD/PROJECTS/" + host, "AC1009 " + dos);
  drive.WriteFile("ACAD/ACAD.BAT", "echo [%1][%2][%3]>Y:\\ARGS.TXT\r\n");
  Start();
  ASSERT_TRUE(RunDefaultJob());
  EXPECT_TRUE(s().WaitForText(13, 4, "4 matching file(s) left out: names outside ASCII"));
  s().Type("x");
  ASSERT_EQ(s().WaitForExit(), 0);
  const auto script = drive.ReadFile("ACAD/LAYERS.SCR");
  ASSERT_TRUE(script);
  EXPECT_EQ(*script, ExpectedScript("c:\\acad\\projects\\", {"PLAN1"}, "F", "*", EndForm::kEnd));

  int drawings = 0;
  std::string check = CheckBatch(*script, drawings);
  for (const auto& [host, dos] : outside) {
    check += "if exist C:\\ACAD\\PROJECTS\\" + dos + ".DWG echo " + dos + ">>Y:\\FOUND.OUT\r\n";
  }
  box.WriteFile("CHECK.BAT", check);
  const Ran dosbox = RunDosBox();
  if (auto why = CannotStart(dosbox, box.Exists("STARTED.TXT"))) GTEST_SKIP() << *why;
  ASSERT_EQ(box.ReadFile("DONE.TXT"), "done\r\n") << dosbox.out;
  EXPECT_EQ(box.ReadFile("ARGS.TXT"), "[ACAD][C:\\ACAD\\LAYERS.SCR][]\r\n");
  EXPECT_EQ(box.ReadFile("CHECK.OUT").value_or(""), "") << "DOS does not find these";
  EXPECT_EQ(box.ReadFile("CONTROL.OUT"), "control\r\ncontrol\r\n") << "the checks did not run";
  EXPECT_EQ(box.ReadFile("FOUND.OUT").value_or(""), "") << "DOSBox found these by their code page 437 names";

  const Ran clean = RunProgram({MIRVADEX_BINARY, "--check"}, DriveEnv(), drive.root(), 30s);
  EXPECT_EQ(clean.status, 0) << clean.out;
}

// The names DOSBox opens as devices, with its memory drivers on as they are
// by default (the EMS driver is EMMXXXX0, the CD-ROM one MSCD001): a drawing
// named so is never listed, since DOS would open the device. The candidates
// are the devices of DOS and of the drivers DOS programs use.
class DosBoxDevices : public DosBox {};

TEST_F(DosBoxDevices, EveryNameDosBoxOpensAsADeviceIsLeftOut) {
  const std::vector<std::string> candidates = {
      "CON",      "NUL",     "AUX",    "PRN",      "COM1",   "COM2",     "COM3",     "COM4",     "COM5",
      "LPT1",     "LPT2",    "LPT3",   "LPT4",     "CLOCK$", "EMMXXXX0", "EMMQXXX0", "XMSXXXX0", "MSCD001",
      "MSCD0001", "CONFIG$", "$IDLE$", "SCSIMGR$", "KEYB$",  "MOUSE$",   "IFS$HLP$", "PLAIN"};
  for (const std::string& name : candidates) drive.WriteFile("ACAD/PROJECTS/" + name + ".DWG", "AC1009");
  drive.WriteFile("ACAD/ACAD.BAT", "echo [%1][%2][%3]>Y:\\ARGS.TXT\r\n");
  Start();
  ASSERT_TRUE(RunDefaultJob());
  s().Type("x");
  ASSERT_EQ(s().WaitForExit(), 0);
  const auto script = drive.ReadFile("ACAD/LAYERS.SCR");
  ASSERT_TRUE(script);

  // Writing to a device leaves no file of its name behind.
  std::string probe;
  for (const std::string& name : candidates) probe += "echo x>Y:\\PROBE\\" + name + ".TXT\r\n";
  box.MakeDir("PROBE");
  box.WriteFile("CHECK.BAT", probe);
  // The drivers on; the serial ports off, since a write to one waits for
  // seconds (COM1 to COM4 are left out whatever DOSBox makes of them).
  std::string defaults(kDosBoxSettings);
  constexpr std::string_view kDriversOff = "xms=false\nems=false\numb=false";
  defaults.replace(defaults.find(kDriversOff), kDriversOff.size(),
                   "xms=true\nems=true\numb=true\n[serial]\nserial1=disabled\nserial2=disabled");
  const Ran dosbox = RunDosBox(defaults);
  if (auto why = CannotStart(dosbox, box.Exists("STARTED.TXT"))) GTEST_SKIP() << *why;
  ASSERT_EQ(box.ReadFile("DONE.TXT"), "done\r\n") << dosbox.out;
  std::vector<std::string> devices;
  for (const std::string& name : candidates) {
    if (box.Exists("PROBE/" + name + ".TXT")) continue;
    devices.push_back(name);
    EXPECT_EQ(script->find("\\" + name + "\r\n"), std::string::npos) << name << " is a device in DOSBox";
  }
  EXPECT_NE(std::ranges::find(devices, "EMMXXXX0"), devices.end()) << "the probe found no EMS driver";
  EXPECT_EQ(std::ranges::find(devices, "PLAIN"), devices.end());
  EXPECT_NE(script->find("\\PLAIN\r\n"), std::string::npos);
}

}  // namespace
}  // namespace mirvadex::e2e
