// A set's folder replaced whole (Dos::ReplaceSet) on its failure paths,
// over host files with a fault planted.
#include <string>
#include <vector>

#include "platform/dos/set_swap.h"
#include "replace_set_fixture.h"
#include "support/faulty_files.h"

namespace mirvadex::platform::testing {
namespace {

using test_support::FileOp;

// The old folder is renamed aside, then the new one in: when the second
// rename fails, the old one goes back and the new one is removed.
TEST_F(ReplaceSetTest, AFailedRenameInPutsTheOldFolderBackAndLeavesNothingHidden) {
  {
    const auto swap = Replace();
    swap->Add("0001.SCR", "new set");
    swap->Add("NEW.SET", "stamp");
    const auto script = faulty_->CreateForWriting(*script_);
    const auto batch = faulty_->CreateForWriting(*batch_);
    files_->Plant(
        test_support::FailAt(ErrorNumber::kPathFileAccessError, 1, FileOp::kRename, ".mirvadex-new-LAYERS"));
    EXPECT_EQ(ErrorOf([&] { swap->PutInPlace(*script, *batch); }), 75);
  }
  EXPECT_EQ(Read(c_ / "ACAD/LAYERS/0001.SCR"), "old set");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"LAYERS", "LAYERS/0001.SCR"}));
  EXPECT_FALSE(fs::exists(c_ / "DUDU.BAT"));
}

// The probe that tells whether directories keep their files when renamed
// reports a failure of its own writes as itself, and leaves nothing.
TEST_F(ReplaceSetTest, AProbeThatFillsTheDiskReportsItAndLeavesNothingBehind) {
  files_->Plant(test_support::FailAt(ErrorNumber::kDiskFull, 2, FileOp::kWrite));  // the probe's file
  EXPECT_EQ(ErrorOf([&] { Replace(); }), 61);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"LAYERS", "LAYERS/0001.SCR"}));
}

}  // namespace
}  // namespace mirvadex::platform::testing
