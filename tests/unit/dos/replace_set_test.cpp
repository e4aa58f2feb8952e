// A set's folder replaced whole (Dos::ReplaceSet) on its failure paths,
// over host files with a fault planted, and what the command interpreter's
// link guard takes for one file.
#include <chrono>
#include <string>
#include <vector>

#include "dos_fixture.h"
#include "support/faulty_files.h"

namespace mirvadex::platform::testing {
namespace {

using test_support::FaultyFiles;
using test_support::FileOp;
using test_support::PlantedFault;

class ReplaceSetTest : public DosTest {
 protected:
  ReplaceSetTest() {
    Put(c_ / "ACAD/LAYERS/0001.SCR", "old set");
    auto host = std::make_unique<FaultyFiles>(PlantedFault{});
    files_ = host.get();
    faulty_.emplace(Drives(c_, d_), std::move(host));
    script_.emplace(faulty_->ResolveForWriting("C:\\ACAD\\LAYERS.SCR"));
    batch_.emplace(faulty_->ResolveForWriting("C:\\DUDU.BAT"));
  }
  std::unique_ptr<SetSwap> Replace() {
    const SetRules rules{[](const FolderView&) { return true; },
                         [](const FolderView& folder, std::string_view) {
                           return std::ranges::count(folder.names(), "NEW.SET") == 1;
                         },
                         [](std::string_view) { return false; }};
    return faulty_->ReplaceSet("C:\\ACAD\\LAYERS", *script_, "NEW", rules);
  }
  // Everything in \ACAD, hidden entries included.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(c_ / "ACAD"))
      names.push_back(fs::relative(entry.path(), c_ / "ACAD").generic_string());
    std::sort(names.begin(), names.end());
    return names;
  }

  FaultyFiles* files_ = nullptr;
  std::optional<Dos> faulty_;
  std::optional<WriteTarget> script_;
  std::optional<WriteTarget> batch_;
};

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

// A file is the same as another only on the same device with the same
// inode: a listed link whose target has the script's inode number on
// another device leads elsewhere, and so does a folder.
TEST_F(ReplaceSetTest, ALinkOnAnotherDeviceWithTheSameInodeIsNotTheSameFile) {
  Put(c_ / "ACAD/PROJECTS/PLAN1.DWG", "drawing");
  Put(c_ / "ACAD/LAYERS.SCR", "old script");
  Put(c_ / "ACAD/P2.DAT", "drawing 2");
  fs::create_symlink(c_ / "ACAD/P2.DAT", c_ / "ACAD/PROJECTS/PLAN2.DWG");
  faulty_->RunCommand("dir C:\\ACAD\\PROJECTS\\*.DWG > C:\\$$$.DTA");
  const WriteTarget script = faulty_->ResolveForWriting("C:\\ACAD\\LAYERS.SCR");
  const WriteTarget beside = faulty_->ResolveForWriting("C:\\ACAD\\PROJECTS\\PLAN1.SCR");
  for (const bool same_device : {true, false}) {
    SCOPED_TRACE(same_device ? "same device" : "another device");
    files_->identity_of = [&](const fs::path& path, std::optional<FileIdentity> identity) {
      const auto as = [&](const FileIdentity& other) {
        return FileIdentity{other.device + (same_device ? 0 : 1), other.file};
      };
      if (path.filename() == "PLAN2.DWG") return std::optional(as(*script.place().facts().file));
      if (path.filename() == "PROJECTS") return std::optional(as(beside.place().facts().directory));
      return identity;
    };
    const auto expected = same_device ? std::vector<std::string>{"PLAN2.DWG"} : std::vector<std::string>{};
    EXPECT_EQ(faulty_->ListedAs(script), expected);
    EXPECT_EQ(faulty_->ListedAs(beside),
              same_device ? std::vector<std::string>{"PLAN1.SCR"} : std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace mirvadex::platform::testing
