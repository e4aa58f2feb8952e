// The drive read while DOS moves a marker under it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../scratch_set.h"
#include "platform/dos/posix/posix_files.h"
#include "watch/drive_progress.h"

namespace mirvadex::watch {
namespace {

namespace fs = std::filesystem;

// The host's files, with DOS moving markers at the moment the set's
// reading next opens a drawing's script.
class MovingFiles final : public platform::PosixHostFiles {
 public:
  void MoveAt(std::string script, std::function<void()> move) {
    script_ = std::move(script);
    move_ = std::move(move);
  }
  std::unique_ptr<platform::InputFile> OpenForReading(const fs::path& file) const override {
    if (move_ && file.filename() == script_) std::exchange(move_, nullptr)();
    return PosixHostFiles::OpenForReading(file);
  }

 private:
  std::string script_;
  mutable std::function<void()> move_;
};

class DriveRace : public testing::ScratchSet {
 protected:
  void Rename(const std::string& from, const std::string& to) { fs::rename(folder() / from, folder() / to); }
};

TEST_F(DriveRace, AMarkerThatMovesWhileTheSetIsReadIsSeenAtTheNextLook) {
  auto files = std::make_unique<MovingFiles>();
  // C:\DUDU starts drawing 1 after its marker was read, as drawing 2's
  // script is read.
  files->MoveAt("0002.SCR", [&] {
    Put("ACAD/LAYERS/RUNNING.NOW", "running\r\n");
    Rename("0001.TDO", "0001.RUN");
  });
  platform::Dos dos(DriveC(root_.path()), std::move(files));
  DriveProgress drive(dos);
  using enum DrawingState;
  // The first reading is already old; the next look sees the start.
  EXPECT_EQ(States(drive), (std::vector{kRunning, kToDo, kToDo}));
}

TEST_F(DriveRace, AMarkerRenamedAgainWhileItsDrawingIsReadIsNotTakenForNone) {
  auto owned = std::make_unique<MovingFiles>();
  MovingFiles& files = *owned;
  platform::Dos dos(DriveC(root_.path()), std::move(owned));
  DriveProgress drive(dos);
  Put("ACAD/LAYERS/RUNNING.NOW", "running\r\n");
  Rename("0001.TDO", "0001.RUN");
  // AutoCAD returns from drawing 1 at once: its marker moves on between the
  // folder's read and the drawing's own, which then finds no marker there.
  files.MoveAt("0001.SCR", [&] { Rename("0001.RUN", "0001.DON"); });
  using enum DrawingState;
  EXPECT_EQ(States(drive), (std::vector{kNotSaved, kToDo, kToDo}));
}

}  // namespace
}  // namespace mirvadex::watch
