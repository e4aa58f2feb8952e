// dir over what the portable tests cannot make: host links (std::filesystem
// makes none on Windows), names that differ in case only and the times of
// directories (which Windows has neither), a directory that may not be read,
// and a disk that fills, made by the POSIX host's failing writes.
#include <unistd.h>

#include <cerrno>
#include <string>

#include "../dos_fixture.h"
#include "support/failing_files.h"

namespace mirvadex::platform::testing {
namespace {

class DirAccessTest : public DosTest {
 protected:
  DirAccessTest() { Put(c_ / "ACAD/PROJECTS/PLAN1.DWG", "p"); }
};

// A link off the drive, or one that loops, is no drawing of the listing.
TEST_F(DirAccessTest, LinksOffTheDriveOrLoopingAreNotListed) {
  const fs::path projects = c_ / "ACAD/PROJECTS";
  Put(outside_ / "OUT.DWG", "outside");
  fs::create_symlink(outside_ / "OUT.DWG", projects / "OUT.DWG");
  fs::create_symlink(projects / "LOOP.DWG", projects / "LOOP.DWG");
  fs::create_symlink(projects / "PLAN1.DWG", projects / "TWIN.DWG");
  EXPECT_EQ(dos.RunCommand("dir c:\\acad\\projects\\*.dwg > c:\\$$$.DTA"), "");
  const std::string listing = Read(c_ / "$$$.DTA");
  EXPECT_NE(listing.find("PLAN1    DWG"), std::string::npos) << listing;
  EXPECT_NE(listing.find("TWIN     DWG"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("OUT"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("LOOP"), std::string::npos) << listing;
}

// A directory that may not be read is not an empty one; the old listing stays.
TEST_F(DirAccessTest, AnUnreadableDirectoryIsAnAccessError) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every directory";
  Put(c_ / "$$$.DTA", "old");
  // Read but not entered, its entries could be named but never looked at.
  for (const auto mode :
       {fs::perms::owner_write | fs::perms::owner_exec, fs::perms::none, fs::perms::owner_read}) {
    fs::permissions(c_ / "ACAD/PROJECTS", mode);
    EXPECT_EQ(ErrorOf([&] { dos.RunCommand("dir c:\\acad\\projects\\*.dwg > c:\\$$$.DTA"); }), 75);
    EXPECT_EQ(Read(c_ / "$$$.DTA"), "old");
  }
  fs::permissions(c_ / "ACAD/PROJECTS", fs::perms::owner_all);
}

TEST_F(DirAccessTest, NamesThatDifferInCaseOnlyAreListedOnceAsTheyOpen) {
  Put(d_ / "a.dwg", "lower case");
  Put(d_ / "A.DWG", "U");
  dos.RunCommand("dir d:\\*.dwg > c:\\$$$.DTA");
  const std::string listing = Read(c_ / "$$$.DTA");
  EXPECT_EQ(listing.find("A        DWG         1 "), 57u) << listing;
  EXPECT_EQ(listing.find("A        DWG", 58), std::string::npos) << listing;
  EXPECT_EQ(Read(dos.Resolve("D:\\A.DWG").host), "U");
}

// The devices that Windows reserves too, and a second spelling of a name,
// are no names of DOS's; names only like a device's are.
TEST_F(DirAccessTest, DeviceNamesAndSecondSpellingsAreLeftOutAndCounted) {
  for (const char* name :
       {"CON.DWG", "Com1.Dwg", "LPT3.DWG", "nul", "aux.txt", "plan1.dwg", "COM5.DWG", "LPT4.DWG"})
    Put(c_ / "ACAD/PROJECTS" / name, "x");
  EXPECT_EQ(dos.RunCommand("dir c:\\acad\\projects\\*.dwg > c:\\$$$.DTA"),
            "4 matching file(s) left out: names DOS cannot hold");
  EXPECT_EQ(dos.RunCommand("dir c:\\acad\\projects\\*.* > c:\\$$$.DTA"),
            "6 matching file(s) left out: names DOS cannot hold");
  const std::string listing = Read(c_ / "$$$.DTA");
  for (const char* listed : {"COM5     DWG", "LPT4     DWG", "PLAN1    DWG"}) {
    EXPECT_NE(listing.find(listed), std::string::npos) << listed;
  }
  for (const char* device : {"CON ", "COM1 ", "LPT3 ", "NUL ", "AUX "}) {
    EXPECT_EQ(listing.find(std::string("\r\n") + device), std::string::npos) << device;
  }
}

// A directory's own entries, its dots among them, with their times.
class DirTimesTest : public DosTest {
 protected:
  DirTimesTest() {
    const fs::path projects = c_ / "ACAD/PROJECTS";
    Put(projects / "PLAN1.DWG", std::string(20480, 'p'));
    Put(projects / "plan2.dwg", "small");
    Put(projects / "NOTES.TXT", "");
    fs::create_directories(projects / "SUB");
    SetLocalTime(projects / "PLAN1.DWG", 1991, 3, 15, 14, 5);
    SetLocalTime(projects / "plan2.dwg", 1991, 3, 15, 0, 30);
    SetLocalTime(projects / "NOTES.TXT", 2004, 11, 2, 9, 59);
    SetLocalTime(projects / "SUB", 1990, 12, 1, 12, 0);
    SetLocalTime(projects, 1990, 1, 2, 23, 0);
    SetLocalTime(c_ / "ACAD", 1989, 4, 7, 0, 0);
  }
  static constexpr const char* kHeader =
      "\r\n"
      " Volume in drive C has no label\r\n"
      " Directory of  C:\\ACAD\\PROJECTS\r\n"
      "\r\n";
  // The listing up to its summary line, whose bytes free are the host's.
  std::string BeforeSummary() const {
    const std::string listing = Read(c_ / "$$$.DTA");
    return listing.substr(0, listing.rfind("\r\n", listing.size() - 3) + 2);
  }
};

TEST_F(DirTimesTest, ADirectoryListsEverythingWithDotsAndSubdirectories) {
  for (const std::string path : {"c:\\acad\\projects", "C:\\ACAD\\PROJECTS\\", "c:\\acad\\projects\\*.*"}) {
    dos.RunCommand("DIR " + path + " > c:\\$$$.DTA");
    EXPECT_EQ(BeforeSummary(), std::string(kHeader) +
                                   ".            <DIR>     01-02-90  11:00p\r\n"
                                   "..           <DIR>     04-07-89  12:00a\r\n"
                                   "NOTES    TXT         0 11-02-04   9:59a\r\n"
                                   "PLAN1    DWG     20480 03-15-91   2:05p\r\n"
                                   "PLAN2    DWG         5 03-15-91  12:30a\r\n"
                                   "SUB          <DIR>     12-01-90  12:00p\r\n")
        << path;
  }
}

TEST_F(DirAccessTest, AListingOnAFullDiskRaisesTheWriteError) {
  Dos full(Drives(c_, d_), test_support::FailWrites({0, ENOSPC}));
  EXPECT_EQ(ErrorOf([&] { full.RunCommand("dir *.* > c:\\$$$.DTA"); }), 61);
  EXPECT_FALSE(fs::exists(c_ / "$$$.DTA"));
}

}  // namespace
}  // namespace mirvadex::platform::testing
