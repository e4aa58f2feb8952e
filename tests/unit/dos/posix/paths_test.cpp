// DOS paths through host links, which the portable tests cannot make
// (std::filesystem makes none on Windows), names that differ in case only
// (which Windows cannot hold), a directory that may not be entered, and the
// POSIX drives from the environment.
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../dos_fixture.h"

namespace mirvadex::platform::testing {
namespace {

// Links inside the drive, out of it, into a sibling whose name begins with
// the drive root's, and a loop.
class LinkPathTest : public DosTest {
 protected:
  LinkPathTest() {
    Put(c_ / "ACAD/PROJECTS/PLAN1.DWG", "plan");
    Put(c_ / "CASE.TXT", "upper");
    Put(outside_ / "secret.txt", "secret");
    fs::create_directory_symlink(outside_, c_ / "ESCAPE");
    fs::create_symlink(outside_ / "secret.txt", c_ / "LEAK.TXT");
    fs::create_directory_symlink(c_ / "ACAD", c_ / "LINK");
    fs::create_symlink(c_ / "LOOP", c_ / "LOOP");
    Put(scratch_.root() / "c2" / "secret.txt", "secret");
    fs::create_directory_symlink("../c2", c_ / "SIBLING");
    fs::create_symlink("../c2/secret.txt", c_ / "SIB.TXT");
  }
};

TEST_F(LinkPathTest, LinksLeadOnlyWithinTheDrive) {
  const auto inside = dos.Resolve("C:\\LINK\\PROJECTS\\PLAN1.DWG");
  EXPECT_EQ(inside.dos, "C:\\LINK\\PROJECTS\\PLAN1.DWG");
  EXPECT_EQ(inside.host, c_ / "LINK/PROJECTS/PLAN1.DWG");
  EXPECT_EQ(dos.Resolve("C:\\LINK\\PROJECTS\\..\\..\\CASE.TXT").dos, "C:\\CASE.TXT");
  const std::pair<std::string, int> refused[] = {
      {"C:\\ESCAPE\\secret.txt", 76},  {"C:\\LOOP\\X", 76}, {"C:\\LOOP", 76}, {"C:\\LEAK.TXT", 53},
      {"C:\\SIBLING\\secret.txt", 76}, {"C:\\SIB.TXT", 53},
  };
  for (const auto& [typed, error] : refused) EXPECT_EQ(ErrorOf([&] { dos.Resolve(typed); }), error) << typed;
  for (const char* dir : {"\\ESCAPE", "\\LOOP"})
    EXPECT_EQ(ErrorOf([&] { dos.ChangeDirectory(dir); }), 76) << dir;
  EXPECT_EQ(dos.CurrentDirectory('C'), "\\");
}

using PathAccessTest = DosTest;

TEST_F(PathAccessTest, ChangeDirectoryRefusedIsAccessError) {
  if (::geteuid() == 0) GTEST_SKIP() << "root enters every directory";
  fs::create_directories(c_ / "LOCKED");
  fs::permissions(c_ / "LOCKED", fs::perms::none);
  EXPECT_EQ(ErrorOf([&] { dos.ChangeDirectory("\\LOCKED"); }), 75);
}

// Of names that differ in case only, the exact spelling wins, else the one
// that sorts first.
TEST_F(DosTest, NamesThatDifferInCaseOnlyAreFoundAsDosFindsThem) {
  Put(c_ / "CASE.TXT", "upper");
  Put(c_ / "Case.txt", "mixed");
  Put(c_ / "case.TXT", "lower");
  EXPECT_EQ(dos.Resolve("C:\\CASE.TXT").dos, "C:\\CASE.TXT");
  EXPECT_EQ(dos.Resolve("C:\\Case.txt").dos, "C:\\Case.txt");
  EXPECT_EQ(dos.Resolve("C:\\case.txt").dos, "C:\\CASE.TXT");
}

// Drive C is the directory the program starts in, unless a variable names
// another.
TEST(DriveMapTest, FromEnvironment) {
  ::setenv("MIRVADEX_DRIVE_Q", "/tmp/q-drive", 1);
  ::unsetenv("MIRVADEX_DRIVE_C");
  ::unsetenv("MIRVADEX_DRIVE_R");
  const auto drives = DriveMap::FromEnvironment("/start");
  ::unsetenv("MIRVADEX_DRIVE_Q");
  EXPECT_EQ(drives.Root('C'), fs::path("/start"));
  EXPECT_EQ(drives.Root('q'), fs::path("/tmp/q-drive"));
  EXPECT_EQ(drives.Root('R'), std::nullopt);

  ::setenv("MIRVADEX_DRIVE_C", "/elsewhere", 1);
  EXPECT_EQ(DriveMap::FromEnvironment("/start").Root('C'), fs::path("/elsewhere"));
  ::unsetenv("MIRVADEX_DRIVE_C");
}

}  // namespace
}  // namespace mirvadex::platform::testing
