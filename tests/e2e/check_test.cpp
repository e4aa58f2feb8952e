// `mirvadex --check` as a user runs it: on the demo drive, whose report the
// README shows, and on files too large to hold.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mirvadex_fixture.h"

namespace mirvadex::e2e {
namespace {

namespace fs = std::filesystem;

class Check : public MirvadexTest {
 protected:
  void StartCheck(LaunchOptions options) {
    options.args = {"--check"};
    Start(options);
  }
  // The screen's rows from the top down to the first blank one, without
  // their trailing blanks.
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    for (int row = 1; row <= 25 && !s().RowBlank(row); ++row) {
      std::string text = s().Text(row, 1, 80);
      text.erase(text.find_last_not_of(' ') + 1);
      rows.push_back(text);
    }
    return rows;
  }
};

// The lines the README shows under "$ mirvadex --check".
std::vector<std::string> ReadmeCheckExample() {
  std::ifstream in(fs::path(MIRVADEX_SOURCE_DIR) / "README.md");
  std::vector<std::string> lines;
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (inside && line.starts_with("```")) break;
    if (inside) lines.push_back(line);
    if (line == "$ mirvadex --check") inside = true;
  }
  return lines;
}

TEST_F(Check, TheDemoDriveAfterTheFirstRunReportsWhatTheReadmeShows) {
  fs::copy(fs::path(MIRVADEX_SOURCE_DIR) / "demo" / "drive-c", drive.root(), fs::copy_options::recursive);
  Start();
  ASSERT_TRUE(RunDefaultJob());
  ASSERT_EQ(s().PressUntilExit("x"), 0);

  StartCheck(Options());
  EXPECT_EQ(s().WaitForExit(), 1);
  const std::vector<std::string> example = ReadmeCheckExample();
  ASSERT_FALSE(example.empty()) << "README.md shows no \"$ mirvadex --check\"";
  EXPECT_EQ(Rows(), example) << s().Dump();
  EXPECT_EQ(s().error_output(), "");
}

// A file of zeros far larger than the memory the check may use is reported
// at its first line; reading it whole ran out of memory.
TEST_F(Check, AHugeFileIsReportedUnderAMemoryLimit) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
  if (std::getenv("MIRVADEX_E2E_WRAPPER") != nullptr || std::getenv("MIRVADEX_E2E_BINARY") != nullptr) {
    GTEST_SKIP() << "the limit would hold the wrapper (valgrind, wine) as well as the program";
  }
  constexpr std::uintmax_t kSize = std::uintmax_t{2} << 30;  // sparse: no disk
  struct Case {
    std::string huge;  // the file made huge, on drive C
    std::string finding;
  };
  for (const Case& c : {
           Case{"ACAD/LAYERS.SCR",
                "C:\\ACAD\\LAYERS.SCR: line 1 is over 255 characters long: DOS reads no such line"},
           // Zeros, shown as the blanks they are on a PC's screen.
           Case{"DUDU.BAT", "C:\\DUDU.BAT: line 1: DOS runs only its first 127 characters: not \"" +
                                std::string(7, ' ') + "...\""},
       }) {
    SCOPED_TRACE(c.huge);
    drive.WriteFile("DUDU.BAT", ExpectedBatch("C:\\ACAD\\LAYERS.SCR"));
    drive.WriteFile("ACAD/LAYERS.SCR", "0\r\n");
    drive.WriteFile("ACAD/ACAD.EXE", "MZ");
    drive.WriteFile(c.huge);
    fs::resize_file(*drive.Find(c.huge), kSize);
    // 16 MiB of address space: the program and its libraries, and a little.
    LaunchOptions options = Options();
    options.program = "/bin/sh";
    options.args = {"-c", "ulimit -v 16384 && exec \"$0\" --check", MIRVADEX_BINARY};
    Start(options);
    EXPECT_EQ(s().WaitForExit(), 1);
    EXPECT_EQ(Rows(), (std::vector<std::string>{c.finding, "0 drawings checked, 1 finding"})) << s().Dump();
    EXPECT_EQ(s().error_output(), "");
  }
}

// A failure of the check itself is neither "nothing found" nor a finding: a
// current directory that has been removed leaves no drive C to start from.
TEST_F(Check, AFailureOfTheCheckItselfHasItsOwnStatus) {
  if (std::getenv("MIRVADEX_E2E_WRAPPER") != nullptr || std::getenv("MIRVADEX_E2E_BINARY") != nullptr) {
    GTEST_SKIP() << "a removed current directory is a POSIX host's";
  }
  LaunchOptions options = Options();
  options.env.erase("MIRVADEX_DRIVE_C");
  options.drive_c.reset();
  options.program = "/bin/sh";
  options.args = {"-c", "mkdir gone && cd gone && rmdir ../gone && exec \"$0\" --check", MIRVADEX_BINARY};
  Start(options);
  EXPECT_EQ(s().WaitForExit(), 3);
  EXPECT_TRUE(s().error_output().starts_with("mirvadex: internal failure: ")) << s().error_output();
  EXPECT_TRUE(s().RowBlank(1)) << s().Dump();
}

}  // namespace
}  // namespace mirvadex::e2e
