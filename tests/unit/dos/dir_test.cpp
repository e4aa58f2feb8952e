#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "dos_fixture.h"
#include "platform/dos/dir_listing.h"
#include "platform/dos/dos_names.h"

namespace mirvadex::platform::testing {
namespace {

class DirTest : public DosTest {
 protected:
  DirTest() {
    const fs::path projects = c_ / "ACAD/PROJECTS";
    Put(projects / "PLAN1.DWG", std::string(20480, 'p'));
    Put(projects / "plan2.dwg", "small");
    Put(projects / "NOTES.TXT", "");
    fs::create_directories(projects / "SUB");
    for (const char* skipped : {"Long name.dwg", "toolongname.dwg", "a.b.dwg", ".hidden.dwg", "X;Y.DWG",
                                "PLAN3.DWGX", ".mirvadex-AbC123"}) {
      Put(projects / skipped, "skipped");
    }
    SetLocalTime(projects / "PLAN1.DWG", 1991, 3, 15, 14, 5);
    SetLocalTime(projects / "plan2.dwg", 1991, 3, 15, 0, 30);
    SetLocalTime(projects / "NOTES.TXT", 2004, 11, 2, 9, 59);
  }

  std::string Listing() const { return Read(c_ / "$$$.DTA"); }
  std::vector<std::string> RootNames() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(c_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Splits off the summary line, whose bytes-free figure depends on the host.
  static std::string BeforeSummary(const std::string& listing, std::string_view count) {
    const auto start = listing.rfind("\r\n", listing.size() - 3) + 2;
    const std::string summary = listing.substr(start);
    EXPECT_TRUE(
        std::regex_match(summary, std::regex(std::string(count) + " File\\(s\\) [ 0-9]{10} bytes free\r\n")))
        << summary;
    return listing.substr(0, start);
  }
};

const std::string kHeader =
    "\r\n"
    " Volume in drive C has no label\r\n"
    " Directory of  C:\\ACAD\\PROJECTS\r\n"
    "\r\n";

TEST_F(DirTest, ListsMatchingDrawingsInDosLayout) {
  Put(c_ / "$$$.DTA", std::string(5000, 'o'));  // replaced, never appended to
  dos.RunCommand("dir c:\\acad\\projects\\*.dwg > c:\\$$$.DTA");
  EXPECT_EQ(BeforeSummary(Listing(), "        2"), kHeader +
                                                       "PLAN1    DWG     20480 03-15-91   2:05p\r\n"
                                                       "PLAN2    DWG         5 03-15-91  12:30a\r\n");
}

// The house glyph and the glyphs of the control codes spell codes below 128
// that no DOS name may hold; such host names are not DOS's to list.
TEST_F(DirTest, HostNamesSpellingControlCodesAreNotListed) {
  for (const char* name : {"A\u2302.DWG", "B\u263A.DWG", "\u2302.DWG"})
    Put(c_ / "ACAD/PROJECTS" / Utf8Path(name), "x");
  dos.RunCommand("dir c:\\acad\\projects\\*.dwg > c:\\$$$.DTA");
  EXPECT_EQ(BeforeSummary(Listing(), "        2"), kHeader +
                                                       "PLAN1    DWG     20480 03-15-91   2:05p\r\n"
                                                       "PLAN2    DWG         5 03-15-91  12:30a\r\n");
}

TEST_F(DirTest, TheRootHasNoDotEntriesAndARelativePathUsesTheCurrentDirectory) {
  dos.RunCommand("dir \\ > c:\\$$$.DTA");
  const std::string root = Listing();
  EXPECT_NE(root.find(" Directory of  C:\\\r\n\r\nACAD         <DIR>"), std::string::npos) << root;

  dos.ChangeDirectory("\\ACAD");
  dos.RunCommand("dir projects\\p*.dwg>c:\\$$$.DTA");
  EXPECT_EQ(BeforeSummary(Listing(), "        2"), kHeader +
                                                       "PLAN1    DWG     20480 03-15-91   2:05p\r\n"
                                                       "PLAN2    DWG         5 03-15-91  12:30a\r\n");
}

TEST_F(DirTest, NothingFoundEndsInABlankLine) {
  const std::pair<std::string, std::string> cases[] = {
      {"c:\\acad\\projects\\*.xyz", "C:\\ACAD\\PROJECTS"},
      {"c:\\acad\\nope\\*.dwg", "C:\\ACAD\\NOPE"},
      {"e:\\drawings\\*.dwg", "E:\\DRAWINGS"},
      {"c:\\acad\\projects\\plan1.dwg\\*.dwg", "C:\\ACAD\\PROJECTS\\PLAN1.DWG"},
      {"c:\\acad\\projects\\plan1.dwg\\..\\*.*", "C:\\ACAD\\PROJECTS"},  // no way out of a file
      {"c:\\acad\\projects\\*.dwg.bak", "C:\\ACAD\\PROJECTS"},
      {"c:\\a,b\\*.dwg", "C:\\AB\\"},  // commas would split the line when read back
      {"\x1A:\\x\\*.dwg", "?:\\X\\"},  // nor a Ctrl-Z where the drive letter goes
      {"c:\\a\x1A\x01"
       "b\\*.dwg",
       "C:\\AB\\"},  // a Ctrl-Z would end the listing early
  };
  for (const auto& [path, directory] : cases) {
    dos.RunCommand("dir " + path + " > c:\\$$$.DTA");
    const char drive = directory[0];
    EXPECT_EQ(Listing(), "\r\n Volume in drive " + std::string(1, drive) +
                             " has no label\r\n Directory of  " + directory +
                             "\r\n\r\nFile not found\r\n\r\n")
        << path;
  }
}

// DOS cannot hold a long name or a file named as a device; the interpreter
// counts the matching ones on the screen. (The devices that Windows too
// reserves, and a second spelling of a name, are posix/dir_test.cpp's.)
TEST_F(DirTest, NamesDosCannotHoldAreLeftOutAndCounted) {
  const fs::path projects = c_ / "ACAD/PROJECTS";
  for (const char* name : {"CLOCK$.DWG", "clock$.txt", "plan\u20ac.dwg", "CONX.DWG", "emmxxxx0.dwg",
                           "MSCD001.DWG", "MSCD0001.DWG"}) {
    Put(projects / Utf8Path(name), "x");
  }
  fs::create_directories(projects / "Long folder.dwg");
  const std::pair<std::string, std::string> cases[] = {
      // Long name, toolongname, a.b, X;Y, PLAN3.DWGX, three devices, plan€
      {"*.dwg", "9 matching file(s) left out: names DOS cannot hold"},
      {"*.txt", "1 matching file(s) left out: names DOS cannot hold"},
      {"plan*.dwg", "2 matching file(s) left out: names DOS cannot hold"},
      {"notes.txt", ""},
  };
  for (const auto& [pattern, shown] : cases) {
    EXPECT_EQ(dos.RunCommand("dir c:\\acad\\projects\\" + pattern + " > c:\\$$$.DTA"), shown) << pattern;
  }
  dos.RunCommand("dir c:\\acad\\projects\\*.dwg > c:\\$$$.DTA");
  const std::string listing = Listing();
  for (const char* listed : {"CONX     DWG", "PLAN1    DWG", "MSCD0001 DWG"}) {
    EXPECT_NE(listing.find(listed), std::string::npos) << listed;
  }
  for (const char* device : {"CLOCK$ ", "EMMXXXX0 ", "MSCD001 "}) {
    EXPECT_EQ(listing.find(std::string("\r\n") + device), std::string::npos) << device;
  }
}

// Each DOS spells a name outside ASCII its own way (DOSBox by the host's
// bytes, DOS on FAT media in code page 437): such names are left out with a
// reason of their own, unless the drive is said to be read in code page 437.
TEST_F(DirTest, NamesOutsideAsciiAreListedOnlyWhereTheDriveIsReadInCp437) {
  for (const char* name : {"\u00c9T\u00c9.DWG", "\u00e9t\u00e92.dwg", "\u00d1AME.DWG", "\u00df.DWG",
                           "PLAN.DWG", "Long name.dwg"}) {
    Put(c_ / "INTL" / Utf8Path(name), "x");
  }
  fs::create_directories(c_ / "INTL" / Utf8Path("CAF\u00c9"));
  EXPECT_EQ(dos.RunCommand("dir c:\\intl\\*.dwg > c:\\$$$.DTA"),
            "5 matching file(s) left out: names DOS cannot hold (1), outside ASCII (4)");
  const std::string plain = BeforeSummary(Listing(), "        1");
  EXPECT_EQ(plain.substr(plain.find("\r\n\r\n") + 4, 12), "PLAN     DWG");
  EXPECT_EQ(dos.RunCommand("dir c:\\intl\\?t?2.dwg > c:\\$$$.DTA"),
            "1 matching file(s) left out: names outside ASCII");
  EXPECT_EQ(dos.RunCommand("dir c:\\intl\\*.* > c:\\$$$.DTA"),
            "5 matching file(s) left out: names DOS cannot hold (1), outside ASCII (4)");
  EXPECT_NE(Listing().find("CAF\x90         <DIR>"), std::string::npos) << "a directory is never a drawing";

  DriveMap drives = Drives(c_, d_);
  drives.ReadNamesInCp437('c');
  Dos fat(std::move(drives));
  EXPECT_EQ(fat.RunCommand("dir c:\\intl\\*.dwg > c:\\$$$.DTA"),
            "1 matching file(s) left out: names DOS cannot hold");
  const std::string listing = Listing();
  for (const char* listed : {"\x90T\x90      DWG",
                             "\x82T\x82"
                             "2     DWG",
                             "\xa5"
                             "AME     DWG",
                             "\xe1        DWG"}) {
    EXPECT_NE(listing.find(listed), std::string::npos) << listed;
  }
}

TEST_F(DirTest, AFolderOfOnlyLongNamesIsNotFoundAndSaysWhy) {
  Put(c_ / "LONG/Plan 3rd floor.dwg", "x");
  Put(c_ / "LONG/verylongname.dwg", "x");
  EXPECT_EQ(dos.RunCommand("dir c:\\long\\*.dwg > c:\\$$$.DTA"),
            "2 matching file(s) left out: names DOS cannot hold");
  EXPECT_EQ(Listing(),
            "\r\n Volume in drive C has no label\r\n Directory of  C:\\LONG\r\n\r\nFile not found\r\n\r\n");
}

TEST_F(DirTest, CommandLineLimitIs124Characters) {
  const std::string tail = "\\*.dwg > c:\\$$$.DTA";
  const std::string head = "dir c:\\";
  const std::string fits = head + std::string(124 - head.size() - tail.size(), 'A') + tail;
  ASSERT_EQ(fits.size(), 124u);
  dos.RunCommand(fits);
  EXPECT_NE(Listing().find("File not found"), std::string::npos);

  fs::remove(c_ / "$$$.DTA");
  EXPECT_EQ(ErrorOf([&] { dos.RunCommand(fits.substr(0, 5) + "A" + fits.substr(5)); }), 5);
  EXPECT_FALSE(fs::exists(c_ / "$$$.DTA"));
}

TEST_F(DirTest, OnlyTheDirCommandRuns) {
  for (const std::string command : {"del c:\\acad\\projects\\plan1.dwg", "dirx > c:\\$$$.DTA",
                                    "echo hi > c:\\$$$.DTA", "dir c:\\acad", "dir *.dwg >", "", "   "}) {
    EXPECT_EQ(ErrorOf([&] { dos.RunCommand(command); }), 5) << command;
  }
  EXPECT_EQ(RootNames(), std::vector<std::string>{"ACAD"});
}

TEST_F(DirTest, TypedTextNeverStartsAnotherCommandOrRedirection) {
  Put(c_ / "KEEP.TXT", "keep");
  const std::string lists_nothing[] = {
      "dir c:\\acad\\projects\\*.dwg & del c:\\keep.txt > c:\\$$$.DTA",
      "dir c:\\acad\\projects\\*.dwg > c:\\other.txt | more > c:\\$$$.DTA",
      "dir c:\\acad\\projects\\*.dwg > c:\\second.txt > c:\\$$$.DTA",
      "dir c:\\acad\\projects\\*.dwg >> c:\\$$$.DTA",
  };
  for (const auto& command : lists_nothing) {
    dos.RunCommand(command);
    EXPECT_NE(Listing().find("File not found\r\n\r\n"), std::string::npos) << command;
    EXPECT_EQ(RootNames(), (std::vector<std::string>{"$$$.DTA", "ACAD", "KEEP.TXT"})) << command;
  }
  for (const std::string command : {"dir *.dwg > c:\\a.txt & c:\\b.txt", "dir *.dwg > c:\\a.txt | b.txt"}) {
    EXPECT_EQ(ErrorOf([&] { dos.RunCommand(command); }), 64) << command;
  }
  EXPECT_EQ(RootNames(), (std::vector<std::string>{"$$$.DTA", "ACAD", "KEEP.TXT"}));
}

TEST_F(DirTest, AListingThatCannotBeWrittenRaisesTheCreateError) {
  Put(c_ / "RO.DTA", "old");
  fs::permissions(c_ / "RO.DTA", fs::perms::owner_read);
  EXPECT_EQ(ErrorOf([&] { dos.RunCommand("dir *.* > c:\\nope\\x.dta"); }), 76);
  EXPECT_EQ(ErrorOf([&] { dos.RunCommand("dir *.* > c:\\ro.dta"); }), 70);
  EXPECT_EQ(RootNames(), (std::vector<std::string>{"ACAD", "RO.DTA"}));
}

TEST(DirListingTest, BytesFreeIsCappedToItsTenColumns) {
  dos::Listing listing;
  listing.entries.push_back({"A.DWG", false, 1, {}});
  listing.bytes_free = 123456789012ULL;
  const std::string text = dos::FormatListing(listing);
  EXPECT_EQ(text.substr(text.rfind("\r\n", text.size() - 3) + 2),
            "        1 File(s) 9999999999 bytes free\r\n");
}

struct MatchCase {
  std::string pattern;
  std::string name;
  bool matches;
};

TEST(DosPatternTest, MatchesTheDosWay) {
  const MatchCase cases[] = {
      {"*.DWG", "PLAN1.DWG", true},
      {"*.dwg", "PLAN1.DWG", true},
      {"*.DWG", "PLAN1.DXF", false},
      {"*.DWG", "PLAN1", false},
      {"*.DWG", ".", false},
      {"*.DWG", "..", false},
      {"*.*", ".", true},
      {"*.*", "..", true},
      {"*.*", "README", true},
      {"*", "PLAN1.DWG", true},
      {"PLAN1", "PLAN1.DWG", true},
      {"PLAN1.", "PLAN1", true},
      {"PLAN1.", "PLAN1.DWG", false},
      {"FL*.DWG", "FLOOR.DWG", true},
      {"FL*.DWG", "AFL.DWG", false},
      {"P?AN?.DWG", "PLAN1.DWG", true},
      {"P?AN?.DWG", "PLAN12.DWG", false},
      {"PLAN?.DWG", "PLAN.DWG", true},
      {"*X.DWG", "ABC.DWG", true},
      {"*.DWGX", "PLAN1.DWG", true},
      {"ABCDEFGHIJ.DWG", "ABCDEFGH.DWG", true},
      {"?.D?G", "A.DWG", true},
      {"?.D?G", "AB.DWG", false},
      {"*.D*", "A.DXF", true},
  };
  for (const auto& c : cases) {
    const auto pattern = dos::DosPattern::Parse(c.pattern);
    ASSERT_TRUE(pattern) << c.pattern;
    EXPECT_EQ(pattern->Matches(c.name), c.matches) << c.pattern << " " << c.name;
  }
  for (const std::string refused : {"A.B.C", ".DWG", "A|B.DWG", "", "A,B.DWG", "A B.DWG"}) {
    EXPECT_FALSE(dos::DosPattern::Parse(refused)) << refused;
  }
}

}  // namespace
}  // namespace mirvadex::platform::testing
