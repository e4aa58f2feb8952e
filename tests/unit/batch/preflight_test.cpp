#include "batch/preflight.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "batch/batch.h"
#include "batch/check_report.h"
#include "platform/dos/host_files.h"
#include "support/finished_dialogue.h"
#include "support/memory_pc.h"
#include "support/printers.h"
#include "support/scratch.h"

namespace mirvadex::batch {
namespace {

namespace fs = std::filesystem;

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

TEST(ClassifyDrawing, VersionCodes) {
  using Verdict = DrawingVersion::Verdict;
  struct Case {
    std::string_view head;
    Verdict verdict;
    std::string_view release;
  };
  for (const Case& c : {
           Case{"AC1009", Verdict::kNeedsRelease11, "Release 11 and 12"},
           Case{"AC1006", Verdict::kOpens, ""},
           Case{"AC1004", Verdict::kOpens, ""},
           Case{"AC1001", Verdict::kOpens, ""},
           Case{"AC2.10", Verdict::kOpens, ""},
           Case{"AC1.50", Verdict::kOpens, ""},
           Case{"AC1.2\x01", Verdict::kOpens, ""},
           Case{"AC1012", Verdict::kTooNew, "Release 13"},
           Case{"AC1014", Verdict::kTooNew, "Release 14"},
           Case{"AC1015", Verdict::kTooNew, "AutoCAD 2000"},
           Case{"AC1032", Verdict::kTooNew, "AutoCAD 2018"},
           Case{"AC1010", Verdict::kTooNew, "a release after Release 12"},
           Case{"AC1040", Verdict::kTooNew, "a release after AutoCAD 2018"},
           Case{"AC100", Verdict::kNotDrawing, ""},
           Case{"ac1009", Verdict::kNotDrawing, ""},
           Case{"AC10x9", Verdict::kNotDrawing, ""},
           Case{"AC0999", Verdict::kNotDrawing, ""},
           Case{"%PDF-1", Verdict::kNotDrawing, ""},
           Case{"", Verdict::kNotDrawing, ""},
       }) {
    const DrawingVersion version = ClassifyDrawing(c.head);
    EXPECT_EQ(version.verdict, c.verdict) << c.head;
    EXPECT_EQ(version.release, c.release) << c.head;
    if (c.verdict != Verdict::kNotDrawing) {
      EXPECT_EQ(version.code, c.head.substr(0, c.head.starts_with("AC1.2") ? 5 : 6)) << c.head;
    }
  }
}

// A scratch drive C (and D) with the run's files written by the real writers.
class PreflightTest : public testing::Test {
 protected:
  PreflightTest() {
    fs::create_directories(root_ / "c" / "ACAD" / "PROJECTS");
    fs::create_directories(root_ / "d");
    drives_.Map('C', root_ / "c");
    drives_.Map('D', root_ / "d");
    v = test_support::FinishedDialogue(EndForm::kEnd);
    Put("c/ACAD/ACAD.EXE", "MZ");
  }
  // `rel` under the scratch root: "c/ACAD/X".
  void Put(std::string_view rel, std::string_view bytes) {
    const fs::path file = root_ / platform::Utf8Path(rel);  // the same name on every host
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
  }
  // The script and batch file for `v`, as a finished dialogue writes them.
  void WriteRun() {
    platform::Dos dos(drives_);
    Put("c/$$$.DTA", "listing\r\n");
    RunFiles files;
    WriteScriptFile(dos, v, files);
    WriteBatchFile(console_, dos, v, files);
  }
  std::string Read(std::string_view rel) const {
    std::ifstream in(root_ / rel, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  std::string ScriptText() {
    platform::Dos dos(drives_);
    std::ifstream in(dos.Resolve(v.ScriptPath).host, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  PreflightReport Check() {
    platform::Dos dos(drives_);
    return CheckBatchRun(dos);
  }
  // Every file and directory under the root with its bytes and mode.
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
      std::string state = std::to_string(static_cast<int>(entry.status().permissions()));
      if (entry.is_regular_file()) {
        std::ifstream in(entry.path(), std::ios::binary);
        state += std::string(std::istreambuf_iterator<char>(in), {});
      }
      files[entry.path().string()] = state;
    }
    return files;
  }

  const test_support::ScratchDrive drive_{"mirvadex-preflight"};
  const fs::path& root_ = drive_.root();
  platform::DriveMap drives_;
  platform::MemoryPc machine_;
  console::Console console_{machine_.pc()};
  Variables v;
};

TEST_F(PreflightTest, ParseReadsWhatTheWriterWrote) {
  struct Form {
    EndForm end;
    int second_block;
  };
  v.DrawingDir = "D:\\Drawings\\";
  for (const Form& form : {Form{EndForm::kEnd, 9}, Form{EndForm::kNoBak, 17}, Form{EndForm::kClean, 19}}) {
    SCOPED_TRACE(testing::PrintToString(form.end));
    v.EndOption = form.end;
    WriteRun();
    const ParsedScript parsed = ParseScript(ScriptText());
    EXPECT_FALSE(parsed.bad_line) << "at line " << *parsed.bad_line;
    ASSERT_EQ(parsed.blocks.size(), 2u);
    const std::string backup = form.end == EndForm::kEnd ? "" : "D:\\Drawings\\PLAN2.bak";
    EXPECT_EQ(parsed.blocks[0].line, 1);
    EXPECT_EQ(parsed.blocks[1].line, form.second_block);
    EXPECT_EQ(parsed.blocks[1].drawing, "D:\\Drawings\\PLAN2");
    EXPECT_EQ(parsed.blocks[1].end, form.end);
    EXPECT_EQ(parsed.blocks[1].backup, backup);
  }
  v.DrawingList.clear();
  WriteRun();
  const ParsedScript empty = ParseScript(ScriptText());
  EXPECT_TRUE(empty.blocks.empty());
  EXPECT_FALSE(empty.bad_line);
}

TEST(ParseScript, PointsAtTheFirstLineOutOfPlace) {
  const std::vector<std::string> end = {"2", "C:\\P1", "setvar regenmode 0", "layer", "F", "*", "", "END"};
  const auto with = [&](std::size_t index, const std::string& text) {
    auto lines = end;
    lines[index] = text;
    return Lines(lines) + "0\r\n";
  };
  struct Case {
    std::string text;
    int bad_line;
  };
  for (const Case& c : {
           Case{"", 1},
           Case{Lines(end), 9},                 // no closing "0"
           Case{Lines(end) + "0\r\n\r\n", 10},  // anything after it
           Case{with(2, "setvar regenmode 1"), 3},
           Case{with(6, "x"), 7},
           Case{with(7, "end"), 8},
           Case{with(0, "3"), 1},
           Case{Lines({"2", "C:\\P1", "setvar regenmode 0", "layer", "F", "*", "", "save", "", "quit"}), 11},
       }) {
    EXPECT_EQ(ParseScript(c.text).bad_line, c.bad_line) << c.text;
  }
}

TEST_F(PreflightTest, TheScriptTheBatchFileNames) {
  v.ScriptPath = "C:\\ACAD\\100%.SCR";
  WriteRun();
  platform::Dos dos(drives_);
  const auto batch = dos.OpenForReading(kBatchFile);
  std::string text;
  for (int byte = batch->Get(); byte >= 0; byte = batch->Get()) text.push_back(static_cast<char>(byte));
  EXPECT_EQ(ScriptNamedBy(text), "C:\\ACAD\\100%.SCR");
}

TEST_F(PreflightTest, FindsEveryDrawingTheRunWouldStopAt) {
  v.DrawingList = {"PLAN1", "NEW", "TEXT", "EMPTY", "GONE", "RO", "OLD"};
  v.EndOption = EndForm::kNoBak;
  WriteRun();
  Put("c/ACAD/PROJECTS/plan1.dwg", "AC1009 xx");
  Put("c/ACAD/PROJECTS/NEW.DWG", "AC1015 xx");
  Put("c/ACAD/PROJECTS/TEXT.DWG", "hello");
  Put("c/ACAD/PROJECTS/EMPTY.DWG", "");
  Put("c/ACAD/PROJECTS/RO.DWG", "AC1004 xx");
  Put("c/ACAD/PROJECTS/OLD.DWG", "AC1006 xx");
  fs::permissions(root_ / "c/ACAD/PROJECTS/RO.DWG", fs::perms::owner_read | fs::perms::group_read);
  // One more block by hand, whose backup lies in a directory that is not there.
  std::string script = ScriptText();
  script.resize(script.size() - 3);
  script += Lines({"2", "c:\\acad\\projects\\OLD", "setvar regenmode 0", "layer", "F", "WALLS,DOORS", "",
                   "save", "", "quit", "y", "6", "3", "c:\\bak\\OLD.bak", "", "", "0"});
  Put("c/ACAD/LAYERS.SCR", script);

  const auto before = Snapshot();
  const PreflightReport report = Check();
  EXPECT_EQ(Snapshot(), before) << "the check changed the drive";
  const std::string dir = "c:\\acad\\projects\\";
  EXPECT_EQ(report.findings, (std::vector<std::string>{
                                 dir + "NEW.DWG: AC1015 (AutoCAD 2000): no DOS release opens it",
                                 dir + "TEXT.DWG: not a drawing: no DWG version code at its start",
                                 dir + "EMPTY.DWG: not a drawing: the file is empty",
                                 dir + "GONE.DWG: missing: DOS finds no such file",
                                 dir + "RO.DWG: read-only: saving it fails",
                                 "c:\\bak\\OLD.bak: the backup's directory c:\\bak\\ is missing",
                             }));
  EXPECT_EQ(report.notes,
            (std::vector<std::string>{"1 drawing is AC1009 (Release 11 and 12)",
                                      "AC1009 needs Release 11; Release 10 reads up to AC1006"}));
  for (const auto& line : report.findings) EXPECT_LE(line.size(), 80u) << line;
  EXPECT_EQ(report.drawings_checked, 8);
  EXPECT_EQ(SummaryLine(report), "8 drawings checked, 6 findings");
}

// A run over subfolders names each drawing by its path below the directory.
TEST_F(PreflightTest, ChecksDrawingsInSubfoldersByTheirPath) {
  v.DrawingList = {"PLAN1", "JOB1\\PLAN2", "JOB1\\SITE\\PLAN3"};
  v.EndOption = EndForm::kClean;
  WriteRun();
  Put("c/ACAD/PROJECTS/PLAN1.DWG", "AC1006 xx");
  Put("c/ACAD/PROJECTS/JOB1/PLAN2.DWG", "AC1006 xx");
  Put("c/ACAD/PROJECTS/JOB1/SITE/PLAN3.DWG", "hello");
  const PreflightReport report = Check();
  EXPECT_EQ(report.findings,
            (std::vector<std::string>{"c:\\acad\\projects\\JOB1\\SITE\\PLAN3.DWG: not a drawing: "
                                      "no DWG version code at its start"}));
  EXPECT_EQ(report.drawings_checked, 3);
}

TEST_F(PreflightTest, PathsAsDosSeesThemWhenTheRunStarts) {
  struct Case {
    std::string_view drawing_dir;
    std::string_view script_path;
    std::vector<std::string> findings;
  };
  Put("c/ACAD/PROJECTS/PLAN1.DWG", "AC1009");
  Put("c/ACAD/PROJECTS/PLAN2.DWG", "AC1006");
  Put("d/Work/Plan1.dwg", "AC1009");
  Put("d/Work/plan2.DWG", "AC1009");
  for (const Case& c : {
           Case{"C:\\Acad\\Projects\\", "D:\\RUN1.SCR", {}},
           Case{"\\ACAD\\PROJECTS\\", "C:\\ACAD\\LAYERS.SCR", {}},
           Case{"d:\\work\\", "C:\\ACAD\\LAYERS.SCR", {}},
           Case{"C:\\ACAD\\DRAWINGS\\",
                "C:\\ACAD\\LAYERS.SCR",
                {"C:\\ACAD\\DRAWINGS\\PLAN1.DWG: missing: DOS finds no directory C:\\ACAD\\DRAWINGS\\",
                 "C:\\ACAD\\DRAWINGS\\PLAN2.DWG: missing: DOS finds no directory C:\\ACAD\\DRAWINGS\\"}},
           Case{"E:\\",
                "C:\\ACAD\\LAYERS.SCR",
                {"E:\\PLAN1.DWG: missing: " + platform::NoDriveText('E'),
                 "E:\\PLAN2.DWG: missing: " + platform::NoDriveText('E')}},
       }) {
    v.DrawingDir = c.drawing_dir;
    v.ScriptPath = c.script_path;
    v.EndOption = EndForm::kClean;
    WriteRun();
    const PreflightReport report = Check();
    EXPECT_EQ(report.findings, c.findings) << c.drawing_dir;
    EXPECT_EQ(report.drawings_checked, 2) << c.drawing_dir;
  }
}

TEST_F(PreflightTest, ARunThatCannotStart) {
  struct Case {
    std::string_view name;
    std::string batch;  // C:\DUDU.BAT, none when empty
    std::vector<std::string> findings;
  };
  const std::string start = "echo off\r\ncls\r\necho Mirvadex in Progress, Standby...\r\n";
  Put("c/ACAD/PROJECTS/PLAN1.DWG", "AC1006");
  Put("d/PLAN1.SCR",
      "2\r\nc:\\acad\\projects\\PLAN1\r\nsetvar regenmode 0\r\nlayer\r\nF\r\n*\r\n\r\nEND\r\n0\r\n");
  Put("c/ACAD/LOCAL.SCR", "0\r\n");
  Put("c/ROOT.SCR", "0\r\n");
  Put("c/ACAD/CON.SCR", "0\r\n");  // a host file DOS never reads
  Put("c/ACAD/nul", "0\r\n");
  for (const Case& c : {
           Case{"no batch file", "", {"C:\\DUDU.BAT: missing: DOS finds no such file"}},
           Case{"no script",
                start + "CD\\ACAD\r\nACAD ACAD C:\\ACAD\\LAYERS.SCR\r\n",
                {"C:\\ACAD\\LAYERS.SCR: missing: DOS finds no such file"}},
           Case{"another last line",
                start + "CD\\ACAD\r\n",
                {"C:\\DUDU.BAT: its last line does not start AutoCAD (\"ACAD ACAD script\")"}},
           Case{"a name without a directory, seen from \\ACAD",
                start + "CD\\ACAD\r\nACAD ACAD LOCAL.SCR\r\n",
                {}},
           Case{"a name without a directory, written elsewhere",
                start + "CD\\ACAD\r\nACAD ACAD C:ROOT.SCR\r\n",
                {"C:ROOT.SCR: missing: DOS finds no such file (seen from C:\\ACAD)"}},
           Case{"a name from the root of no drive",
                start + "CD\\ACAD\r\nACAD ACAD \\LOCAL.SCR\r\n",
                {"\\LOCAL.SCR: missing: DOS finds no such file (on drive C)"}},
           Case{"a device as the script, whatever its extension",
                start + "CD\\ACAD\r\nACAD ACAD C:\\ACAD\\CON.SCR\r\n",
                {"C:\\ACAD\\CON.SCR: a device name: DOS opens the device CON, not a script file"}},
           Case{"a device as the script, by itself",
                start + "CD\\ACAD\r\nACAD ACAD nul\r\n",
                {"nul: a device name: DOS opens the device NUL, not a script file"}},
           Case{"no directory to change to",
                start + "CD\\CAD\r\nACAD ACAD D:\\PLAN1.SCR\r\n",
                {"C:\\DUDU.BAT: \"CD\\CAD\" fails: DOS finds no directory \\CAD",
                 "C:\\: no ACAD.COM, ACAD.EXE or ACAD.BAT: only DOS's PATH can start AutoCAD"}},
       }) {
    std::error_code ignored;
    fs::remove(root_ / "c/DUDU.BAT", ignored);
    if (!c.batch.empty()) Put("c/DUDU.BAT", c.batch);
    const PreflightReport report = Check();
    EXPECT_EQ(report.findings, c.findings) << c.name;
    EXPECT_EQ(report.drawings_checked, c.name == "no directory to change to" ? 1 : 0) << c.name;
  }
  fs::remove(root_ / "c/DUDU.BAT");
  const PreflightReport none = Check();
  // Either no run was prepared, or drive C is not the folder DOSBox mounts.
  EXPECT_EQ(none.notes, std::vector<std::string>{"nothing to check: prepare a run with mirvadex, or point "
                                                 "MIRVADEX_DRIVE_C at the folder DOSBox mounts as C"});
  EXPECT_EQ(none.drive_notes,
            std::vector<std::string>{"drive C is " + HostPathText(root_ / "c") + " (MIRVADEX_DRIVE_C)"});
  EXPECT_EQ(SummaryLine(none), "0 drawings checked, 1 finding");

  // A drive C that is not there: said once, with the folder, and nothing
  // about running mirvadex first, which would not help.
  drives_.Map('C', root_ / "gone");
  const PreflightReport no_drive = Check();
  EXPECT_EQ(no_drive.findings,
            std::vector<std::string>{"C:\\DUDU.BAT: missing: drive C is " + HostPathText(root_ / "gone") +
                                     " (MIRVADEX_DRIVE_C), not a directory"});
  EXPECT_TRUE(no_drive.notes.empty());
  EXPECT_TRUE(no_drive.drive_notes.empty());
}

// Files as a user may leave them after a DOS editor: DOS reads each up to its
// first Ctrl-Z, and AutoCAD takes a control character in a script as a key.
TEST_F(PreflightTest, HandEditedFilesReadAsDosReadsThem) {
  Put("c/ACAD/PROJECTS/PLAN1.DWG", "AC1006");
  Put("c/ACAD/PROJECTS/PLAN2.DWG", "AC1006");
  WriteRun();
  const std::string batch = Read("c/DUDU.BAT");
  const std::string script = ScriptText();
  const auto replaced = [](std::string text, std::string_view what, std::string_view with) {
    return text.replace(text.find(what), what.size(), with);
  };
  const std::string scr = "C:\\ACAD\\LAYERS.SCR: ";
  struct Case {
    std::string name;
    std::string batch;
    std::string script;
    std::vector<std::string> findings;
    long drawings = 2;
  };
  for (const Case& c : {
           Case{"a Ctrl-Z at the end of each", batch + "\x1a", script + "\x1a", {}},
           Case{"a Ctrl-Z for the last line end",
                batch.substr(0, batch.size() - 2) + "\x1a",
                script.substr(0, script.size() - 2) + "\x1a",
                {}},
           // DOSBox 0.74 drops a Ctrl-Z and runs the rest; the other DOSes do not.
           Case{"text after the closing Ctrl-Z",
                batch + "\x1a\r\nexit\r\n",
                script + "\x1aGARBAGE",
                {"C:\\DUDU.BAT: line 6: Ctrl-Z ends it there; DOS runs nothing after it",
                 scr + "line 18: Ctrl-Z ends it there; no drawing after it is opened"}},
           Case{"a Ctrl-Z in the second block",
                batch,
                replaced(script, "PLAN2",
                         "PL\x1a"
                         "AN2"),
                {scr + "line 10: Ctrl-Z ends it there; no drawing after it is opened"},
                1},
           Case{"a Ctrl-Z between the blocks",
                batch,
                replaced(script, "END\r\n", "END\r\n\x1a"),
                {scr + "line 9: Ctrl-Z ends it there; no drawing after it is opened"},
                1},
           Case{"a Ctrl-Z before the batch file's last line",
                replaced(batch, "ACAD ACAD",
                         "\x1a"
                         "ACAD ACAD"),
                script,
                {"C:\\DUDU.BAT: line 5: Ctrl-Z ends it there; DOS runs nothing after it"},
                0},
           Case{"control characters in lines",
                batch,
                replaced(replaced(script, "WALLS", "WA\x04LLS"), "PLAN2", "PLAN2\t"),
                {scr + "line 6 holds Ctrl-D: AutoCAD takes it as a key press",
                 scr + "line 10 holds Tab: AutoCAD takes it as a key press",
                 "c:\\acad\\projects\\PLAN2\t.DWG: missing: not a DOS name (8.3, 127 characters at most)"}},
           Case{"a line no DOS program reads",
                batch,
                replaced(script, "WALLS", std::string(300, 'W')),
                {scr + "line 6 is over 255 characters long: DOS reads no such line"},
                0},
       }) {
    Put("c/DUDU.BAT", c.batch);
    Put("c/ACAD/LAYERS.SCR", c.script);
    const PreflightReport report = Check();
    EXPECT_EQ(report.findings, c.findings) << c.name;
    EXPECT_EQ(report.drawings_checked, c.drawings) << c.name;
  }
}

// What a real COMMAND.COM does to a hand-edited batch file, where DOSBox is
// more forgiving; each finding names its line.
TEST_F(PreflightTest, HandEditedBatchFileAsCommandComRunsIt) {
  Put("c/ACAD/PROJECTS/PLAN1.DWG", "AC1006");
  Put("c/ACAD/PROJECTS/PLAN2.DWG", "AC1006");
  WriteRun();
  const std::string script = ScriptText();
  const std::string open = "echo off\r\ncls\r\necho Mirvadex in Progress, Standby...\r\nCD\\ACAD\r\n";
  const std::string start = "ACAD ACAD C:\\ACAD\\LAYERS.SCR\r\n";
  const std::string bat = "C:\\DUDU.BAT: ";
  const auto lf_only = [](std::string text) {
    std::erase(text, '\r');
    return text;
  };
  struct Case {
    std::string name;
    std::string batch;
    std::string script;
    std::vector<std::string> findings;
    long drawings = 2;
  };
  for (const Case& c : {
           Case{"LF-only line ends",
                lf_only(open + start),
                script,
                {bat + "line 1: LF-only: DOS reads the whole file as one line: nothing runs"}},
           // The script's name is cut: DOS looks for another.
           Case{"a start line past 127 characters",
                open + "ACAD ACAD " + std::string(106, ' ') + "C:\\ACAD\\LAYERS.SCR\r\n",
                script,
                {bat + "line 5: DOS runs only its first 127 characters: not \"ERS.SCR\"",
                 "C:\\ACAD\\LAY: missing: DOS finds no such file"},
                0},
           // One finding for the line, and the lines after it are read on.
           Case{"a line longer than any DOS program reads",
                open + "REM " + std::string(300, '-') + "\r\n" + start,
                script,
                {bat + "line 5: DOS runs only its first 127 characters: not \"-------...\""}},
           Case{"labels the same in their first 8 characters",
                open + "GOTO RUNACADNOW\r\n:RUNACADNEXT\r\nGOTO END\r\n:RUNACADNOW\r\n" + start + ":END\r\n" +
                    start,
                script,
                {bat + "line 8: GOTO RUNACADNOW goes to line 6, the same in 8 characters"}},
           // Seen from \ACAD, where the batch file has changed to.
           Case{"IF EXIST on a directory",
                open + "IF NOT EXIST PROJECTS GOTO END\r\nIF NOT EXIST C:PROJECTS GOTO END\r\n" +
                    "IF NOT EXIST PROJECTS\\NUL GOTO END\r\nIF NOT EXIST C:\\ACAD\\LAYERS.SCR GOTO END\r\n" +
                    start,
                script,
                {bat + "line 5: IF EXIST PROJECTS: a directory, false in MS-DOS (true in DOSBox); test "
                       "PROJECTS\\NUL",
                 bat + "line 6: IF EXIST C:PROJECTS: a directory, false in MS-DOS (true in DOSBox); test "
                       "C:PROJECTS\\NUL"}},
           Case{"a script with LF-only line ends",
                open + start,
                lf_only(script),
                {"C:\\ACAD\\LAYERS.SCR: line 1: LF-only (to line 17): a DOS script's lines end in "
                 "CR LF"}},
       }) {
    Put("c/DUDU.BAT", c.batch);
    Put("c/ACAD/LAYERS.SCR", c.script);
    const PreflightReport report = Check();
    EXPECT_EQ(report.findings, c.findings) << c.name;
    EXPECT_EQ(report.drawings_checked, c.drawings) << c.name;
  }
}

// The script names drawings in code page 437. DOSBox looks for such a name
// by the host's bytes and finds none; a drive read in code page 437 does.
TEST_F(PreflightTest, ANameOutsideAsciiIsFoundOnlyWhereTheDriveIsReadInCp437) {
  Put("c/ACAD/PROJECTS/\u00c9T\u00c9.DWG", "AC1009");
  Put("c/ACAD/PROJECTS/PLAN1.DWG", "AC1009");
  const auto block = [](std::string_view name) -> std::vector<std::string> {
    return {"2",  "c:\\acad\\projects\\" + std::string(name), "setvar regenmode 0", "layer", "F", "*", "",
            "END"};
  };
  std::vector<std::string> script = block("\x90T\x90");
  for (auto& line : block("PLAN1")) script.push_back(line);
  script.push_back("0");
  Put("c/ACAD/LAYERS.SCR", Lines(script));
  Put("c/DUDU.BAT", Lines({"echo off", "cls", "echo Mirvadex in Progress, Standby...", "CD\\ACAD",
                           "ACAD ACAD C:\\ACAD\\LAYERS.SCR"}));
  const PreflightReport report = Check();
  EXPECT_EQ(report.findings, std::vector<std::string>{"c:\\acad\\projects\\\x90T\x90.DWG: a name outside "
                                                      "ASCII: DOSBox finds no such file"});
  EXPECT_NE(std::ranges::find(report.notes,
                              "outside ASCII: for FAT media, name the drive in MIRVADEX_CP437_DRIVES"),
            report.notes.end());
  EXPECT_EQ(report.drawings_checked, 2);
  drives_.ReadNamesInCp437('C');
  EXPECT_TRUE(Check().findings.empty());
}

// What DOS does not find, by the rule the prompts refuse typed names by,
// though the host has it: a script it does not find is the one finding,
// since AutoCAD then opens no drawing; a drawing is one among the others.
TEST_F(PreflightTest, NamesDosWillNotFindAreFindingsWhereverTheyStand) {
  std::string deep = "c:";
  for (int i = 0; i < 6; ++i) deep += "\\AAAAAAAA";
  deep += "\\BBBBB.CCC";  // 64 characters after the drive
  std::string host_deep = "c";
  for (const auto& part : platform::dos::SplitAbsolute(deep.substr(2))) host_deep += "/" + part;
  const std::string cafe = "CAF\x90";  // in code page 437; the host spells it in UTF-8
  const auto block = [](const std::string& drawing) -> std::vector<std::string> {
    return {"2", drawing, "setvar regenmode 0", "layer", "F", "*", "", "END"};
  };
  Put("c/ACAD/PROJECTS/PLAN1.DWG", "AC1009");
  Put(host_deep + "/PLAN2.DWG", "AC1009");
  struct Case {
    const char* what;
    std::string script;   // as the batch file names it
    std::string host;     // where it is on the host
    std::string drawing;  // a second drawing of the script, if any
    std::string finding;
    int checked;
  };
  const std::string_view ascii = ": a name outside ASCII: DOSBox finds no such file";
  const std::string_view too_long = ": a directory of over 63 characters: DOS finds no such file";
  const Case cases[] = {
      {"a script name outside ASCII", "C:\\ACAD\\" + cafe + ".SCR", "c/ACAD/CAF\u00c9.SCR", "",
       "C:\\ACAD\\" + cafe + ".SCR" + std::string(ascii), 0},
      {"one seen from \\ACAD", cafe + ".SCR", "c/ACAD/CAF\u00c9.SCR", "", cafe + ".SCR" + std::string(ascii),
       0},
      {"a script in a directory outside ASCII", "C:\\" + cafe + "\\X.SCR", "c/CAF\u00c9/X.SCR", "",
       "C:\\" + cafe + "\\X.SCR" + std::string(ascii), 0},
      {"a script in a directory past 63", deep + "\\X.SCR", host_deep + "/X.SCR", "",
       deep + "\\X.SCR" + std::string(too_long), 0},
      {"a drawing in a directory past 63", "C:\\ACAD\\LAYERS.SCR", "c/ACAD/LAYERS.SCR", deep + "\\PLAN2",
       deep + "\\PLAN2.DWG" + std::string(too_long), 2},
  };
  for (const Case& c : cases) {
    std::vector<std::string> script = block("c:\\acad\\projects\\PLAN1");
    if (!c.drawing.empty()) std::ranges::copy(block(c.drawing), std::back_inserter(script));
    script.push_back("0");
    Put(c.host, Lines(script));
    Put("c/DUDU.BAT", Lines({"echo off", "cls", "echo Mirvadex in Progress, Standby...", "CD\\ACAD",
                             "ACAD ACAD " + c.script}));
    const PreflightReport report = Check();
    EXPECT_EQ(report.findings, std::vector<std::string>{c.finding}) << c.what;
    EXPECT_EQ(report.drawings_checked, c.checked) << c.what;
  }
}

}  // namespace
}  // namespace mirvadex::batch
