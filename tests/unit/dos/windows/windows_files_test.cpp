#include "platform/dos/windows/windows_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "support/scratch.h"

namespace mirvadex::platform::windows {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

class WindowsFiles : public ::testing::Test {
 protected:
  fs::path At(std::string_view utf8) const { return root_ / PathOf(utf8); }

  std::string Read(const fs::path& path) const {
    auto file = OpenHostFile(path);
    std::string bytes;
    for (int b = file->Get(); b >= 0; b = file->Get()) bytes.push_back(static_cast<char>(b));
    return bytes;
  }

  void Write(const fs::path& path, std::string_view bytes, std::optional<WriteFailure> failure = {}) {
    auto file = CreateHostFile(path, dos::Durability::kOnDisk, failure);
    file->Write(bytes);
    file->Close();
  }

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : ListDirectory(root_)) names.push_back(entry.name);
    return names;
  }

  test_support::ScratchDirectory scratch_{"mirvadex"};
  const fs::path root_ = scratch_.path();
};

int ErrorOf(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const RunTimeError& error) {
    return ToInt(error.number());
  }
  return 0;
}

TEST_F(WindowsFiles, NamesOutsideTheAnsiCodePageRoundTrip) {
  const std::string name = "Zürich Δ plan.dwg";
  EXPECT_EQ(Narrow(Widen(name)), name);
  Write(At(name), "AC1009");
  EXPECT_THAT(Names(), ElementsAre(name));
  EXPECT_EQ(Read(At(name)), "AC1009");
  EXPECT_EQ(Utf8Of(At(name).filename()), name);
}

TEST_F(WindowsFiles, TextThatIsNotUtf8IsABadFileName) {
  EXPECT_EQ(ErrorOf([] { Widen("\xC3("); }), 64);
  EXPECT_EQ(ErrorOf([] { Narrow(std::wstring(1, static_cast<wchar_t>(0xD800))); }), 64);
}

TEST_F(WindowsFiles, ReplacingAFileLeavesOnlyTheNewContent) {
  Write(At("LAYERS.SCR"), "old content that is longer");
  Write(At("LAYERS.SCR"), "new");
  EXPECT_EQ(Read(At("LAYERS.SCR")), "new");
  EXPECT_THAT(Names(), ElementsAre("LAYERS.SCR"));  // no temporary left beside it
  const auto status = StatusOf(At("LAYERS.SCR"), false);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->kind, EntryStatus::Kind::kFile);
  EXPECT_EQ(status->size, 3u);
  EXPECT_FALSE(status->read_only);
}

TEST_F(WindowsFiles, AnUnclosedOrFailedWriteLeavesTheOldFileAsItWas) {
  Write(At("DUDU.BAT"), "old");
  CreateHostFile(At("DUDU.BAT"), dos::Durability::kOnDisk)->Write("never closed");
  EXPECT_EQ(ErrorOf([&] { Write(At("DUDU.BAT"), "0123456789", WriteFailure{4}); }), 61);
  EXPECT_EQ(Read(At("DUDU.BAT")), "old");
  EXPECT_THAT(Names(), ElementsAre("DUDU.BAT"));
}

// A killed run's temporary is removed by the next write beside it; the
// other hidden files of this program (a set's journal, its old script
// waiting aside) are not temporaries, and stay for the recovery.
TEST_F(WindowsFiles, OnlyTemporariesOfKilledRunsAreRemoved) {
  for (const char* name : {".mirvadex-123-4", ".mirvadex-swap-LAYERS", ".mirvadex-old-LAYERS.SCR"})
    std::ofstream(At(name), std::ios::binary) << "left";
  Write(At("LAYERS.SCR"), "new");
  EXPECT_THAT(Names(),
              UnorderedElementsAre(".mirvadex-swap-LAYERS", ".mirvadex-old-LAYERS.SCR", "LAYERS.SCR"));
}

TEST_F(WindowsFiles, FailuresGiveTheirDosNumbers) {
  EXPECT_EQ(ErrorOf([&] { OpenHostFile(At("MISSING.DTA")); }), 53);
  EXPECT_EQ(ErrorOf([&] { OpenHostFile(At("NODIR/X.DTA")); }), 76);
  EXPECT_EQ(ErrorOf([&] { CreateHostFile(At("NODIR/X.SCR"), dos::Durability::kScratch); }), 76);
  EXPECT_EQ(ErrorOf([&] { DeleteHostFile(At("MISSING.DTA")); }), 53);
  EXPECT_EQ(ErrorOf([&] { Write(At("bad|name.scr"), "x"); }), 64);
}

TEST_F(WindowsFiles, ListingGivesKindsSizesAndTimesInOnePass) {
  fs::create_directories(At("SUB"));
  Write(At("PLAN1.DWG"), "12345");
  const auto entries = ListDirectory(root_);
  ASSERT_EQ(entries.size(), 2u);
  for (const auto& entry : entries) {
    if (entry.name == "SUB") {
      EXPECT_EQ(entry.status.kind, EntryStatus::Kind::kDirectory);
    } else {
      EXPECT_EQ(entry.name, "PLAN1.DWG");
      EXPECT_EQ(entry.status.kind, EntryStatus::Kind::kFile);
      EXPECT_EQ(entry.status.size, 5u);
      EXPECT_GT(EpochSeconds(entry.status.modified), 1'600'000'000);  // written just now
    }
  }
  EXPECT_GT(BytesFree(root_), 0u);
  DeleteHostFile(At("PLAN1.DWG"));
  EXPECT_THAT(Names(), UnorderedElementsAre("SUB"));
}

TEST(WindowsErrors, ReadWriteAndCreateFailuresDiffer) {
  constexpr unsigned long kDiskFull = 112, kAccessDenied = 5, kPathNotFound = 3;
  EXPECT_EQ(ErrorNumberFor(kDiskFull, DosOperation::kCreate), ErrorNumber::kTooManyFiles);
  EXPECT_EQ(ErrorNumberFor(kDiskFull, DosOperation::kReadWrite), ErrorNumber::kDiskFull);
  EXPECT_EQ(ErrorNumberFor(kAccessDenied, DosOperation::kCreate), ErrorNumber::kPermissionDenied);
  EXPECT_EQ(ErrorNumberFor(kAccessDenied, DosOperation::kDelete), ErrorNumber::kPathFileAccessError);
  EXPECT_EQ(ErrorNumberFor(kPathNotFound, DosOperation::kChangeDir), ErrorNumber::kPathNotFound);
}

}  // namespace
}  // namespace mirvadex::platform::windows
