// The drive read while DOS moves a marker under it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "../scratch_set.h"
#include "platform/dos/posix/posix_files.h"
#include "watch/drive_progress.h"

namespace mirvadex::watch {
namespace {

namespace fs = std::filesystem;

// The host's files, with C:\DUDU starting drawing 1 at the moment the set's
// reading opens drawing 2's script: after drawing 1's marker was read.
class StartingFiles final : public platform::PosixHostFiles {
 public:
  explicit StartingFiles(fs::path folder) : folder_(std::move(folder)) {}
  std::unique_ptr<platform::InputFile> OpenForReading(const fs::path& file) const override {
    if (!started_ && file.filename() == "0002.SCR") {
      started_ = true;
      std::ofstream(folder_ / "RUNNING.NOW") << "running\r\n";
      fs::rename(folder_ / "0001.TDO", folder_ / "0001.RUN");
    }
    return PosixHostFiles::OpenForReading(file);
  }

 private:
  fs::path folder_;
  mutable bool started_ = false;
};

class DriveRace : public testing::ScratchSet {};

TEST_F(DriveRace, AMarkerThatMovesWhileTheSetIsReadIsSeenAtTheNextLook) {
  platform::Dos dos(DriveC(root_.path()), std::make_unique<StartingFiles>(folder()));
  DriveProgress drive(dos);
  using enum DrawingState;
  // The first reading is already old; the next look sees the start.
  EXPECT_EQ(States(drive), (std::vector{kRunning, kToDo, kToDo}));
}

}  // namespace
}  // namespace mirvadex::watch
