// A per-drawing set over what the portable tests cannot make: a directory's
// time (std::filesystem on Windows cannot set one), and a disk that fills or
// fails (the POSIX host's failing writes).
#include "batch/per_drawing.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>

#include "../per_drawing_fixture.h"
#include "platform/run_time_error.h"
#include "support/error_of.h"
#include "support/failing_files.h"

namespace mirvadex::batch {
namespace {

using platform::ErrorNumber;
using test_support::ErrorOf;

TEST_F(PerDrawingTest, WhatAKilledRunWasBuildingIsRemovedOnceItIsOld) {
  Put("ACAD/.mirvadex-setabc123/0001.SCR", "killed\r\n");
  Put("ACAD/.mirvadex-setdef456/0001.SCR", "being written\r\n");
  Put("ACAD/.mirvadex-settoolong/0001.SCR", "not ours\r\n");
  const auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours(2);
  fs::last_write_time(root_ / "ACAD" / ".mirvadex-setabc123", long_ago);
  fs::last_write_time(root_ / "ACAD" / ".mirvadex-settoolong", long_ago);
  WriteSet();
  EXPECT_FALSE(fs::exists(root_ / "ACAD" / ".mirvadex-setabc123"));
  EXPECT_TRUE(fs::exists(root_ / "ACAD" / ".mirvadex-setdef456"));
  EXPECT_TRUE(fs::exists(root_ / "ACAD" / ".mirvadex-settoolong"));
}

TEST_F(PerDrawingTest, AFailurePartWayLeavesTheOldSetWhole) {
  WriteSet();
  Mark("0001", Marker::kDone);
  const auto before = Snapshot();
  v.DrawingList = {"A", "B", "C", "D", "E", "F"};
  {
    // The disk fills up while the drawings' scripts are written.
    platform::Dos dos(drives_, test_support::FailWrites({300, ENOSPC, 0}));
    EXPECT_EQ(ErrorOf([&] { WriteSet(dos); }), platform::ToInt(ErrorNumber::kDiskFull));
  }
  EXPECT_EQ(Snapshot(), before);
  {
    // The whole run's script cannot be made ready: nothing is replaced.
    platform::Dos dos(drives_, test_support::FailWrites({1 << 20, 0, EIO}));
    EXPECT_EQ(ErrorOf([&] { WriteSet(dos); }), platform::ToInt(ErrorNumber::kDeviceIoError));
  }
  EXPECT_EQ(Snapshot(), before);
}

}  // namespace
}  // namespace mirvadex::batch
