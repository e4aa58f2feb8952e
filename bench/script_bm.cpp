// The script writer for many drawings, on a scratch drive.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "batch/batch.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
using mirvadex::batch::Variables;

void BM_WriteScriptFile(benchmark::State& state) {
  const fs::path root = mirvadex::test_support::MakeScratchDirectory("mirvadex-bm");
  fs::create_directories(root / "ACAD");
  mirvadex::platform::DriveMap drives;
  drives.Map('C', root);
  mirvadex::platform::Dos dos(drives);
  Variables v;
  v.DrawingDir = "c:\\acad\\projects\\";
  v.LayerMode = mirvadex::batch::LayerAction::kFreeze;
  v.LayerList = "WALLS,DOORS";
  v.EndOption = state.range(1) != 0 ? mirvadex::batch::EndForm::kClean : mirvadex::batch::EndForm::kEnd;
  v.ScriptPath = "C:\\ACAD\\LAYERS.SCR";
  const auto drawings = static_cast<std::size_t>(state.range(0));
  v.DrawingList.assign(drawings, std::string());
  char name[16];
  for (std::size_t i = 0; i < drawings; ++i) {
    std::snprintf(name, sizeof name, "D%07zu", i);
    v.DrawingList[i] = name;
  }
  for (auto _ : state) {
    std::ofstream(root / "$$$.DTA");  // the listing the writer deletes
    mirvadex::batch::RunFiles files;
    mirvadex::batch::WriteScriptFile(dos, v, files);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["bytes"] = static_cast<double>(fs::file_size(root / "ACAD" / "LAYERS.SCR"));
  mirvadex::test_support::RemoveScratchDirectory(root);
}
BENCHMARK(BM_WriteScriptFile)
    ->Args({1000, 0})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
