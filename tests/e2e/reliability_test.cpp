// The program against what no one here controls: signals from outside, a
// terminal that is resized, stopped or fed junk, hostile paths typed at the
// directory prompt, a disk that fills up and a kill in the middle of a write.
// In every case the program ends or goes on as the dialogue says, leaves the
// terminal as it found it, and never loses or half-writes a file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "mirvadex_fixture.h"
#include "platform/cp437.h"

namespace mirvadex::e2e {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDefaultDir = "c:\\acad\\projects\\";
constexpr std::string_view kTooSmall = "Mirvadex needs a terminal of at least 80 x 25.";
constexpr std::string_view kTemporaryPrefix = ".mirvadex";

// The program: the only child of this thread while a session runs.
pid_t ProgramPid() {
  std::ifstream children("/proc/self/task/" + std::to_string(::gettid()) + "/children");
  pid_t pid = -1;
  for (pid_t next; children >> next;) pid = next;
  return pid;
}

// The slave side of the program's terminal, reached through its standard
// input: the harness keeps only the master.
class ProgramTerminal {
 public:
  ProgramTerminal()
      : fd_(::open(("/proc/" + std::to_string(ProgramPid()) + "/fd/0").c_str(), O_RDWR | O_NOCTTY)) {}
  ~ProgramTerminal() {
    if (fd_ >= 0) ::close(fd_);
  }
  ProgramTerminal(const ProgramTerminal&) = delete;
  ProgramTerminal& operator=(const ProgramTerminal&) = delete;

  bool ok() const { return fd_ >= 0; }
  // The kernel tells the program with SIGWINCH.
  bool Resize(int rows, int cols) const {
    struct winsize size = {};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    return ::ioctl(fd_, TIOCSWINSZ, &size) == 0;
  }
  bool Raw() const {
    struct termios modes = {};
    return ::tcgetattr(fd_, &modes) == 0 && (modes.c_lflag & (ICANON | ECHO | ISIG)) == 0;
  }

 private:
  int fd_;
};

std::vector<std::string> Rows(const Session& s) {
  std::vector<std::string> rows;
  for (int row = 1; row <= 25; ++row) rows.push_back(s.Row(row));
  return rows;
}

// The CP437 text as a UTF-8 terminal sends it when typed.
std::string Typed(std::string_view cp437) {
  std::string bytes;
  for (const char c : cp437) {
    const auto code = static_cast<std::uint8_t>(c);
    bytes += code < 0x7F ? std::string(1, c) : platform::Utf8(platform::Cp437ToUnicode(code));
  }
  return bytes;
}

// Temporary files of unfinished replacements in a host directory.
std::vector<std::string> Temporaries(const fs::path& dir) {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(kTemporaryPrefix)) found.push_back(name);
  }
  return found;
}

class Reliability : public MirvadexTest {
 protected:
  void SetUp() override { LayOutProjects({"PLAN1.DWG"}); }

  // At the directory prompt with `typed` typed but not yet entered.
  ::testing::AssertionResult TypingDirectory(std::string_view typed) {
    Start();
    auto asked = ChooseLayers("f", "");
    if (!asked) return asked;
    s().Type(typed);
    return s().WaitForCursor(7, kDirAnswerCol + static_cast<int>(typed.size()));
  }

  // The directory answer "acad\projects" is complete again, every other row
  // is as it was `before` the disturbance, and the job goes on to its end.
  void FinishAfterTheDisturbance(const std::vector<std::string>& before) {
    ASSERT_TRUE(s().WaitForText(7, kDirAnswerCol, "acad\\projects"));
    for (int row = 1; row <= 25; ++row) {
      if (row != 7) {
        EXPECT_EQ(s().Row(row), before[static_cast<std::size_t>(row - 1)]) << "row " << row;
      }
    }
    FinishJob("", "\\ACAD\\PROJECTS\\");
  }

  // From the directory answer on: defaults, the End form, the closing key.
  void FinishJob(std::string_view dir, std::string_view script_dir = kDefaultDir,
                 std::string_view layers = "*") {
    ASSERT_TRUE(AnswerDirectoryAndPattern(dir, ""));
    ASSERT_TRUE(AnswerEndOptionAndScript("e"));
    ASSERT_TRUE(s().WaitForText(18, 4, kComplete));
    s().Type("x");
    EXPECT_EQ(s().WaitForExit(), 0);
    ExpectTerminalRestored();
    EXPECT_EQ(drive.ReadFile("ACAD/LAYERS.SCR"),
              ExpectedScript(script_dir, {"PLAN1"}, "F", layers, EndForm::kEnd));
  }
};

// ---------------------------------------------------------------------------
// Signals

class EndingSignal : public Reliability, public ::testing::WithParamInterface<int> {};

TEST_P(EndingSignal, EndsWithTheTerminalRestoredAndNothingWritten) {
  ASSERT_TRUE(TypingDirectory("acad"));
  s().Signal(GetParam());
  EXPECT_EQ(s().WaitForExit(), 128 + GetParam());
  ExpectTerminalRestored();
  EXPECT_EQ(drive.Listing(), std::vector<std::string>{"ACAD/PROJECTS/PLAN1.DWG"});
}

// SIGHUP is what the program gets when its terminal is closed.
INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal, ::testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT),
                         [](const auto& param) { return std::string(sigabbrev_np(param.param)); });

// Closing the terminal's window: the master side goes away, the program gets
// SIGHUP and its terminal reads fail from then on. The harness keeps the
// master to itself, so its descriptor is found and pointed at /dev/null.
void CloseTerminalWindow() {
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  ASSERT_GE(null, 0);
  int closed = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (fs::read_symlink(entry.path(), ec) != "/dev/ptmx") continue;
    ASSERT_GE(::dup3(null, std::stoi(entry.path().filename().string()), O_CLOEXEC), 0);
    ++closed;
  }
  ::close(null);
  ASSERT_EQ(closed, 1);
}

TEST_F(Reliability, ClosedTerminalEndsTheProgramWithNothingWritten) {
  ASSERT_TRUE(TypingDirectory("acad"));
  CloseTerminalWindow();
  EXPECT_EQ(s().WaitForExit(), 128 + SIGHUP);
  EXPECT_EQ(drive.Listing(), std::vector<std::string>{"ACAD/PROJECTS/PLAN1.DWG"});
}

// Started with SIGHUP ignored, as under nohup: the failing reads alone must
// end it, by itself and not by a crash.
TEST_F(Reliability, ClosedTerminalEndsTheProgramThatIgnoresHangUps) {
  const auto handler = std::signal(SIGHUP, SIG_IGN);
  const bool asked = TypingDirectory("acad");
  std::signal(SIGHUP, handler);
  ASSERT_TRUE(asked);
  CloseTerminalWindow();
  const int status = s().WaitForExit();
  EXPECT_TRUE(status >= 0 && status < 128) << "not ended by itself: " << status;
  EXPECT_EQ(drive.Listing(), std::vector<std::string>{"ACAD/PROJECTS/PLAN1.DWG"});
}

TEST_F(Reliability, StopGivesTheTerminalBackAndContinueRedrawsIt) {
  ASSERT_TRUE(TypingDirectory("acad"));
  const std::size_t before_stop = s().received_bytes();
  s().Signal(SIGTSTP);
  ASSERT_TRUE(
      // The terminal's own cursor shape is asked for only when it is given back.
      s().WaitUntil([&] { return s().received().find("\x1b[0 q", before_stop) != std::string::npos; },
                    "the terminal given back for the stop"));
  const std::size_t before_continue = s().received_bytes();
  s().Signal(SIGCONT);
  ASSERT_TRUE(
      s().WaitUntil([&] { return s().received().find(kDirPrompt, before_continue) != std::string::npos; },
                    "the screen drawn again"));
  EXPECT_TRUE(ProgramTerminal().Raw());
  // What was typed before the stop is still the answer.
  s().Type("\\projects");
  FinishJob("", "\\ACAD\\PROJECTS\\");
}

TEST_F(Reliability, TooSmallTerminalShowsTheNoticeThenTheScreenComesBack) {
  ASSERT_TRUE(TypingDirectory("acad"));
  const std::vector<std::string> before = Rows(s());
  {
    // Closed again before the program ends, which it must see as a hang-up.
    const ProgramTerminal tty;
    ASSERT_TRUE(tty.ok());
    ASSERT_TRUE(tty.Resize(24, 79));
    ASSERT_TRUE(s().WaitUntil([&] { return RowWith(s(), kTooSmall) != 0; }, "the notice"));
    EXPECT_EQ(RowWith(s(), "Directory to Capture"), 0) << "the screen is replaced by the notice";
    s().Type("\\projects");  // typed while the notice is up
    ASSERT_TRUE(tty.Resize(25, 80));
  }
  ASSERT_NO_FATAL_FAILURE(FinishAfterTheDisturbance(before));
}

TEST_F(Reliability, StormOfResizesLeavesTheDialogueAsItWas) {
  ASSERT_TRUE(TypingDirectory("acad"));
  const std::vector<std::string> before = Rows(s());
  {
    const ProgramTerminal tty;
    ASSERT_TRUE(tty.ok());
    for (int i = 0; i < 400; ++i) {
      if (i % 40 == 0) {
        ASSERT_TRUE(tty.Resize(i % 80 == 0 ? 30 : 25, i % 80 == 0 ? 100 : 80));
      }
      s().Signal(SIGWINCH);
    }
    ASSERT_TRUE(tty.Resize(25, 80));
  }
  s().Type("\\projects");
  ASSERT_NO_FATAL_FAILURE(FinishAfterTheDisturbance(before));
}

// ---------------------------------------------------------------------------
// Junk typed at a prompt

struct JunkCase {
  const char* name;
  std::string_view junk;

  friend void PrintTo(const JunkCase& c, std::ostream* os) { *os << c.name; }
};

class TypedJunk : public Reliability, public ::testing::WithParamInterface<JunkCase> {};

TEST_P(TypedJunk, NeverReachesTheAnswer) {
  Start();
  ASSERT_TRUE(AtMenu());
  s().Type("f");
  s().Enter();
  ASSERT_TRUE(s().WaitForCursor(6, 4));
  for (std::string_view part : {"A", "B", "C"}) {
    s().Send(GetParam().junk);
    s().Type(part);
  }
  ASSERT_TRUE(s().WaitForCursor(6, 7));
  s().Enter();
  ASSERT_TRUE(AtDirectoryPrompt());
  EXPECT_EQ(s().Text(6, 4, 3), "ABC");
  EXPECT_TRUE(s().RowBlank(6, 7, 78)) << s().Dump();
  FinishJob("", kDefaultDir, "ABC");
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, TypedJunk,
    ::testing::Values(JunkCase{"UnknownSequences", "\x1b[5;7y\x1b[12;3;4X\x1b[?1049h\x1bOz\x1b!\x1b[[Z"},
                      JunkCase{"TerminalReplies", "\x1b[?62;22c\x1b[<0;10;5M\x1b[I\x1b[O\x1b[?1u"},
                      JunkCase{"PasteMarkers", "\x1b[200~\x1b[201~"},
                      JunkCase{"OverlongSequence",
                               "\x1b[1111111111111111111111111111111111111111111111111111111111111y"},
                      JunkCase{"InvalidUtf8", "\xff\xfe\xc0\xaf\xed\xa0\x80\xf4\x90\x80\x80\x80"},
                      JunkCase{"TruncatedUtf8", "\xe2\x82"},
                      JunkCase{"NoCp437Glyph", "\xe6\x97\xa5\xf0\x9f\x98\x80\xe2\x82\xac"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(Reliability, PastedBurstOf64KiBIsTakenUpToTheLimit) {
  Start();
  ASSERT_TRUE(AtMenu());
  s().Type("f");
  s().Enter();
  ASSERT_TRUE(s().WaitForCursor(6, 4));
  std::string paste;
  for (int i = 0; i < 64 * 1024; ++i) paste += static_cast<char>('A' + i % 26);
  s().Send(paste);
  s().Enter();
  ASSERT_TRUE(s().WaitForText(7, 4, kDirPrompt, std::chrono::seconds(30)));
  ASSERT_TRUE(AnswerDirectoryAndPattern("", ""));
  ASSERT_TRUE(AnswerEndOptionAndScript("e"));
  ASSERT_TRUE(s().WaitForText(18, 4, kComplete));
  s().Type("x");
  EXPECT_EQ(s().WaitForExit(), 0);
  ExpectTerminalRestored();
  const auto script = drive.ReadFile("ACAD/LAYERS.SCR");
  ASSERT_TRUE(script);
  const std::string layers = LayerLine(*script);
  EXPECT_LE(layers.size(), 255u);
  EXPECT_GE(layers.size(), 240u);
  EXPECT_EQ(layers, paste.substr(0, layers.size()));
}

// ---------------------------------------------------------------------------
// Paths typed at the directory prompt. Drive C is a folder of the scratch
// drive, so that a drawing lies just outside it.

enum class Outcome { kNoDirectory, kNumber, kNotFound };

struct PathCase {
  const char* name;
  std::string typed;
  Outcome outcome;
  int number = 0;  // for kNumber
  // The failure comes when the listing is made, after the end option and
  // the script name, rather than from the directory test.
  bool at_capture = false;
  bool needs_permissions = false;

  friend void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }
};

class TypedPath : public MirvadexTest, public ::testing::WithParamInterface<PathCase> {
 protected:
  void SetUp() override {
    drive.MakeDir("C/ACAD/PROJECTS");
    drive.WriteFile("C/ACAD/PROJECTS/PLAN1.DWG", "drawing");
    drive.WriteFile("OUTSIDE.DWG", "not on drive C");
    drive.MakeDir("C/LOCKED");
    fs::create_directory_symlink("LOOP", drive.root() / "C" / "LOOP");
    fs::create_directory_symlink("..", drive.root() / "C" / "OUT");
    fs::permissions(drive.root() / "C" / "LOCKED", fs::perms::none);
  }
  void TearDown() override { fs::permissions(drive.root() / "C" / "LOCKED", fs::perms::owner_all); }

  LaunchOptions OnDriveC() const {
    LaunchOptions options = Options();
    options.drive_c = drive.root() / "C";
    options.cwd = drive.root() / "C";
    return options;
  }

  // Waits for what `outcome` shows and takes it away with a key.
  ::testing::AssertionResult Answered(const PathCase& c) {
    switch (c.outcome) {
      case Outcome::kNoDirectory: {
        auto shown = s().WaitForText(10, 4, kNoDirectory);
        if (!shown) return shown;
        s().Type("k");
        return AtDirectoryPrompt();
      }
      case Outcome::kNumber: {
        const std::string number = " " + std::to_string(c.number) + " ";
        auto shown = s().WaitUntil([&] { return RowWith(s(), number) != 0; }, "the bare number" + number);
        if (!shown) return shown;
        s().Type("k");
        return AtDirectoryPrompt();
      }
      case Outcome::kNotFound: {
        auto shown = s().WaitForText(20, 19, kNotFound);
        if (!shown) return shown;
        s().Type("k");
        return ChooseLayers("f", "");
      }
    }
    return ::testing::AssertionFailure();
  }
};

TEST_P(TypedPath, GivesItsErrorAndTheDialogueGoesOn) {
  const PathCase& c = GetParam();
  if (c.needs_permissions && ::geteuid() == 0) GTEST_SKIP() << "permissions do not bind for root";
  Start(OnDriveC());
  ASSERT_TRUE(ChooseLayers("f", ""));
  ASSERT_TRUE(AnswerDirectoryAndPattern(c.typed, ""));
  if (c.at_capture) {
    ASSERT_TRUE(AnswerEndOptionAndScript("e"));
  }
  ASSERT_TRUE(Answered(c));
  // The next pass, with the default directory, does the whole job.
  ASSERT_TRUE(AnswerDirectoryAndPattern("", ""));
  ASSERT_TRUE(AnswerEndOptionAndScript("e"));
  ASSERT_TRUE(s().WaitForText(18, 4, kComplete));
  s().Type("x");
  EXPECT_EQ(s().WaitForExit(), 0);
  ExpectTerminalRestored();
  EXPECT_EQ(drive.ReadFile("C/ACAD/LAYERS.SCR"),
            ExpectedScript(kDefaultDir, {"PLAN1"}, "F", "*", EndForm::kEnd));
  EXPECT_EQ(drive.ReadFile("OUTSIDE.DWG"), "not on drive C");
}

INSTANTIATE_TEST_SUITE_P(
    Paths, TypedPath,
    ::testing::Values(
        // ".." stops at the root: the listing is of the empty root of C, not
        // of the folder above it that holds OUTSIDE.DWG.
        PathCase{"DotDotAtTheRoot", "..", Outcome::kNotFound, 0, true},
        PathCase{"DotDotPastTheRootWithTheDrive", "c:\\..\\..\\", Outcome::kNotFound, 0, true},
        PathCase{"SymlinkLoop", "loop", Outcome::kNoDirectory},
        PathCase{"LinkOutOfTheDrive", "out", Outcome::kNoDirectory},
        PathCase{"FileWhereADirectoryIsExpected", "acad\\projects\\plan1.dwg", Outcome::kNoDirectory},
        PathCase{"UnreadableDirectory", "locked", Outcome::kNumber, 75, false, true},
        // Not tested, so the listing finds it may not read the directory.
        PathCase{"UnreadableUntestedDirectory", "c:\\locked\\", Outcome::kNumber, 75, true, true},
        // ".." steps out of a directory only, never out of a file.
        PathCase{"StepOutOfAFile", "acad\\projects\\plan1.dwg\\..", Outcome::kNoDirectory},
        PathCase{"StepOutOfAFileUntested", "c:\\acad\\projects\\plan1.dwg\\..\\", Outcome::kNotFound, 0,
                 true},
        PathCase{"Path300CharactersLong", std::string(300, 'A'), Outcome::kNoDirectory},
        // Not tested, so the listing command is too long for the interpreter.
        PathCase{"LongPathOnTheDriveRoot", "c:\\" + std::string(297, 'A'), Outcome::kNumber, 5, true},
        PathCase{"UnmappedDrive", "q:\\drawings", Outcome::kNotFound, 0, true},
        // A Ctrl-Z ends the listing file wherever it stands.
        PathCase{"CtrlZInAnUntestedDirectory", "c:\\\x1a", Outcome::kNotFound, 0, true}),
    [](const auto& param) { return std::string(param.param.name); });

// Shell and DOS command syntax in the answers that make up the listing
// command: none of it becomes a command, a redirection or a file of its own.
struct CommandCase {
  const char* name;
  std::string_view dir;
  std::string_view pattern;

  friend void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }
};

class CommandText : public Reliability, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(CommandText, RunsNothingButTheListing) {
  Start();
  ASSERT_TRUE(ChooseLayers("f", ""));
  ASSERT_TRUE(AnswerDirectoryAndPattern(GetParam().dir, GetParam().pattern));
  ASSERT_TRUE(AnswerEndOptionAndScript("e"));
  // The whole answer is one pattern that no drawing matches.
  ASSERT_TRUE(s().WaitForText(20, 19, kNotFound));
  s().Type("x");
  ASSERT_TRUE(AtMenu());
  s().Signal(SIGTERM);
  EXPECT_EQ(s().WaitForExit(), 128 + SIGTERM);
  EXPECT_EQ(drive.Listing(), std::vector<std::string>{"ACAD/PROJECTS/PLAN1.DWG"});
}

INSTANTIATE_TEST_SUITE_P(
    Answers, CommandText,
    ::testing::Values(CommandCase{"ShellSubstitution", "c:\\$(touch INJECTED)\\", "`touch INJECTED`.dwg"},
                      CommandCase{"ShellSeparators", "c:\\acad\\projects\\",
                                  "*.dwg;touch INJECTED;&&touch X"},
                      CommandCase{"PipeIntoACommand", "c:\\acad\\projects\\", "*.dwg | del *.*"},
                      CommandCase{"RedirectionOfItsOwn", "c:\\acad\\projects\\", "*.dwg > INJECTED.TXT"},
                      CommandCase{"InputRedirection", "c:\\acad\\projects\\", "*.dwg < c:\\dudu.bat"},
                      CommandCase{"SecondCommand", "c:\\acad\\projects\\", "*.dwg & echo y > INJECTED"}),
    [](const auto& param) { return std::string(param.param.name); });

// Every character an answer can hold, eight to a name: each name is a
// directory that does not exist, whatever DOS or the host make of its bytes.
TEST_F(Reliability, NamesWithEveryCharacterAreDirectoriesThatDoNotExist) {
  std::string characters;
  for (int code = 22; code <= 255; ++code) {
    // Editing keys, the field separators and the path separator have their
    // own meaning at a prompt.
    if (code >= 27 && code <= 32) continue;
    if (code == ',' || code == '"' || code == '\\') continue;
    characters += static_cast<char>(code);
  }
  Start();
  ASSERT_TRUE(ChooseLayers("f", ""));
  for (std::size_t at = 0; at < characters.size(); at += 8) {
    const std::string name = "X" + characters.substr(at, 8);
    SCOPED_TRACE("name bytes from " + std::to_string(static_cast<unsigned char>(name[1])));
    s().Send(Typed(name));
    ASSERT_TRUE(s().WaitForCursor(7, kDirAnswerCol + static_cast<int>(name.size())));
    s().Enter();
    ASSERT_TRUE(s().WaitForCursor(8, kPatternAnswerCol));
    s().Enter();
    ASSERT_TRUE(s().WaitForText(10, 4, kNoDirectory));
    s().Type("k");
    ASSERT_TRUE(AtDirectoryPrompt());
  }
  FinishJob("");
  EXPECT_EQ(drive.Listing(),
            (std::vector<std::string>{"ACAD/LAYERS.SCR", "ACAD/PROJECTS/PLAN1.DWG", "DUDU.BAT"}));
}

// A drawing directory whose host name is in UTF-8 is found by its CP437 name
// where the drive is read in code page 437, as DOS reads FAT media. DOSBox
// would not find it by that name: on another drive it is refused where it
// is typed, as a directory DOS does not find, and nothing is written.
TEST_F(Reliability, DirectoryWithAHighCharacterNameIsFoundWhereTheDriveIsReadInCp437) {
  drive.MakeDir("ACAD/PROJECTS/CAF\u00c9");
  drive.WriteFile("ACAD/PROJECTS/CAF\u00c9/PLAN2.DWG", "drawing");
  const std::string dir = "acad\\projects\\caf\x90";
  for (const bool cp437 : {false, true}) {
    LaunchOptions options = Options();
    if (cp437) options.env["MIRVADEX_CP437_DRIVES"] = "C";
    Start(options);
    ASSERT_TRUE(ChooseLayers("f", ""));
    s().Send(Typed(dir));
    s().Enter();
    ASSERT_TRUE(s().WaitForCursor(8, kPatternAnswerCol));
    s().Enter();
    if (!cp437) {
      ASSERT_TRUE(s().WaitForText(10, 4, kNoDirectory)) << s().Dump();
      s().Type("k");
      ASSERT_TRUE(AtDirectoryPrompt());
      EXPECT_FALSE(drive.Exists("ACAD/LAYERS.SCR"));
      continue;
    }
    ASSERT_TRUE(AnswerEndOptionAndScript("e"));
    ASSERT_TRUE(s().WaitForText(18, 4, kComplete));
    s().Type("x");
    EXPECT_EQ(s().WaitForExit(), 0);
    EXPECT_EQ(drive.ReadFile("ACAD/LAYERS.SCR"),
              ExpectedScript("\\ACAD\\PROJECTS\\CAF\x90\\", {"PLAN2"}, "F", "*", EndForm::kEnd));
  }
}

// ---------------------------------------------------------------------------
// Files

// A listing file of an earlier run, longer than the new one, is replaced.
TEST_F(Reliability, ListingLeftByAnotherRunIsReplacedNotAppendedTo) {
  std::string old = "\r\n Volume in drive C is OLD\r\n Directory of C:\\ACAD\\PROJECTS\r\n\r\n";
  for (int i = 0; i < 200; ++i) old += "GHOST" + std::to_string(i) + "   DWG     20480 01-01-90  12:00a\r\n";
  old += "      200 File(s)   4096000 bytes free\r\n";
  drive.WriteFile("$$$.DTA", old);
  Start();
  ASSERT_TRUE(ChooseLayers("f", ""));
  FinishJob("");
  EXPECT_FALSE(drive.Exists("$$$.DTA"));
}

// RLIMIT_FSIZE and an ignored SIGXFSZ, inherited by the program, make its
// writes fail past a size, as on a full disk.
class SizeLimit {
 public:
  explicit SizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_limit_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = old_limit_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~SizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_limit_);
    std::signal(SIGXFSZ, old_handler_);
  }
  SizeLimit(const SizeLimit&) = delete;
  SizeLimit& operator=(const SizeLimit&) = delete;

 private:
  struct rlimit old_limit_ = {};
  void (*old_handler_)(int) = SIG_DFL;
};

TEST_F(Reliability, WriteFailureKeepsTheOldScriptAndBatchWhole) {
  std::vector<std::string> names;
  for (int i = 0; i < 60; ++i) names.push_back("P" + std::to_string(1000 + i) + ".DWG");
  LayOutProjects(names);
  drive.WriteFile("ACAD/LAYERS.SCR", "old script\r\n");
  drive.WriteFile("DUDU.BAT", "old batch\r\n");
  {
    // The listing (about 3 KB) fits; the script, with its long layer list
    // in every block, does not.
    const SizeLimit limit(8 * 1024);
    Start();
  }
  ASSERT_TRUE(ChooseLayers("f", std::string(200, 'L')));
  ASSERT_TRUE(AnswerDirectoryAndPattern("", ""));
  ASSERT_TRUE(AnswerEndOptionAndScript("e"));
  // A device error or a full disk, as a bare number where the cursor stood.
  ASSERT_TRUE(s().WaitUntil([&] { return RowWith(s(), " 57 ", 1) != 0 || RowWith(s(), " 61 ", 1) != 0; },
                            "error 57 or 61"));
  EXPECT_EQ(drive.ReadFile("ACAD/LAYERS.SCR"), "old script\r\n");
  EXPECT_EQ(drive.ReadFile("DUDU.BAT"), "old batch\r\n");
  EXPECT_EQ(Temporaries(drive.root() / "ACAD"), std::vector<std::string>{})
      << "the failed write is cleaned up";
  // The same failure in the new pass ends the run with the report.
  s().Type("k");
  ASSERT_TRUE(AtDirectoryPrompt());
  ASSERT_TRUE(AnswerDirectoryAndPattern("", ""));
  ASSERT_TRUE(AnswerEndOptionAndScript("e"));
  ASSERT_TRUE(
      s().WaitUntil([&] { return RowWith(s(), "Hit any key to return to system") != 0; }, "the report"));
  EXPECT_NE(RowWith(s(), "Device I/O error") + RowWith(s(), "Disk full"), 0) << s().Dump();
  EXPECT_EQ(s().PressUntilExit("x"), 0);
  ExpectTerminalRestored();
  EXPECT_EQ(drive.ReadFile("ACAD/LAYERS.SCR"), "old script\r\n");
  EXPECT_EQ(drive.ReadFile("DUDU.BAT"), "old batch\r\n");
}

// Killed while it writes the script of 100,000 drawings, the program leaves
// the old script as it was; the next run removes the killed run's temporary.
TEST_F(Reliability, KillDuringALargeScriptLeavesTheOldOneIntactAndTheNextRunCleansUp) {
  const fs::path projects = drive.root() / "ACAD" / "PROJECTS";
  for (int i = 0; i < 100000; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "D%07d.DWG", i);
    const int fd = ::open((projects / name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  drive.WriteFile("ACAD/LAYERS.SCR", "old script\r\n");
  drive.WriteFile("DUDU.BAT", "old batch\r\n");
  Start();
  ASSERT_TRUE(ChooseLayers("f", ""));
  ASSERT_TRUE(AnswerDirectoryAndPattern("", ""));
  ASSERT_TRUE(AnswerEndOption("e"));
  const pid_t pid = ProgramPid();
  s().Enter();
  // The replacement shows as a temporary file beside the script: kill the
  // program as soon as it is there. A tight poll, since the write is quick.
  const fs::path acad = drive.root() / "ACAD";
  const auto deadline = Session::Clock::now() + std::chrono::seconds(60);
  bool writing = false;
  while (!writing && Session::Clock::now() < deadline && ::kill(pid, 0) == 0) {
    writing = !Temporaries(acad).empty();
  }
  ASSERT_TRUE(writing) << "the script was never seen being written";
  ::kill(pid, SIGKILL);
  EXPECT_EQ(s().WaitForExit(), 128 + SIGKILL);
  EXPECT_EQ(drive.ReadFile("ACAD/LAYERS.SCR"), "old script\r\n");
  EXPECT_EQ(drive.ReadFile("DUDU.BAT"), "old batch\r\n");
  EXPECT_FALSE(Temporaries(acad).empty());

  // The next run writing beside it removes what the killed one left (ten
  // drawings of the folder suffice for that).
  Start();
  ASSERT_TRUE(ChooseLayers("f", ""));
  ASSERT_TRUE(AnswerDirectoryAndPattern("", "d000000?.dwg"));
  ASSERT_TRUE(AnswerEndOptionAndScript("e"));
  ASSERT_TRUE(s().WaitForText(18, 4, kComplete));
  s().Type("x");
  EXPECT_EQ(s().WaitForExit(), 0);
  EXPECT_TRUE(Temporaries(acad).empty());
  EXPECT_TRUE(Temporaries(drive.root()).empty());
}

}  // namespace
}  // namespace mirvadex::e2e
