#include "platform/dos/dir_walk.h"

#include <regex>
#include <string>

#include "dos_fixture.h"

namespace mirvadex::platform::testing {
namespace {

// A project drive three folders deep, with what dir /S must not enter: a
// folder name DOS cannot hold and a hidden folder, each holding a drawing.
// (Links are posix/dir_walk_test.cpp's.)
class DirWalkTest : public DosTest {
 protected:
  DirWalkTest() {
    const fs::path projects = c_ / "ACAD/PROJECTS";
    Put(projects / "PLAN1.DWG", std::string(100, 'a'));
    Put(projects / "NOTES.TXT", "n");
    Put(projects / "JOB1/PLAN2.DWG", std::string(20, 'b'));
    Put(projects / "JOB1/SITE/PLAN3.DWG", std::string(3, 'c'));
    Put(projects / "JOB1/SITE/readme.txt", "r");
    Put(projects / "JOB2/plan4.dwg", "d");
    fs::create_directories(projects / "EMPTY");
    Put(projects / "Long folder/PLAN5.DWG", "x");
    Put(projects / ".old/PLAN6.DWG", "x");
    for (const auto& [path, minute] :
         std::initializer_list<std::pair<fs::path, int>>{{projects / "PLAN1.DWG", 1},
                                                         {projects / "JOB1/PLAN2.DWG", 2},
                                                         {projects / "JOB1/SITE/PLAN3.DWG", 3},
                                                         {projects / "JOB2/plan4.dwg", 4}}) {
      SetLocalTime(path, 1991, 3, 15, 14, minute);
    }
  }

  std::string Listing() const { return Read(c_ / "$$$.DTA"); }

  // The listing without its last line, whose bytes-free figure is the host's.
  std::string BeforeFree() const {
    const std::string listing = Listing();
    const auto start = listing.rfind("\r\n", listing.size() - 3) + 2;
    EXPECT_TRUE(std::regex_match(listing.substr(start), std::regex(" {22}[ 0-9]{10} bytes free\r\n")))
        << listing.substr(start);
    return listing.substr(0, start);
  }
};

TEST_F(DirWalkTest, ListsEachFolderWithAMatchDepthFirstInDosLayout) {
  const std::string shown = dos.RunCommand("dir c:\\acad\\projects\\*.dwg /s > c:\\$$$.DTA");
  EXPECT_EQ(BeforeFree(),
            "\r\n"
            " Volume in drive C has no label\r\n"
            " Directory of  C:\\ACAD\\PROJECTS\r\n"
            "\r\n"
            "PLAN1    DWG       100 03-15-91   2:01p\r\n"
            "        1 file(s)            100 bytes\r\n"
            "\r\n"
            " Directory of  C:\\ACAD\\PROJECTS\\JOB1\r\n"
            "\r\n"
            "PLAN2    DWG        20 03-15-91   2:02p\r\n"
            "        1 file(s)             20 bytes\r\n"
            "\r\n"
            " Directory of  C:\\ACAD\\PROJECTS\\JOB1\\SITE\r\n"
            "\r\n"
            "PLAN3    DWG         3 03-15-91   2:03p\r\n"
            "        1 file(s)              3 bytes\r\n"
            "\r\n"
            " Directory of  C:\\ACAD\\PROJECTS\\JOB2\r\n"
            "\r\n"
            "PLAN4    DWG         1 03-15-91   2:04p\r\n"
            "        1 file(s)              1 bytes\r\n"
            "\r\n"
            "Total files listed:\r\n"
            "        4 file(s)            124 bytes\r\n");
  // "Long folder" and .old.
  EXPECT_EQ(shown, "2 folder(s) left out: hidden, links, or names DOS cannot hold");
}

TEST_F(DirWalkTest, WithoutSubfoldersOrMatchesTheListingIsThePlainOne) {
  const std::pair<std::string_view, std::string_view> same[] = {
      {"c:\\acad\\projects\\job1\\site\\*.dwg", "c:\\acad\\projects\\job1\\site\\*.dwg /S"},
      {"c:\\acad\\projects\\*.xyz", "c:\\acad\\projects\\*.xyz/s"},
      {"c:\\acad\\nope\\*.dwg", "c:\\acad\\nope\\*.dwg /s"},
  };
  for (const auto& [plain, walked] : same) {
    dos.RunCommand("dir " + std::string(plain) + " > c:\\$$$.DTA");
    const std::string expected = Listing();
    dos.RunCommand("dir " + std::string(walked) + " > c:\\$$$.DTA");
    if (expected.ends_with("File not found\r\n\r\n")) {
      EXPECT_EQ(Listing(), expected) << walked;
    } else {
      // A folder's block, then the totals in place of the plain summary.
      const std::string entries = expected.substr(0, expected.rfind("        1 File(s)"));
      EXPECT_TRUE(Listing().starts_with(entries + "        1 file(s) ")) << Listing();
    }
  }
}

// DOS enters a directory of up to 63 characters after the drive.
TEST_F(DirWalkTest, AFolderPastTheDeepestDosEntersIsLeftOutAndCounted) {
  std::string above = "";
  for (const char c : std::string_view("ABCDEF")) above += "\\" + std::string(8, c);  // 54
  const std::string at_limit = above + "\\GGGGG.HH";
  const std::string over = above + "\\GGGGGG.HH";
  ASSERT_EQ(at_limit.size(), 63u);
  ASSERT_EQ(over.size(), 64u);
  const auto host = [&](const std::string& dos_dir) {
    fs::path path = d_;
    for (const auto& part : dos::SplitAbsolute(dos_dir)) path /= part;
    return path;
  };
  Put(host(at_limit) / "EDGE.DWG", "x");
  Put(host(over) / "OVER1.DWG", "x");
  Put(host(over) / "X/OVER2.DWG", "x");
  EXPECT_EQ(dos.RunCommand("dir d:\\*.dwg /s > c:\\$$$.DTA"),
            "1 matching file(s), 1 folder(s) left out: DOS cannot reach them");
  const std::string listing = Listing();
  EXPECT_NE(listing.find(" Directory of  D:" + at_limit + "\r\n\r\nEDGE     DWG"), std::string::npos)
      << listing;
  EXPECT_EQ(listing.find("OVER"), std::string::npos) << listing;
}

// Outside ASCII each DOS spells a name its own way: unless the drive's names
// are read in code page 437, no script line may name a drawing through such
// a folder, nor such a drawing.
TEST_F(DirWalkTest, NamesOutsideAsciiAreLeftOutUnlessTheDriveReadsCodePage437) {
  Put(d_ / Utf8Path("JOB1/\u00c9T\u00c9/PLAN1.DWG"), "x");
  Put(d_ / Utf8Path("JOB1/PL\u00c4N2.DWG"), "x");
  Put(d_ / "JOB1/PLAN3.DWG", "x");
  EXPECT_EQ(dos.RunCommand("dir d:\\*.dwg /s > c:\\$$$.DTA"),
            "1 matching file(s), 1 folder(s) left out: DOS cannot reach them");
  std::string listing = Listing();
  EXPECT_NE(listing.find("PLAN3    DWG"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("\x90T\x90"), std::string::npos) << listing;

  DriveMap drives = Drives(c_, d_);
  drives.ReadNamesInCp437('D');
  Dos cp437{std::move(drives)};
  EXPECT_EQ(cp437.RunCommand("dir d:\\*.dwg /s > c:\\$$$.DTA"), "");
  listing = Listing();
  EXPECT_NE(listing.find(" Directory of  D:\\JOB1\\\x90T\x90\r\n\r\nPLAN1    DWG"), std::string::npos)
      << listing;
  EXPECT_NE(listing.find("PL\x8eN2    DWG"), std::string::npos) << listing;
}

TEST(LeftOutNotice, SaysWhatWasLeftOutAndWhy) {
  const std::pair<dos::LeftOut, std::string_view> cases[] = {
      {{}, ""},
      {{.unnamed = 7}, "7 matching file(s) left out: names DOS cannot hold"},
      {{.outside_ascii = 2}, "2 matching file(s) left out: names outside ASCII"},
      {{.long_paths = 3}, "3 matching file(s) left out: paths too long for DOS"},
      {{.unnamed = 1, .outside_ascii = 2},
       "3 matching file(s) left out: names DOS cannot hold (1), outside ASCII (2)"},
      {{.unnamed = 1, .long_paths = 4},
       "5 matching file(s) left out: names DOS cannot hold (1), paths too long (4)"},
      {{.folders = 4}, "4 folder(s) left out: hidden, links, or names DOS cannot hold"},
      {{.unnamed = 99999, .outside_ascii = 1, .folders = 9999},
       "100000 matching file(s), 9999 folder(s) left out: DOS cannot reach them"},
  };
  for (const auto& [left_out, notice] : cases) {
    EXPECT_EQ(dos::LeftOutNotice(left_out), notice);
    EXPECT_LE(notice.size(), 75u) << "columns 4 to 78 of row 13";
  }
}

}  // namespace
}  // namespace mirvadex::platform::testing
