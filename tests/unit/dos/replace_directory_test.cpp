// A directory replaced whole (Dos::ReplaceDirectory) on its failure paths,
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

class ReplaceDirectoryTest : public DosTest {
 protected:
  ReplaceDirectoryTest() {
    Put(c_ / "ACAD/LAYERS/0001.SCR", "old set");
    auto host = std::make_unique<FaultyFiles>(PlantedFault{});
    files_ = host.get();
    faulty_.emplace(Drives(c_, d_), std::move(host));
  }
  std::unique_ptr<DirectoryReplacement> Replace() {
    return faulty_->ReplaceDirectory("C:\\ACAD\\LAYERS", [](std::string_view) { return true; });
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
};

// The old folder is renamed aside, then the new one in: when the second
// rename fails, the old one goes back and the new one is removed.
TEST_F(ReplaceDirectoryTest, AFailedRenameInPutsTheOldFolderBackAndLeavesNothingHidden) {
  {
    const auto replacement = Replace();
    replacement->Add("0001.SCR", "new set");
    files_->Plant(test_support::FailAt(ErrorNumber::kPathFileAccessError, 2, FileOp::kRename));
    EXPECT_EQ(ErrorOf([&] { replacement->PutInPlace(); }), 75);
    EXPECT_EQ(files_->count(), 3) << "aside, in, and back";
  }
  EXPECT_EQ(Read(c_ / "ACAD/LAYERS/0001.SCR"), "old set");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"LAYERS", "LAYERS/0001.SCR"}));
}

// The probe that tells whether directories keep their files when renamed
// reports a failure of its own writes as itself, and leaves nothing.
TEST_F(ReplaceDirectoryTest, AProbeThatFillsTheDiskReportsItAndLeavesNothingBehind) {
  files_->Plant(test_support::FailAt(ErrorNumber::kDiskFull, 2,
                                     FileOp::kWrite));  // the probe's file, in its new directory
  EXPECT_EQ(ErrorOf([&] { Replace(); }), 61);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"LAYERS", "LAYERS/0001.SCR"}));
}

// A killed run's half-built folder is removed once nothing has touched it
// for ten minutes; one younger may belong to a run still going.
TEST_F(ReplaceDirectoryTest, LeftoversJustUnderTheAgeAreKeptAndJustOverItRemoved) {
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
TEST_F(ReplaceDirectoryTest, ALinkOnAnotherDeviceWithTheSameInodeIsNotTheSameFile) {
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
        return FileIdentity{other.volume + (same_device ? 0 : 1), other.index};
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
