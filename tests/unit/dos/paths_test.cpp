// DOS paths over the drive map: resolution the DOS way, current
// directories, the drive of a path, the names DOS will not find.
#include <string>
#include <vector>

#include "dos_fixture.h"

namespace mirvadex::platform::testing {
namespace {

class PathTest : public DosTest {
 protected:
  PathTest() {
    Put(c_ / "ACAD/PROJECTS/PLAN1.DWG", "plan");
    Put(c_ / "Mixed/file.txt", "mixed");
    Put(c_ / "CASE.TXT", "upper");
    fs::create_directories(d_ / "DRAW");
  }
  // The host path of a DOS path spelled as the host spells it.
  fs::path HostOf(std::string_view dos_path) const {
    std::string rest(dos_path.substr(3));
    for (char& ch : rest) ch = ch == '\\' ? '/' : ch;
    const fs::path root = dos_path[0] == 'D' ? d_ : c_;
    return rest.empty() ? root : root / rest;
  }
};

struct ResolveCase {
  std::string typed;
  std::string dos;  // empty when an error is expected
  int error = 0;
};

TEST_F(PathTest, ResolvesTheDosWay) {
  const std::string long_path = "C:\\" + std::string(300, 'A');
  const ResolveCase cases[] = {
      {"C:\\ACAD\\PROJECTS\\PLAN1.DWG", "C:\\ACAD\\PROJECTS\\PLAN1.DWG"},
      {"c:\\acad\\projects\\plan1.dwg", "C:\\ACAD\\PROJECTS\\PLAN1.DWG"},
      {"\\acad/projects\\Plan1.Dwg", "C:\\ACAD\\PROJECTS\\PLAN1.DWG"},
      {"ACAD\\PROJECTS\\..\\PROJECTS\\.\\PLAN1.DWG", "C:\\ACAD\\PROJECTS\\PLAN1.DWG"},
      {"C:\\..\\..\\ACAD", "C:\\ACAD"},
      {"C:..", "C:\\"},
      {"C:", "C:\\"},
      {"C:\\ACAD\\", "C:\\ACAD"},
      {"C:\\MIXED\\FILE.TXT", "C:\\Mixed\\file.txt"},
      {"C:\\CASE.TXT", "C:\\CASE.TXT"},
      {"C:\\case.TXT", "C:\\CASE.TXT"},            // as the host spells it
      {"C:\\ACAD\\new.scr", "C:\\ACAD\\new.scr"},  // a new name as typed
      {"C:\\ACAD\\X.", "C:\\ACAD\\X"},
      {"C:\\$$$.DTA", "C:\\$$$.DTA"},
      {"d:\\draw", "D:\\DRAW"},
      {"D:DRAW", "D:\\DRAW"},
      {"C:\\NOPE\\X.SCR", "", 76},
      {"E:\\X.SCR", "", 76},
      {"C:\\ACAD\\PROJECTS\\PLAN1.DWG\\X", "", 76},
      // ".." steps out of directories only
      {"C:\\X.SCR\\..\\$$$.DTA", "", 76},
      {"C:\\ACAD\\PROJECTS\\PLAN1.DWG\\..\\PLAN1.DWG", "", 76},
      {"C:\\CASE.TXT\\..", "", 76},
      {"C:\\ACAD\\NOPE\\..\\..\\CASE.TXT", "", 76},
      {"C:\\A*.SCR", "", 64},
      {"C:\\A?.SCR", "", 64},
      {"C:\\TOOLONGNAME.SCR", "", 64},
      {"C:\\X.SCRX", "", 64},
      {"C:\\A.B.C", "", 64},
      {"C:\\.PROFILE", "", 64},
      {"C:\\A<B", "", 64},
      {"C:\\A|B", "", 64},
      {"C:\\A\"B", "", 64},
      {"C:\\A,B", "", 64},
      {"C:\\A B", "", 64},
      {"C:\\A+B", "", 64},
      {"C:\\A:B", "", 64},
      {std::string("C:\\A\x01") + "B", "", 64},
      {"C:\\ACAD\\\\X", "", 64},
      {"\\\\server\\share", "", 64},
      {"1:\\X", "", 64},
      {long_path, "", 64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    if (c.error != 0) {
      EXPECT_EQ(ErrorOf([&] { dos.Resolve(c.typed); }), c.error);
      continue;
    }
    const auto resolved = dos.Resolve(c.typed);
    EXPECT_EQ(resolved.dos, c.dos);
    EXPECT_EQ(resolved.drive, c.dos[0]);
    EXPECT_EQ(resolved.host, HostOf(c.dos));
  }
}

TEST_F(PathTest, RelativePathsStartAtTheDrivesCurrentDirectory) {
  dos.ChangeDirectory("\\ACAD");
  dos.ChangeDirectory("D:\\DRAW");
  EXPECT_EQ(dos.Resolve("PROJECTS\\PLAN1.DWG").dos, "C:\\ACAD\\PROJECTS\\PLAN1.DWG");
  EXPECT_EQ(dos.Resolve("..\\CASE.TXT").dos, "C:\\CASE.TXT");
  EXPECT_EQ(dos.Resolve("D:X.DWG").dos, "D:\\DRAW\\X.DWG");
  EXPECT_EQ(dos.Resolve("D:\\X.DWG").dos, "D:\\X.DWG");
}

TEST_F(PathTest, ChangeDirectoryChangesOnlyTheDriveItNames) {
  const auto host_cwd = fs::current_path();
  dos.ChangeDirectory("D:\\DRAW");
  EXPECT_EQ(dos.current_drive(), 'C');
  EXPECT_EQ(dos.CurrentDirectory('C'), "\\");
  EXPECT_EQ(dos.CurrentDirectory('d'), "\\DRAW");

  dos.ChangeDirectory("acad\\projects");
  EXPECT_EQ(dos.CurrentDirectory('C'), "\\ACAD\\PROJECTS");
  dos.ChangeDirectory("\\mixed");
  EXPECT_EQ(dos.CurrentDirectory('C'), "\\Mixed");  // as the host spells it
  dos.ChangeDirectory("c:\\");
  EXPECT_EQ(dos.CurrentDirectory('C'), "\\");
  EXPECT_EQ(fs::current_path(), host_cwd);
}

TEST_F(PathTest, ChangeDirectoryFailuresArePathNotFound) {
  dos.ChangeDirectory("\\ACAD");
  for (const std::string& path : std::vector<std::string>{"\\NOPE", "\\CASE.TXT", "\\D:DRAWINGS", "E:\\", "",
                                                          "\\A*", "\\" + std::string(200, 'X')}) {
    EXPECT_EQ(ErrorOf([&] { dos.ChangeDirectory(path); }), 76) << path;
  }
  EXPECT_EQ(dos.CurrentDirectory('C'), "\\ACAD");
}

// The one rule of the names DOS will not find, where they are typed and
// where the check finds them: outside ASCII begins at 0x80 and is found only
// on a drive read in code page 437; past 63 characters no directory is found.
TEST(MissedByDos, NamesOutsideAsciiAndDirectoriesPastDosLength) {
  using enum dos::DosMisses;
  std::string above;
  for (int i = 0; i < 6; ++i) above += "\\AAAAAAAA";
  const std::string at_limit = above + "\\BBBBBBBB";  // 63 characters
  const std::string over = above + "\\BBBBB.CCC";     // 64
  ASSERT_EQ(over.size(), 64u);
  struct Case {
    std::string path;
    dos::DosMisses missed;
    dos::DosMisses in_cp437;
  };
  const Case cases[] = {
      {"C:\\ACAD\\PLAN\x7F.DWG", kNothing, kNothing},
      {"C:\\ACAD\\PLAN\x80.DWG", kNameOutsideAscii, kNothing},
      {"C:\\AC\x7F\\PLAN.DWG", kNothing, kNothing},
      {"C:\\AC\x80\\PLAN.DWG", kDirectoryOutsideAscii, kNothing},
      {"C:\\AC\x80\\", kDirectoryOutsideAscii, kNothing},
      {"PL\xFF.SCR", kNameOutsideAscii, kNothing},  // relative, in the current directory
      {"C:" + at_limit + "\\PLAN.DWG", kNothing, kNothing},
      {"C:" + over + "\\PLAN.DWG", kDirectoryTooLong, kDirectoryTooLong},
      {"C:" + at_limit + "\\", kNothing, kNothing},
      {"C:" + over + "\\", kDirectoryTooLong, kDirectoryTooLong},
      {"C:" + over + "\\..\\PLAN.DWG", kNothing, kNothing},
      {"C:\\A*B\\\x80", kNothing, kNothing},  // no DOS path: its use fails as such
  };
  for (const bool cp437 : {false, true}) {
    DriveMap drives;
    drives.Map('C', "/nowhere");
    if (cp437) drives.ReadNamesInCp437('C');
    const auto host = MakeHostFiles();
    const dos::DosPaths paths(drives, *host);
    for (const Case& c : cases) {
      EXPECT_EQ(paths.MissedByDos(c.path), cp437 ? c.in_cp437 : c.missed)
          << c.path << (cp437 ? " (437)" : "");
    }
  }
}

}  // namespace
}  // namespace mirvadex::platform::testing
