// dir /S over what the portable tests cannot make: host links
// (std::filesystem makes none on Windows), names that differ in case only
// (which Windows cannot hold), and folders that may not be read or entered.
#include "platform/dos/dir_walk.h"

#include <unistd.h>

#include <string>

#include "../dos_fixture.h"

namespace mirvadex::platform::testing {
namespace {

// Drawings in three folders, and links that dir /S must not follow, each
// leading to a drawing: off the drive, aside out of the listed directory, and
// back up into it.
class LinkWalkTest : public DosTest {
 protected:
  LinkWalkTest() {
    const fs::path projects = c_ / "ACAD/PROJECTS";
    Put(projects / "PLAN1.DWG", "a");
    Put(projects / "JOB1/SITE/PLAN3.DWG", "c");
    Put(projects / "JOB2/plan4.dwg", "d");
    Put(outside_ / "FAR/PLAN7.DWG", "x");
    fs::create_symlink(outside_ / "FAR", projects / "FAR");
    fs::create_symlink("../..", projects / "JOB1/SITE/UP");
    Put(c_ / "ACAD/OTHER/PLAN8.DWG", "x");
    fs::create_symlink("../OTHER", projects / "ASIDE");
  }

  std::string Listing() const { return Read(c_ / "$$$.DTA"); }
};

TEST_F(LinkWalkTest, NoLinkLeadsOffTheDriveAsideOrBackUp) {
  EXPECT_EQ(dos.RunCommand("dir c:\\acad\\projects\\*.dwg /s > c:\\$$$.DTA"),
            "3 folder(s) left out: hidden, links, or names DOS cannot hold");
  const std::string listing = Listing();
  for (const char* listed : {"PLAN1    DWG", "PLAN3    DWG", "PLAN4    DWG"}) {
    EXPECT_NE(listing.find(listed), std::string::npos) << listed;
    EXPECT_EQ(listing.find(listed), listing.rfind(listed)) << listed << " once";
  }
  EXPECT_EQ(listing.find("PLAN7"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("PLAN8"), std::string::npos) << listing;
}

// Of names that differ in case only DOS holds one; only matching ones count.
TEST_F(LinkWalkTest, CaseTwinsOfMatchingFilesAreCounted) {
  Put(c_ / "ACAD/PROJECTS/JOB1/PLAN2.DWG", "b");
  Put(c_ / "ACAD/PROJECTS/JOB1/plan2.dwg", "twin");
  Put(c_ / "ACAD/PROJECTS/JOB1/notes.txt", "twin");
  Put(c_ / "ACAD/PROJECTS/JOB1/NOTES.TXT", "twin");
  EXPECT_EQ(dos.RunCommand("dir c:\\acad\\projects\\job1\\*.dwg /s > c:\\$$$.DTA"),
            "1 matching file(s), 1 folder(s) left out: DOS cannot reach them");  // and UP, out of JOB1
}

// Of folders that differ in case only DOS enters one, the one its name
// opens: the others are counted, so that their drawings do not vanish
// without a word.
TEST_F(LinkWalkTest, CaseTwinsOfFoldersAreCounted) {
  Put(c_ / "ACAD/PROJECTS/Job1/PLAN8.DWG", "twin");
  Put(c_ / "ACAD/PROJECTS/job1/PLAN9.DWG", "twin");
  EXPECT_EQ(dos.RunCommand("dir c:\\acad\\projects\\*.dwg /s > c:\\$$$.DTA"),
            "5 folder(s) left out: hidden, links, or names DOS cannot hold");  // 3 without the twins
  const std::string listing = Listing();
  EXPECT_NE(listing.find("PLAN3    DWG"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("PLAN8"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("PLAN9"), std::string::npos) << listing;
}

// A folder below that may not be read, or be read but not entered, is
// counted, never the end of the run; the listed directory itself is the
// listing's error, as without /S.
TEST_F(LinkWalkTest, AnUnreadableSubfolderIsLeftOutAndCounted) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every directory";
  Put(c_ / "$$$.DTA", "old");
  for (const auto mode : {fs::perms::none, fs::perms::owner_read, fs::perms::owner_exec}) {
    fs::permissions(c_ / "ACAD/PROJECTS/JOB2", mode);
    const std::string shown = dos.RunCommand("dir c:\\acad\\projects\\*.dwg /s > c:\\$$$.DTA");
    fs::permissions(c_ / "ACAD/PROJECTS/JOB2", fs::perms::owner_all);
    EXPECT_EQ(shown, "4 folder(s) left out: hidden, links, or names DOS cannot hold")
        << static_cast<int>(mode);
    EXPECT_NE(Listing().find("PLAN3    DWG"), std::string::npos);
    EXPECT_EQ(Listing().find("PLAN4"), std::string::npos);
  }

  fs::permissions(c_ / "ACAD/PROJECTS", fs::perms::none);
  EXPECT_EQ(ErrorOf([&] { dos.RunCommand("dir c:\\acad\\projects\\*.dwg /s > c:\\$$$.DTA"); }), 75);
  fs::permissions(c_ / "ACAD/PROJECTS", fs::perms::owner_all);
}

}  // namespace
}  // namespace mirvadex::platform::testing
