// The per-drawing set for many drawings, on a scratch drive: every drawing's
// script in a new folder, the whole run's script, and the batch file, each
// run replacing the set the one before wrote. Goal: 10,000 drawings in
// under 1 s.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "batch/batch.h"
#include "batch/generation.h"
#include "console/console.h"
#include "support/memory_pc.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
using mirvadex::batch::Variables;

void BM_WritePerDrawingSet(benchmark::State& state) {
  const fs::path root = mirvadex::test_support::MakeScratchDirectory("mirvadex-bm");
  fs::create_directories(root / "ACAD");
  mirvadex::platform::DriveMap drives;
  drives.Map('C', root);
  mirvadex::platform::Dos dos(drives);
  mirvadex::platform::MemoryPc machine;
  mirvadex::console::Console console(machine.pc());
  Variables v;
  v.DrawingDir = "c:\\acad\\projects\\";
  v.LayerList = "WALLS,DOORS";
  v.EndOption = mirvadex::batch::EndForm::kClean;
  v.ScriptPath = "C:\\ACAD\\LAYERS.SCR";
  v.Form = mirvadex::batch::RunForm::kPerDrawing;
  const auto drawings = static_cast<std::size_t>(state.range(0));
  char name[16];
  for (std::size_t i = 0; i < drawings; ++i) {
    std::snprintf(name, sizeof name, "D%07zu", i);
    v.DrawingList.emplace_back(name);
  }
  for (auto _ : state) {
    std::ofstream(root / "$$$.DTA");  // the listing the writer deletes
    mirvadex::batch::Generation run(console, dos, v);
    run.WriteScriptFile();
    run.WriteBatchFile();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["batch_bytes"] = static_cast<double>(fs::file_size(root / "DUDU.BAT"));
  mirvadex::test_support::RemoveScratchDirectory(root);
}
BENCHMARK(BM_WritePerDrawingSet)->Arg(300)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
