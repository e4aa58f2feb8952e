// What the watch refuses to start DOS on.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "batch/generation.h"
#include "scratch_set.h"
#include "support/faulty_files.h"
#include "watch/watch.h"

namespace mirvadex::watch {
namespace {

class Watchable : public testing::ScratchSet {
 protected:
  std::optional<std::string> WhyNot() {
    DriveProgress drive(dos_);
    return WhyNotWatchable(dos_, drive);
  }
};

TEST_F(Watchable, ASetReadyForTheNightIsWatched) { EXPECT_EQ(WhyNot(), std::nullopt); }

TEST_F(Watchable, ASetWhoseReplacementWasCutShortIsNot) {
  // The next set's run failed at the very end, with the old set still
  // waiting aside: the journal stays.
  Put("$$$.DTA", "listing\r\n");
  {
    platform::Dos dos(DriveC(root_.path()), std::make_unique<test_support::FaultyFiles>(test_support::FailAt(
                                                platform::ErrorNumber::kDeviceIoError, 1,
                                                test_support::FileOp::kRemove, ".mirvadex-old-LAYERS")));
    platform::MemoryPc machine;
    console::Console console(machine.pc());
    batch::Generation run(console, dos, v_);
    try {
      run.WriteScriptFile();
      run.WriteBatchFile();
    } catch (const platform::RunTimeError&) {
    }
  }
  const auto why = WhyNot();
  ASSERT_TRUE(why);
  EXPECT_NE(why->find("C:\\ACAD\\LAYERS: its replacement by set "), std::string::npos) << *why;
  EXPECT_NE(why->find("was interrupted"), std::string::npos) << *why;
}

TEST_F(Watchable, AnEarlierFormOfTheBatchFileIsNot) {
  Put("DUDU.BAT",
      "echo off\r\ncls\r\necho Mirvadex in Progress, Standby...\r\nCD\\ACAD\r\n"
      "IF NOT EXIST C:\\ACAD\\LAYERS\\0001.DON ACAD ACAD C:\\ACAD\\LAYERS\\0001.SCR\r\n"
      "ECHO done>C:\\ACAD\\LAYERS\\0001.DON\r\n");
  const auto why = WhyNot();
  ASSERT_TRUE(why);
  EXPECT_NE(why->find("of an earlier form"), std::string::npos) << *why;
}

}  // namespace
}  // namespace mirvadex::watch
