// A per-drawing run killed at every write, flush, rename and removal in
// turn, from its listing to its batch file: --check, before anything is put
// right, never passes a batch file and a set folder that do not match, and
// the next run's recovery leaves them matching, the old set with its
// progress or the new one, never a batch file against another set's folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "batch/batch.h"
#include "batch/file_formats.h"
#include "batch/generation.h"
#include "batch/preflight.h"
#include "batch/set_swap.h"
#include "support/child_process.h"
#include "support/error_of.h"
#include "support/faulty_files.h"
#include "support/finished_dialogue.h"
#include "support/memory_pc.h"
#include "support/scratch.h"

namespace mirvadex::batch {
namespace {

namespace fs = std::filesystem;
using State = std::map<std::string, std::string>;

std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class SwapKill : public testing::Test {
 protected:
  SwapKill() {
    fs::create_directories(root_ / "ACAD/PROJECTS");
    for (const char* drawing : {"PLAN1.DWG", "PLAN2.DWG"})
      Put("ACAD/PROJECTS/" + std::string(drawing), "drawing");
    drives_.Map('C', root_);
    v = test_support::FinishedDialogue(EndForm::kNoBak);
    v.Form = RunForm::kPerDrawing;
    // The old set, one drawing of it done.
    v.DrawingList = {"A", "B", "C"};
    Put("$$$.DTA", "listing\r\n");
    {
      platform::Dos dos(drives_);
      Generation run(console_, dos, v);
      run.WriteScriptFile();
      run.WriteBatchFile();
    }
    fs::rename(root_ / "ACAD/LAYERS/0001.TDO", root_ / "ACAD/LAYERS/0001.DON");
    old_ = Snapshot();
    old_id_ = ReadSetBatch(old_.at("DUDU.BAT"))->id;
  }

  void Put(const std::string& rel, std::string_view bytes) {
    std::ofstream(root_ / rel, std::ios::binary) << bytes;
  }

  // The whole of a new run after its prompts, over files with `fault`.
  void Run(test_support::PlantedFault fault, RunForm form = RunForm::kPerDrawing, int* count = nullptr,
           std::string script = "C:\\ACAD\\LAYERS.SCR") {
    auto host = std::make_unique<test_support::FaultyFiles>(fault);
    const auto& files = *host;
    platform::Dos dos(drives_, std::move(host));
    Variables run_v = test_support::FinishedDialogue(EndForm::kNoBak);
    run_v.Form = form;
    run_v.ScriptPath = std::move(script);
    Generation run(console_, dos, run_v);
    run.CaptureDrawingList();
    run.WriteScriptFile();
    run.WriteBatchFile();
    if (count != nullptr) *count = files.count();
  }

  // The drive, less what no run needs put right: the temporaries of files
  // written whole, the rename probe's directories (removed once old) and a
  // listing file.
  State Snapshot() const {
    State state;
    for (auto entry = fs::recursive_directory_iterator(root_); entry != fs::recursive_directory_iterator();
         ++entry) {
      const std::string name = entry->path().filename().string();
      if (platform::IsHiddenDirectoryName(name)) {
        entry.disable_recursion_pending();
        continue;
      }
      if ((name.size() == 13 && name.starts_with(".mirvadex") && name.find('-') == std::string::npos) ||
          name == "$$$.DTA")
        continue;
      state[fs::relative(entry->path(), root_).generic_string()] =
          entry->is_directory() ? "<dir>" : Read(entry->path());
    }
    return state;
  }
  void Reset() {
    for (const auto& entry : fs::directory_iterator(root_)) fs::remove_all(entry.path());
    for (const auto& [rel, bytes] : old_) {
      if (bytes == "<dir>") {
        fs::create_directories(root_ / rel);
      } else {
        Put(rel, bytes);
      }
    }
  }

  // Whether the batch file, the folder and the whole run's script are one
  // set's: the old one, or a new one whose stamp the batch file names.
  bool Matching(const State& state) const {
    const auto at = [&](const std::string& rel) { return state.contains(rel) ? state.at(rel) : "<none>"; };
    const auto set = ReadSetBatch(at("DUDU.BAT"));
    if (!set) return false;
    const bool old = set->id == old_id_;
    return state.contains("ACAD/LAYERS/" + StampName(set->id)) &&
           at("ACAD/LAYERS.SCR") == (old ? old_.at("ACAD/LAYERS.SCR") : new_script_);
  }

  const test_support::ScratchDrive drive_{"mirvadex-swap-kill"};
  const fs::path& root_ = drive_.root();
  platform::DriveMap drives_;
  platform::MemoryPc machine_;
  console::Console console_{machine_.pc()};
  Variables v;
  State old_;
  std::string old_id_;
  const std::string new_script_ = [] {
    const Variables w = test_support::FinishedDialogue(EndForm::kNoBak);
    std::string script;
    for (const auto& name : w.DrawingList) AppendBlock(script, w, name);
    return script + "0\r\n";
  }();
};

TEST_F(SwapKill, KillPointsTimesSwapStepsEndInOneSetWhole) {
  int steps = 0;
  Run({}, RunForm::kPerDrawing, &steps);
  ASSERT_TRUE(Matching(Snapshot()));
  int torn = 0;
  for (int n = 1; n <= steps; ++n) {
    SCOPED_TRACE("killed before step " + std::to_string(n) + " of " + std::to_string(steps));
    Reset();
    ASSERT_EQ(test_support::RunInChild([&] { Run(test_support::DieAt(n)); }), test_support::kDiedStatus);
    const State left = Snapshot();
    {
      platform::Dos dos(drives_);
      const PreflightReport report = CheckBatchRun(dos);
      if (!Matching(left)) {
        ++torn;
        EXPECT_GT(report.finding_count, 0) << "--check passed a batch file against another set's folder";
      }
      PutRightInterruptedSwaps(dos, v);
    }
    const State after = Snapshot();
    EXPECT_TRUE(Matching(after)) << testing::PrintToString(after);
    if (ReadSetBatch(after.at("DUDU.BAT"))->id == old_id_) {
      EXPECT_EQ(after, old_) << "the old set, with its progress";
    }
    for (const auto& [rel, bytes] : after) EXPECT_EQ(rel.find(".mirvadex"), std::string::npos) << rel;
  }
  EXPECT_GT(torn, 0);
}

// A default run after a killed replacement puts the old set back first,
// then writes its own two files as ever.
TEST_F(SwapKill, ADefaultRunPutsRightWhatAKilledReplacementLeft) {
  int steps = 0;
  Run({}, RunForm::kPerDrawing, &steps);
  for (int n = 1; n <= steps; ++n) {
    Reset();
    ASSERT_EQ(test_support::RunInChild([&] { Run(test_support::DieAt(n)); }), test_support::kDiedStatus);
    if (fs::exists(root_ / "ACAD/.mirvadex-old-LAYERS") &&
        fs::exists(root_ / "ACAD/.mirvadex-old-LAYERS.SCR"))
      break;
  }
  ASSERT_TRUE(fs::exists(root_ / "ACAD/.mirvadex-old-LAYERS.SCR"));
  Run({}, RunForm::kWholeRun);
  State after = Snapshot();
  EXPECT_EQ(after.at("ACAD/LAYERS.SCR"), new_script_);
  EXPECT_EQ(after.at("ACAD/LAYERS.SCR").size(), 257u);
  EXPECT_EQ(after.at("DUDU.BAT").size(), 93u);
  after.erase("ACAD/LAYERS.SCR");
  after.erase("DUDU.BAT");
  State old = old_;
  old.erase("ACAD/LAYERS.SCR");
  old.erase("DUDU.BAT");
  EXPECT_EQ(after, old) << "the old folder, back in its place";
}

// What a killed run left beside its own script's set is put right by the
// next run of that script, though the batch file still names a set in
// another directory.
TEST_F(SwapKill, ARunPutsRightAKilledReplacementBesideItsOwnScript) {
  const std::string other = "C:\\ACAD\\PROJECTS\\OTHER.SCR";
  ASSERT_EQ(test_support::RunInChild([&] {
              Run(test_support::DieAt(1, test_support::FileOp::kRename, ".mirvadex-new-OTHER"),
                  RunForm::kPerDrawing, nullptr, other);
            }),
            test_support::kDiedStatus);
  ASSERT_TRUE(fs::exists(root_ / "ACAD/PROJECTS/.mirvadex-swap-OTHER"));
  EXPECT_EQ(test_support::ErrorOf([&] { Run({}, RunForm::kPerDrawing, nullptr, other); }), 0);
  for (const auto& [rel, bytes] : Snapshot()) EXPECT_EQ(rel.find(".mirvadex"), std::string::npos) << rel;
}

// A script or batch file that leads into the old set's folder would be
// written into what the run replaces: refused (70), never complete.
TEST_F(SwapKill, AScriptOrBatchFileInsideTheSetIsRefused) {
  for (const char* written : {"DUDU.BAT", "ACAD/LAYERS.SCR"}) {
    SCOPED_TRACE(written);
    fs::remove(root_ / written);
    fs::create_symlink(root_ / "ACAD/LAYERS/0002.SCR", root_ / written);
    const State before = Snapshot();
    EXPECT_EQ(test_support::ErrorOf([&] { Run({}); }), 70);
    EXPECT_EQ(Snapshot(), before);
    Reset();
  }
}

}  // namespace
}  // namespace mirvadex::batch
