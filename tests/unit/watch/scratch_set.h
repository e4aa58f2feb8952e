// A scratch drive C holding three drawings and their per-drawing set, as
// mirvadex --per-drawing writes it, for the tests that read a real set.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "batch/batch.h"
#include "batch/file_formats.h"
#include "batch/generation.h"
#include "console/console.h"
#include "platform/dos/dos.h"
#include "support/finished_dialogue.h"
#include "support/memory_pc.h"
#include "support/scratch.h"
#include "watch/progress.h"

namespace mirvadex::watch::testing {

class ScratchSet : public ::testing::Test {
 protected:
  ScratchSet() {
    namespace fs = std::filesystem;
    fs::create_directories(root_.path() / "ACAD" / "PROJECTS");
    v_ = test_support::FinishedDialogue(batch::EndForm::kEnd);
    v_.DrawingList = {"PLAN1", "PLAN2", "PLAN3"};
    v_.Form = batch::RunForm::kPerDrawing;
    for (const auto& name : v_.DrawingList) Put("ACAD/PROJECTS/" + name + ".DWG", "AC1009\r\n");
    Put("$$$.DTA", "listing\r\n");
    platform::MemoryPc machine;
    console::Console console(machine.pc());
    batch::Generation run(console, dos_, v_);
    run.WriteScriptFile();
    run.WriteBatchFile();
    // The scripts an hour old and the drawings older still, so that a save
    // shows however coarse the host's times are.
    for (const auto& [dir, age] : {std::pair{"LAYERS", 1}, std::pair{"PROJECTS", 2}}) {
      for (const auto& entry : fs::directory_iterator(root_.path() / "ACAD" / dir)) {
        fs::last_write_time(entry.path(), fs::file_time_type::clock::now() - std::chrono::hours(age));
      }
    }
  }
  void Put(const std::string& rel, std::string_view bytes, std::ios::openmode mode = std::ios::trunc) {
    std::ofstream(root_.path() / rel, std::ios::binary | mode) << bytes;
  }
  std::filesystem::path folder() const { return root_.path() / "ACAD" / "LAYERS"; }
  // Drawing `n`'s marker moved to `to`, as the batch file's REN does.
  void Mark(int n, batch::Marker to) {
    const std::string number = batch::DrawingNumber(static_cast<std::size_t>(n - 1), 3);
    for (const batch::Marker marker : batch::kMarkers) {
      const auto path = folder() / (number + std::string(batch::ExtensionOf(marker)));
      if (std::filesystem::exists(path)) {
        std::filesystem::rename(path, folder() / (number + std::string(batch::ExtensionOf(to))));
      }
    }
  }
  static std::vector<DrawingState> States(NightDrive& drive) {
    std::vector<DrawingState> states;
    for (const auto& drawing : drive.Read().drawings) states.push_back(drawing.state);
    return states;
  }

  static platform::DriveMap DriveC(const std::filesystem::path& root) {
    platform::DriveMap drives;
    drives.Map('C', root);
    return drives;
  }

  test_support::ScratchDirectory root_{"mirvadex-watch"};
  platform::Dos dos_{DriveC(root_.path())};
  batch::Variables v_;
};

}  // namespace mirvadex::watch::testing
