// File facts through host links, which the portable tests cannot make
// (std::filesystem makes none on Windows), and of a file that may not be
// read.
#include "platform/dos/file_facts.h"

#include <unistd.h>

#include "../dos_fixture.h"

namespace mirvadex::platform::testing {
namespace {

using FileFactsAccessTest = DosTest;
using Kind = FileFacts::Kind;

TEST_F(FileFactsAccessTest, ALinkIsWhatItLeadsToOnTheDriveAndNothingOffIt) {
  Put(c_ / "ACAD" / "Projects" / "plan1.dwg", "AC1009 and more");
  Put(outside_ / "SECRET.DWG", "AC1009");
  fs::create_symlink(outside_ / "SECRET.DWG", c_ / "ACAD" / "OUT.DWG");
  fs::create_symlink(c_ / "ACAD" / "Projects" / "plan1.dwg", c_ / "ACAD" / "IN.DWG");
  const FileFacts in = Examine(dos, "\\ACAD\\IN.DWG", 6);
  EXPECT_EQ(in.kind, Kind::kFile);
  EXPECT_EQ(in.head, "AC1009");
  const FileFacts out = Examine(dos, "C:\\ACAD\\OUT.DWG", 6);
  EXPECT_EQ(out.kind, Kind::kMissing);
  EXPECT_EQ(out.head, "");
}

TEST_F(FileFactsAccessTest, AnUnreadableFileIsReadOnlyAndNotReadable) {
  Put(c_ / "NONE.DWG", "AC1009");
  fs::permissions(c_ / "NONE.DWG", fs::perms::none);
  const FileFacts none = Examine(dos, "C:\\NONE.DWG", 6);
  EXPECT_TRUE(none.read_only);
  // Root reads whatever the mode says.
  if (::geteuid() != 0) {
    EXPECT_FALSE(none.readable);
  }
}

}  // namespace
}  // namespace mirvadex::platform::testing
