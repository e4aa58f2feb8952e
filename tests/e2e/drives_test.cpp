// The program on the drives its users have: two runs at once on one drive C,
// a FAT image mounted through FUSE, and names typed to reach files that the
// run itself reads or writes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "mirvadex_fixture.h"

namespace mirvadex::e2e {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDefaultDir = "c:\\acad\\projects\\";

// From the start to the script-name prompt: freeze all layers, the default
// directory, `pattern`, the End form.
::testing::AssertionResult ToScriptPrompt(Session& s, std::string_view pattern) {
  const std::pair<std::pair<int, int>, std::string_view> steps[] = {
      {{3, kMenuAnswerCol}, "f"}, {{6, 4}, ""}, {{7, kDirAnswerCol}, ""}, {{8, kPatternAnswerCol}, pattern},
      {{9, kEndAnswerCol}, "e"},
  };
  for (const auto& [at, answer] : steps) {
    auto asked = s.WaitForCursor(at.first, at.second);
    if (!asked) return asked;
    s.Type(answer);
    s.Enter();
  }
  return s.WaitForCursor(12, kScriptAnswerCol);
}

std::vector<std::string> Names(const std::string& prefix, int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%s%07d", prefix.c_str(), i);
    names.emplace_back(name);
  }
  return names;
}

class Drives : public MirvadexTest {};

// Both runs share C:\$$$.DTA. Each must script exactly its own pattern's
// drawings, and neither may fail because the other deleted the listing.
TEST_F(Drives, TwoRunsAtOnceOnOneDriveKeepTheirOwnDrawings) {
  constexpr int kEach = 1000;
  const auto a_names = Names("A", kEach);
  const auto b_names = Names("B", kEach);
  drive.MakeDir("ACAD/PROJECTS");
  for (const auto* names : {&a_names, &b_names}) {
    for (const auto& name : *names) {
      const int fd = ::open((drive.root() / "ACAD/PROJECTS" / (name + ".DWG")).c_str(),
                            O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
      ASSERT_GE(fd, 0);
      ::close(fd);
    }
  }
  std::vector<std::string> all = a_names;
  all.insert(all.end(), b_names.begin(), b_names.end());
  const std::string a_script = ExpectedScript(kDefaultDir, a_names, "F", "*", EndForm::kEnd);
  const std::string all_script = ExpectedScript(kDefaultDir, all, "F", "*", EndForm::kEnd);

  constexpr int kRounds = 25;
  const auto deadline = Session::Clock::now() + std::chrono::seconds(120);
  for (int round = 0; round < kRounds && Session::Clock::now() < deadline; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Session a(Options());
    Session b(Options());
    ASSERT_TRUE(ToScriptPrompt(a, "a*.dwg"));
    ASSERT_TRUE(ToScriptPrompt(b, "*.dwg"));
    a.Type("c:\\acad\\a.scr\r");
    b.Type("c:\\acad\\all.scr\r");
    ASSERT_TRUE(a.WaitForText(18, 4, kComplete));
    ASSERT_TRUE(b.WaitForText(18, 4, kComplete));
    a.Type("x");
    b.Type("x");
    EXPECT_EQ(a.WaitForExit(), 0);
    EXPECT_EQ(b.WaitForExit(), 0);
    ASSERT_EQ(drive.ReadFile("ACAD/A.SCR"), a_script);
    ASSERT_EQ(drive.ReadFile("ACAD/ALL.SCR"), all_script);
    EXPECT_FALSE(drive.Exists("$$$.DTA"));
    const auto batch = drive.ReadFile("DUDU.BAT");
    EXPECT_TRUE(batch == ExpectedBatch("C:\\ACAD\\A.SCR") || batch == ExpectedBatch("C:\\ACAD\\ALL.SCR"));
  }
}

// Two per-drawing runs at once on one drive, into one folder: they take
// turns with the whole set, so the batch file, the folder and the scripts
// are always one run's, never a mix.
TEST_F(Drives, TwoPerDrawingRunsAtOnceLeaveOneRunsWholeSet) {
  constexpr int kEach = 200;
  const auto a_names = Names("A", kEach);
  const auto b_names = Names("B", kEach);
  drive.MakeDir("ACAD/PROJECTS");
  for (const auto* names : {&a_names, &b_names}) {
    for (const auto& name : *names) drive.WriteFile("ACAD/PROJECTS/" + name + ".DWG", "drawing");
  }
  LaunchOptions options = Options();
  options.args = {"--per-drawing"};
  constexpr int kRounds = 5;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Session a(options);
    Session b(options);
    ASSERT_TRUE(ToScriptPrompt(a, "a*.dwg"));
    ASSERT_TRUE(ToScriptPrompt(b, "*.dwg"));
    a.Enter();
    b.Enter();
    ASSERT_TRUE(a.WaitForText(18, 4, kComplete));
    ASSERT_TRUE(b.WaitForText(18, 4, kComplete));
    a.Type("x");
    b.Type("x");
    EXPECT_EQ(a.WaitForExit(), 0);
    EXPECT_EQ(b.WaitForExit(), 0);
    const auto batch = drive.ReadFile("DUDU.BAT");
    ASSERT_TRUE(batch);
    const std::size_t count = Occurrences(*batch, " ACAD ACAD ");
    ASSERT_TRUE(count == a_names.size() || count == a_names.size() + b_names.size()) << count;
    std::vector<std::string> expected;
    for (const auto& name : a_names) expected.push_back(name);
    if (count != a_names.size()) expected.insert(expected.end(), b_names.begin(), b_names.end());
    std::vector<std::string> files = drive.Listing();
    std::erase_if(files, [](const std::string& f) { return !f.starts_with("ACAD/LAYERS/"); });
    // A script and a marker a drawing, and the stamp.
    ASSERT_EQ(files.size(), 2 * count + 1) << "the folder holds the batch file's run only";
    ASSERT_NE(batch->find("\\" + files.back().substr(12) + " GOTO NOSET\r\n"), std::string::npos)
        << "the stamp is the batch file's";
    for (std::size_t i = 0; i < count; i += 97) {
      const std::string number = std::to_string(i + 1);
      EXPECT_EQ(drive.ReadFile("ACAD/LAYERS/" + std::string(4 - number.size(), '0') + number + ".SCR"),
                ExpectedScript(kDefaultDir, {expected[i]}, "F", "*", EndForm::kEnd));
    }
  }
}

// A FAT16 image mounted through fusefat, which keeps no file modes (its
// chmod answers ENOSYS); unmounted again when the test ends.
class FatImage {
 public:
  explicit FatImage(const fs::path& dir) : image_(dir / "fat16.img"), mount_(dir / "c") {
    fs::create_directories(mount_);
    const std::string make = "truncate -s 32M '" + image_.string() + "' && mkfs.vfat -F 16 '" +
                             image_.string() + "' >/dev/null 2>&1";
    made_ = std::system(make.c_str()) == 0;
    if (!made_) return;
    const std::string mount =
        "fusefat -o rw+ '" + image_.string() + "' '" + mount_.string() + "' >/dev/null 2>&1";
    mounted_ = std::system(mount.c_str()) == 0 && IsFuse();
  }
  ~FatImage() {
    if (mounted_) {
      [[maybe_unused]] const int unmounted =
          std::system(("fusermount -u -z '" + mount_.string() + "'").c_str());
    }
  }
  FatImage(const FatImage&) = delete;
  FatImage& operator=(const FatImage&) = delete;

  bool made() const { return made_; }
  bool mounted() const { return mounted_; }
  const fs::path& root() const { return mount_; }

 private:
  bool IsFuse() const {
    constexpr long kFuseMagic = 0x65735546;
    struct statfs fs_stat {};
    return ::statfs(mount_.c_str(), &fs_stat) == 0 && fs_stat.f_type == kFuseMagic;
  }

  fs::path image_;
  fs::path mount_;
  bool made_ = false;
  bool mounted_ = false;
};

std::string ReadHost(const fs::path& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return "(missing)";
  std::string bytes;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, got);
  std::fclose(file);
  return bytes;
}

void WriteHost(const fs::path& path, std::string_view bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

TEST_F(Drives, AFatDriveIsWrittenAndReplacedLikeAnyOther) {
  if (!fs::exists("/dev/fuse")) GTEST_SKIP() << "no /dev/fuse here: the FAT16 image cannot be mounted";
  FatImage fat(drive.root());
  ASSERT_TRUE(fat.made()) << "mkfs.vfat (dosfstools) could not make the FAT16 image";
  if (!fat.mounted()) GTEST_SKIP() << "fusefat could not mount the FAT16 image here";
  fs::create_directories(fat.root() / "ACAD" / "PROJECTS");
  WriteHost(fat.root() / "ACAD" / "PROJECTS" / "PLAN1.DWG", "drawing");
  WriteHost(fat.root() / "ACAD" / "LAYERS.SCR", "an old script, longer than the new one");

  LaunchOptions options = Options();
  options.drive_c = fat.root();
  options.cwd = fat.root();
  for (const std::string_view layers : {"", "WALLS"}) {
    Start(options);
    ASSERT_TRUE(RunDefaultJob("f", layers));
    s().Type("x");
    EXPECT_EQ(s().WaitForExit(), 0);
    EXPECT_EQ(ReadHost(fat.root() / "ACAD" / "LAYERS.SCR"),
              ExpectedScript(kDefaultDir, {"PLAN1"}, "F", layers.empty() ? "*" : layers, EndForm::kEnd));
    EXPECT_EQ(ReadHost(fat.root() / "DUDU.BAT"), ExpectedBatch("C:\\ACAD\\LAYERS.SCR"));
  }
  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(fat.root())) {
    left.push_back(fs::relative(entry.path(), fat.root()).string());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"ACAD", "ACAD/LAYERS.SCR", "ACAD/PROJECTS",
                                            "ACAD/PROJECTS/PLAN1.DWG", "DUDU.BAT"}))
      << "no listing and no temporary is left";
}

// fusefat renames a directory and loses the files in it, so a per-drawing
// set cannot be put in place whole there: the run is refused (75) before
// anything of the old set changes, and a drive that renames directories
// whole (any other here) takes it.
TEST_F(Drives, APerDrawingSetIsRefusedWhereADirectoryCannotBeRenamedWhole) {
  if (!fs::exists("/dev/fuse")) GTEST_SKIP() << "no /dev/fuse here: the FAT16 image cannot be mounted";
  FatImage fat(drive.root());
  ASSERT_TRUE(fat.made()) << "mkfs.vfat (dosfstools) could not make the FAT16 image";
  if (!fat.mounted()) GTEST_SKIP() << "fusefat could not mount the FAT16 image here";
  fs::create_directories(fat.root() / "ACAD" / "PROJECTS");
  WriteHost(fat.root() / "ACAD" / "PROJECTS" / "PLAN1.DWG", "drawing");
  WriteHost(fat.root() / "DUDU.BAT", "old batch\r\n");
  LaunchOptions options = Options();
  options.drive_c = fat.root();
  options.cwd = fat.root();
  options.args = {"--per-drawing"};
  Start(options);
  ASSERT_TRUE(ToScriptPrompt(s(), ""));
  s().Enter();
  ASSERT_TRUE(s().WaitForText(16, 1, " 75 "));  // where the cursor stood after "Working on"
  EXPECT_EQ(ReadHost(fat.root() / "DUDU.BAT"), "old batch\r\n");
  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(fat.root() / "ACAD")) {
    left.push_back(fs::relative(entry.path(), fat.root()).string());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"ACAD/PROJECTS", "ACAD/PROJECTS/PLAN1.DWG"}))
      << "nothing written, nothing hidden left";
}

// Script names that lead to a file of the run itself, or to a drawing of
// the list: a name that steps out of a file is no directory (76); through a
// directory that really is called X.SCR, the script is refused (70). In
// every case nothing is replaced, and the next pass can do the job.
TEST_F(Drives, AScriptNameNeverReachesTheListingTheBatchFileOrADrawing) {
  LayOutProjects({"PLAN1.DWG"});
  drive.WriteFile("DUDU.BAT", "old batch\r\n");
  struct Case {
    std::string script;
    int number;  // 0: the directory message
  };
  const Case cases[] = {
      {"c:\\x.scr\\..\\acad\\projects\\plan1.dwg", 0},
      {"c:\\x.scr\\..\\$$$.dta", 0},
      {"c:\\x.scr\\..\\dudu.bat", 0},
      {"c:\\acad\\projects\\dir.scr\\..\\plan1.dwg", 70},
      {"c:\\acad\\projects\\dir.scr\\..\\..\\..\\$$$.dta", 70},
      {"c:\\acad\\projects\\dir.scr\\..\\..\\..\\dudu.bat", 70},
  };
  drive.MakeDir("ACAD/PROJECTS/DIR.SCR");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    Start();
    ASSERT_TRUE(ToScriptPrompt(s(), ""));
    s().Type(c.script);
    s().Enter();
    if (c.number == 0) {
      ASSERT_TRUE(s().WaitForText(10, 4, kNoDirectory));
    } else {
      const std::string number = " " + std::to_string(c.number) + " ";
      ASSERT_TRUE(s().WaitUntil([&] { return RowWith(s(), number) != 0; }, "the bare number" + number));
    }
    EXPECT_EQ(drive.ReadFile("ACAD/PROJECTS/PLAN1.DWG"), "AC1009 drawing PLAN1.DWG");
    EXPECT_EQ(drive.ReadFile("DUDU.BAT"), "old batch\r\n");
    EXPECT_FALSE(drive.Exists("$$$.DTA")) << "the listing is removed on every way out";
    s().Type("k");
    ASSERT_TRUE(AtDirectoryPrompt());
  }
  ASSERT_TRUE(AnswerDirectoryAndPattern("", ""));
  ASSERT_TRUE(AnswerEndOptionAndScript("e"));
  ASSERT_TRUE(s().WaitForText(18, 4, kComplete));
  EXPECT_EQ(drive.ReadFile("ACAD/LAYERS.SCR"),
            ExpectedScript(kDefaultDir, {"PLAN1"}, "F", "*", EndForm::kEnd));
}

// A pattern cannot step out of a drawing to list the rest of the folder.
TEST_F(Drives, APatternThatStepsOutOfADrawingFindsNothing) {
  LayOutProjects({"PLAN1.DWG", "NOTES.TXT", "PLAN1.BAK"});
  Start();
  ASSERT_TRUE(ToScriptPrompt(s(), "plan1.dwg\\..\\*.*"));
  s().Enter();
  ASSERT_TRUE(s().WaitForText(20, 19, kNotFound));
  EXPECT_FALSE(drive.Exists("ACAD/LAYERS.SCR"));
  EXPECT_FALSE(drive.Exists("DUDU.BAT"));
}

// The listing file cannot be made (C:\$$$.DTA is a directory): the error
// comes at once, before the "Working on" line, and no old listing is read.
TEST_F(Drives, AListingFileThatCannotBeMadeIsReportedAtOnce) {
  LayOutProjects({"PLAN1.DWG"});
  drive.MakeDir("$$$.DTA");
  Start();
  ASSERT_TRUE(ToScriptPrompt(s(), ""));
  s().Enter();
  ASSERT_TRUE(s().WaitUntil([&] { return RowWith(s(), " 75 ") != 0; }, "the bare number 75"));
  EXPECT_TRUE(s().RowBlank(14, 2, 78));
  EXPECT_FALSE(drive.Exists("ACAD/LAYERS.SCR"));
  EXPECT_FALSE(drive.Exists("DUDU.BAT"));
}

// The script, the batch file or the listing file as a host link onto a
// drawing of the list: the run is refused (70) before anything is written,
// and the drawing and the link stay as they were.
TEST_F(Drives, AFileOfTheRunThatIsALinkOntoADrawingIsRefused) {
  LayOutProjects({"PLAN1.DWG"});
  for (const std::string_view link : {"ACAD/LAYERS.SCR", "DUDU.BAT", "$$$.DTA"}) {
    SCOPED_TRACE(link);
    const fs::path entry = drive.root() / link;
    fs::create_symlink(drive.root() / "ACAD/PROJECTS/PLAN1.DWG", entry);
    Start();
    ASSERT_TRUE(ToScriptPrompt(s(), ""));
    s().Enter();
    ASSERT_TRUE(s().WaitUntil([&] { return RowWith(s(), " 70 ") != 0; }, "the bare number 70"));
    EXPECT_EQ(drive.ReadFile("ACAD/PROJECTS/PLAN1.DWG"), "AC1009 drawing PLAN1.DWG");
    EXPECT_TRUE(fs::is_symlink(entry));
    for (const std::string_view other : {"ACAD/LAYERS.SCR", "DUDU.BAT"}) {
      EXPECT_TRUE(other == link || !drive.Exists(other)) << other;
    }
    fs::remove(entry);
    std::error_code ignored;
    fs::remove(drive.root() / "$$$.DTA", ignored);
  }
}

// While another run holds the drive, Ctrl-C ends this one as at a prompt;
// other keys do nothing, and nothing is written.
TEST_F(Drives, CtrlCEndsTheWaitForTheDrive) {
  LayOutProjects({"PLAN1.DWG"});
  const int root = ::open(drive.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(root, 0);
  ASSERT_EQ(::flock(root, LOCK_EX), 0);
  Start();
  ASSERT_TRUE(ToScriptPrompt(s(), ""));
  s().Enter();
  ASSERT_TRUE(s().WaitForText(13, 4, "Waiting for another run on drive C to finish its listing"));
  ASSERT_TRUE(s().WaitForText(14, 4, "Ctrl-C or Ctrl-Break ends this run, writing nothing"));
  s().Type("x\x1b");
  s().Send(keys::kCtrlC);
  ASSERT_TRUE(s().WaitForText(14, 55, "*Break*"));
  ASSERT_TRUE(s().WaitForText(15, 1, "Hit any key to return to system"));
  EXPECT_EQ(s().PressUntilExit("k"), 0);
  ::close(root);
  EXPECT_EQ(drive.Listing(), std::vector<std::string>{"ACAD/PROJECTS/PLAN1.DWG"});
}

}  // namespace
}  // namespace mirvadex::e2e
