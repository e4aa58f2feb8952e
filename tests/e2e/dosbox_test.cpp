// The batch run proven in a real DOS. After a real run of mirvadex, DOSBox
// mounts the scratch drives as C and D and runs C:\DUDU.BAT with a stand-in
// C:\ACAD\ACAD.BAT that records its arguments and copies the script it was
// given; then a generated batch file asks DOS whether every drawing and
// every backup directory that the script names is there. Last, the same
// drives go through `mirvadex --check`.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "mirvadex_fixture.h"

namespace mirvadex::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// What a program wrote to its standard output, and how it ended.
struct Ran {
  bool started = false;
  int status = -1;  // the exit status, 128 + signal, or -1 after the timeout
  std::string out;
};

// Runs `argv` without a terminal: standard input from /dev/null, standard
// output and error into one pipe, only PATH and `env` in its environment.
Ran RunProgram(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
               const fs::path& cwd, std::chrono::seconds timeout) {
  std::vector<std::string> env_text;
  if (const char* path = std::getenv("PATH")) env_text.push_back(std::string("PATH=") + path);
  for (const auto& [name, value] : env) env_text.push_back(name + "=" + value);
  std::vector<char*> env_ptrs;
  for (auto& text : env_text) env_ptrs.push_back(text.data());
  env_ptrs.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> arg_ptrs;
  for (auto& arg : args) arg_ptrs.push_back(arg.data());
  arg_ptrs.push_back(nullptr);

  int out[2];
  Ran ran;
  if (::pipe(out) != 0) return ran;
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(out[1], STDERR_FILENO);
    ::close(out[0]);
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::execvpe(arg_ptrs[0], arg_ptrs.data(), env_ptrs.data());
    ::_exit(127);
  }
  ::close(out[1]);
  if (pid < 0) {
    ::close(out[0]);
    return ran;
  }
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left <= 0ms) break;
    pollfd fd{out[0], POLLIN, 0};
    if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    const ssize_t got = ::read(out[0], buffer, sizeof buffer);
    if (got <= 0) break;
    ran.out.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(out[0]);
  int status = 0;
  if (std::chrono::steady_clock::now() >= deadline) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    ran.started = true;
    return ran;
  }
  ::waitpid(pid, &status, 0);
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  ran.started = ran.status != 127;
  return ran;
}

// The DOSBox binary: $MIRVADEX_DOSBOX, or dosbox on the PATH.
std::optional<std::string> DosBoxBinary() {
  if (const char* named = std::getenv("MIRVADEX_DOSBOX"); named != nullptr && *named != '\0') return named;
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path == nullptr ? "" : path);
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const fs::path candidate = fs::path(dir) / "dosbox";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return std::nullopt;
}

std::vector<std::string> SplitCrLf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) {
    lines.push_back(text.substr(at, end - at));
  }
  return lines;
}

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
  ::testing::AssertionResult RunMirvadex();
  Ran RunDosBox(const std::string& binary);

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

Ran DosBox::RunDosBox(const std::string& binary) {
  std::ofstream conf(box.root() / "dosbox.conf", std::ios::trunc);
  conf << "[sdl]\noutput=surface\n[dosbox]\nmemsize=4\n[cpu]\ncycles=max\n[mixer]\nnosound=true\n"
          "[speaker]\npcspeaker=false\n[midi]\nmpu401=none\nmididevice=none\n"
          "[dos]\nxms=false\nems=false\numb=false\n[autoexec]\n"
       << "mount c \"" << drive.root().string() << "\"\n"
       << "mount d \"" << drive_d.root().string() << "\"\n"
       << "mount y \"" << box.root().string() << "\"\n"
       << "c:\n"
          "echo started>Y:\\STARTED.TXT\n"
          "call C:\\DUDU.BAT\n"
          "call Y:\\CHECK.BAT\n"
          "echo done>Y:\\DONE.TXT\n"
          "exit\n";
  conf.close();
  // Headless, and with a HOME of its own so that no user's DOSBox settings
  // are read or written.
  const std::map<std::string, std::string> env = {{"SDL_VIDEODRIVER", "dummy"},
                                                  {"SDL_AUDIODRIVER", "dummy"},
                                                  {"HOME", box.root().string()},
                                                  {"XDG_CONFIG_HOME", box.root().string()}};
  return RunProgram({binary, "-conf", (box.root() / "dosbox.conf").string()}, env, box.root(), 60s);
}

TEST_P(DosBox, TheBatchRunWorksInDos) {
  const auto binary = DosBoxBinary();
  if (!binary)
    GTEST_SKIP() << "dosbox is not installed (Debian package dosbox): the run in DOS is not proven";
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

  const Ran dosbox = RunDosBox(*binary);
  if (!dosbox.started || (dosbox.status != 0 && !box.Exists("STARTED.TXT"))) {
    GTEST_SKIP() << "dosbox cannot start here (status " << dosbox.status << "): " << dosbox.out;
  }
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
  const auto binary = DosBoxBinary();
  if (!binary)
    GTEST_SKIP() << "dosbox is not installed (Debian package dosbox): the run in DOS is not proven";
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
  const Ran dosbox = RunDosBox(*binary);
  if (!dosbox.started || (dosbox.status != 0 && !box.Exists("STARTED.TXT"))) {
    GTEST_SKIP() << "dosbox cannot start here (status " << dosbox.status << "): " << dosbox.out;
  }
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
    if (!binary_)
      GTEST_SKIP() << "dosbox is not installed (Debian package dosbox): the run in DOS is not proven";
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
  conf << "[sdl]\noutput=surface\n[dosbox]\nmemsize=4\n[cpu]\ncycles=max\n[mixer]\nnosound=true\n"
          "[speaker]\npcspeaker=false\n[midi]\nmpu401=none\nmididevice=none\n"
          "[dos]\nxms=false\nems=false\numb=false\n[autoexec]\n"
       << "mount y \"" << box.root().string() << "\"\n"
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
  const std::map<std::string, std::string> env = {{"SDL_VIDEODRIVER", "dummy"},
                                                  {"SDL_AUDIODRIVER", "dummy"},
                                                  {"HOME", box.root().string()},
                                                  {"XDG_CONFIG_HOME", box.root().string()}};
  fs::remove(box.root() / "DONE.TXT");
  const Ran dosbox =
      RunProgram({*binary_, "-conf", (box.root() / "dosbox.conf").string()}, env, box.root(), 90s);
  if (!dosbox.started || (dosbox.status != 0 && !box.Exists("STARTED.TXT"))) {
    cannot_start_ = "dosbox cannot start here (status " + std::to_string(dosbox.status) + "): " + dosbox.out;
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

// Drawing names outside ASCII: DOSBox looks a name up by the host's bytes,
// so the code page 437 spelling that DOS on FAT media would use names no
// file there. By default such drawings never reach the script, and every
// drawing the script names is found.
class DosBoxNames : public DosBox {};

TEST_F(DosBoxNames, NamesOutsideAsciiAreLeftOutAndTheRestAreFound) {
  const auto binary = DosBoxBinary();
  if (!binary)
    GTEST_SKIP() << "dosbox is not installed (Debian package dosbox): the run in DOS is not proven";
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
  const Ran dosbox = RunDosBox(*binary);
  if (!dosbox.started || (dosbox.status != 0 && !box.Exists("STARTED.TXT"))) {
    GTEST_SKIP() << "dosbox cannot start here (status " << dosbox.status << "): " << dosbox.out;
  }
  ASSERT_EQ(box.ReadFile("DONE.TXT"), "done\r\n") << dosbox.out;
  EXPECT_EQ(box.ReadFile("ARGS.TXT"), "[ACAD][C:\\ACAD\\LAYERS.SCR][]\r\n");
  EXPECT_EQ(box.ReadFile("CHECK.OUT").value_or(""), "") << "DOS does not find these";
  EXPECT_EQ(box.ReadFile("CONTROL.OUT"), "control\r\ncontrol\r\n") << "the checks did not run";
  EXPECT_EQ(box.ReadFile("FOUND.OUT").value_or(""), "") << "DOSBox found these by their code page 437 names";

  const Ran clean = RunProgram({MIRVADEX_BINARY, "--check"}, DriveEnv(), drive.root(), 30s);
  EXPECT_EQ(clean.status, 0) << clean.out;
}

}  // namespace
}  // namespace mirvadex::e2e
