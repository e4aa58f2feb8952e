#include "platform/dos/windows/windows_host_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cwctype>
#include <fstream>
#include <thread>
#include <variant>

#include "platform/dos/dir_scan.h"
#include "platform/dos/paths.h"
#include "support/deadline.h"
#include "support/scratch.h"

namespace mirvadex::platform {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

std::wstring Upper(std::wstring text) {
  for (auto& c : text) c = static_cast<wchar_t>(std::towupper(c));
  return text;
}

class WindowsHost : public ::testing::Test {
 protected:
  void Touch(std::string_view utf8, std::size_t size = 0) {
    std::ofstream(root_ / windows::PathOf(utf8), std::ios::binary) << std::string(size, 'x');
  }

  // The listing's names in order, and what was left out unnamed.
  std::vector<std::string> Scan(std::string_view pattern, std::vector<std::string>* unnamed = nullptr) {
    const auto parsed = dos::DosPattern::Parse(pattern);
    const auto scan =
        host_.ScanDirectory(*host_.HoldDirectory(root_), root_, *parsed, [&](std::string_view name) {
          if (unnamed != nullptr) unnamed->emplace_back(name);
        });
    std::vector<std::string> names;
    for (const auto& entry : scan.entries) names.emplace_back(entry.fields, dos::kFieldsLength);
    return names;
  }

  WindowsHostFiles host_;
  test_support::ScratchDirectory scratch_{"mirvadex-host"};
  const fs::path root_ = scratch_.path();
};

TEST_F(WindowsHost, ScanListsDosNamesInDosOrderWithTheirSizes) {
  Touch("zed.dwg", 3);
  Touch("Plan1.DWG", 5);
  Touch("verylongname.dwg");
  Touch("two.dots.dwg");
  Touch("notes.txt");
  Touch("Zürich.dwg");  // ü is in code page 437
  fs::create_directory(root_ / "OLD.DWG");
  std::vector<std::string> unnamed;
  EXPECT_THAT(Scan("*.dwg", &unnamed),
              ElementsAre("OLD     DWG", "PLAN1   DWG", "ZED     DWG", "Z\x81RICH  DWG"));
  EXPECT_THAT(unnamed, ::testing::UnorderedElementsAre("verylongname.dwg", "two.dots.dwg"));
  const auto parsed = dos::DosPattern::Parse("PLAN1.DWG");
  const auto scan = host_.ScanDirectory(*host_.HoldDirectory(root_), root_, *parsed, [](std::string_view) {});
  ASSERT_EQ(scan.entries.size(), 1u);
  EXPECT_EQ(scan.entries[0].size, 5u);
  EXPECT_FALSE(scan.entries[0].directory);
}

TEST_F(WindowsHost, AnUnreadableDirectoryIsAnErrorNotAnEmptyListing) {
  try {
    host_.HoldDirectory(root_ / "MISSING");
    ADD_FAILURE() << "no error";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.number(), ErrorNumber::kPathNotFound);
  }
}

// A held folder is read through its handle: moved away meanwhile, it is
// still what is listed, and never what took its name.
TEST_F(WindowsHost, AHeldFolderIsReadThroughItsHandleWhereverItGoes) {
  fs::create_directories(root_ / "JOB");
  Touch("JOB/PLAN1.DWG", 3);
  Touch("NOTES.TXT");
  const auto top = host_.HoldDirectory(root_);
  auto entered = host_.EnterFolder(*top, "job", *top);
  auto* job = std::get_if<std::unique_ptr<HeldDirectory>>(&entered);
  ASSERT_NE(job, nullptr);
  EXPECT_EQ((*job)->identity(), host_.IdentityOf(root_ / "JOB"));
  fs::rename(root_ / "JOB", root_ / "MOVED");
  fs::create_directories(root_ / "JOB");
  Touch("JOB/OTHER.DWG");
  const auto parsed = dos::DosPattern::Parse("*.*");
  const auto scan = host_.ScanDirectory(**job, root_, *parsed, [](std::string_view) {});
  ASSERT_EQ(scan.entries.size(), 1u);
  EXPECT_EQ(std::string(scan.entries[0].fields, dos::kFieldsLength), "PLAN1   DWG");
  for (const char* not_a_folder : {"NOTES.TXT", "NOPE"}) {
    const auto refused = host_.EnterFolder(*top, not_a_folder, *top);
    ASSERT_TRUE(std::holds_alternative<ErrorNumber>(refused)) << not_a_folder;
    EXPECT_EQ(std::get<ErrorNumber>(refused), ErrorNumber::kPathNotFound) << not_a_folder;
  }
}

TEST_F(WindowsHost, PathsCompareWithoutRegardToCase) {
  Touch("LAYERS.SCR");
  EXPECT_TRUE(host_.Inside(root_ / "ACAD" / "X.SCR", root_));
  EXPECT_TRUE(host_.Inside(fs::path(Upper(root_.native())) / "X", root_));
  EXPECT_FALSE(host_.Inside(fs::path(root_.native() + L"2") / "X", root_));  // a sibling with the same start
  EXPECT_TRUE(host_.SameFile(root_ / "layers.scr", root_ / "LAYERS.SCR"));
  EXPECT_FALSE(host_.SameFile(root_ / "LAYERS.SCR", root_ / "DUDU.BAT"));
}

TEST_F(WindowsHost, ASecondLockOnADriveWaitsForTheFirst) {
  const test_support::Deadline hang_guard(std::chrono::seconds(20), "the second lock on a drive");
  {
    const auto first = host_.LockRoot(root_, true);
    ASSERT_TRUE(first);
    // Another run is another process; a mutex held by this thread would be
    // taken again by it, so the other run asks from a thread of its own.
    bool taken = true;
    std::thread other(
        [&] { taken = WindowsHostFiles().LockRoot(fs::path(Upper(root_.native())), false).has_value(); });
    other.join();
    EXPECT_FALSE(taken) << "held by the first";
  }
  EXPECT_TRUE(host_.LockRoot(root_, false)) << "let go with the first";
}

TEST_F(WindowsHost, AReadOnlyFileIsNeitherReplacedNorDeleted) {
  Touch("DUDU.BAT", 4);
  fs::permissions(root_ / "DUDU.BAT", fs::perms::owner_write, fs::perm_options::remove);
  const auto refused = [&](const std::function<void()>& operation) {
    try {
      operation();
    } catch (const RunTimeError& error) {
      return ToInt(error.number());
    }
    return 0;
  };
  EXPECT_EQ(refused([&] { host_.Place(root_ / "DUDU.BAT")->Replace(dos::Durability::kOnDisk); }), 70);
  EXPECT_EQ(refused([&] { host_.Delete(root_ / "DUDU.BAT", root_ / "DUDU.BAT"); }), 75);
  EXPECT_EQ(fs::file_size(root_ / "DUDU.BAT"), 4u);
  fs::permissions(root_ / "DUDU.BAT", fs::perms::owner_write, fs::perm_options::add);
}

// A file's place: its content prepared beside it, then renamed in, only
// while the name holds the file that was looked at.
TEST_F(WindowsHost, APlaceIsReplacedOnlyWhileItsNameHoldsWhatWasLookedAt) {
  Touch("X.SCR", 3);
  Touch("OTHER", 5);
  const auto place = host_.Place(root_ / "X.SCR");
  ASSERT_TRUE(place->facts().file);
  EXPECT_EQ(place->Head(2), "xx");
  auto file = place->Replace(dos::Durability::kOnDisk);
  file->Write("new");
  file->Prepare();
  EXPECT_EQ(fs::file_size(root_ / "X.SCR"), 3u);
  fs::rename(root_ / "OTHER", root_ / "X.SCR");
  try {
    file->Commit();
    ADD_FAILURE() << "written over a file that was never looked at";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.number(), ErrorNumber::kPermissionDenied);
  }
  EXPECT_EQ(fs::file_size(root_ / "X.SCR"), 5u);
  EXPECT_EQ(place->Head(2), "") << "another file holds the name";

  const auto again = host_.Place(root_ / "X.SCR");
  auto second = again->Replace(dos::Durability::kOnDisk);
  second->Write("newer");
  second->Close();
  EXPECT_EQ(fs::file_size(root_ / "X.SCR"), 5u);
  EXPECT_EQ(host_.Place(root_ / "X.SCR")->Head(5), "newer");
  std::vector<std::string> names = host_.Names(root_);
  EXPECT_THAT(names, ElementsAre("X.SCR"));
}

TEST_F(WindowsHost, DrivesAreTheRealLettersAndAVariableMapsOne) {
  const auto drives = HostDrives("ignored");
  ASSERT_FALSE(drives.empty());
  for (const auto& [letter, root] : drives) {
    const std::wstring expected{static_cast<wchar_t>(letter), L':', L'\\'};
    EXPECT_EQ(root.native(), expected);
  }
  const std::wstring folder = root_.native() + L"\\Δ";
  ::_wputenv_s(L"MIRVADEX_DRIVE_Q", folder.c_str());
  const auto mapped = DriveMap::FromEnvironment("ignored").Root('Q');
  ::_wputenv_s(L"MIRVADEX_DRIVE_Q", L"");
  ASSERT_TRUE(mapped);
  EXPECT_EQ(mapped->native(), folder);  // not through the ANSI code page
}

}  // namespace
}  // namespace mirvadex::platform
