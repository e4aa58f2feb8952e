// A set's replacement and the age of a killed run's leftovers, which are
// directories' times: std::filesystem on Windows cannot set one; what a
// replacement refuses to go near, by links and by a file swapped under a
// resolved name, as only a POSIX host shows them.
#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "../replace_set_fixture.h"

namespace mirvadex::platform::testing {
namespace {

// A killed run's half-built folder is removed once nothing has touched it
// for ten minutes; one younger may belong to a run still going.
TEST_F(ReplaceSetTest, LeftoversJustUnderTheAgeAreKeptAndJustOverItRemoved) {
  const auto now = fs::file_time_type::clock::now();
  for (const auto& [name, age] : {std::pair{".mirvadex-setyoung1", std::chrono::seconds(9 * 60 + 30)},
                                  std::pair{".mirvadex-setold123", std::chrono::seconds(10 * 60 + 30)}}) {
    Put(c_ / "ACAD" / name / "0001.SCR", "left over");
    fs::last_write_time(c_ / "ACAD" / name, now - age);
  }
  Replace();
  const auto entries = Entries();
  EXPECT_NE(std::find(entries.begin(), entries.end(), ".mirvadex-setyoung1"), entries.end());
  EXPECT_EQ(std::find(entries.begin(), entries.end(), ".mirvadex-setold123"), entries.end());
}

// A set's folder reached through a link is never replaced: what would wait
// aside is the folder itself, not what the link leads to.
TEST_F(ReplaceSetTest, ASetFolderThatIsALinkIsRefused) {
  fs::rename(c_ / "ACAD/LAYERS", c_ / "ACAD/REAL");
  fs::create_directory_symlink("REAL", c_ / "ACAD/LAYERS");
  const auto before = Entries();
  EXPECT_EQ(ErrorOf([&] { Replace(); }), 58);
  EXPECT_EQ(Entries(), before);
}

// The script goes aside only while its name holds the file that was looked
// at; one put there since (70), or a script of an earlier replacement still
// aside (58), is left as it is and the old set stays.
TEST_F(ReplaceSetTest, TheScriptGoesAsideOnlyAsItWasLookedAt) {
  for (const bool swapped : {true, false}) {
    SCOPED_TRACE(swapped ? "a file put in the script's place" : "an old script still aside");
    Put(c_ / "ACAD/LAYERS.SCR", "old script");
    script_.emplace(faulty_->ResolveForWriting("C:\\ACAD\\LAYERS.SCR"));
    if (swapped) {
      // Made before the old one goes, so that it cannot take its inode.
      Put(c_ / "ACAD/MINE.SCR", "put there since");
      fs::rename(c_ / "ACAD/MINE.SCR", c_ / "ACAD/LAYERS.SCR");
    } else {
      Put(c_ / "ACAD/.mirvadex-old-LAYERS.SCR", "older script");
    }
    const auto before = Entries();
    {
      const auto swap = Replace();
      swap->Add("0001.SCR", "new set");
      swap->Add("NEW.SET", "stamp");
      const auto script = faulty_->CreateForWriting(*script_);
      script->Write("new script");
      const auto batch = faulty_->CreateForWriting(*batch_);
      EXPECT_EQ(ErrorOf([&] { swap->PutInPlace(*script, *batch); }), swapped ? 70 : 58);
    }
    EXPECT_EQ(Entries(), before);
    EXPECT_EQ(Read(c_ / "ACAD/LAYERS.SCR"), swapped ? "put there since" : "old script");
    EXPECT_EQ(Read(c_ / "ACAD/LAYERS/0001.SCR"), "old set");
    fs::remove(c_ / "ACAD/.mirvadex-old-LAYERS.SCR");
  }
}

}  // namespace
}  // namespace mirvadex::platform::testing
