// The per-drawing set for many drawings, on a scratch drive: every drawing's
// script in a new folder, the whole run's script, and the batch file, each
// run replacing the set the one before wrote. Goal: 10,000 drawings in
// under 1 s.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "batch/batch.h"
#include "batch/file_formats.h"
#include "batch/generation.h"
#include "batch/preflight.h"
#include "batch/set_reading.h"
#include "console/console.h"
#include "support/memory_pc.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
using mirvadex::batch::Variables;

mirvadex::platform::DriveMap DriveC(const fs::path& root) {
  mirvadex::platform::DriveMap drives;
  drives.Map('C', root);
  return drives;
}

// A scratch drive C and the answers of a per-drawing run over `drawings`.
struct PerDrawingRun {
  explicit PerDrawingRun(std::size_t drawings) {
    fs::create_directories(root / "ACAD");
    v.DrawingDir = "c:\\acad\\projects\\";
    v.LayerList = "WALLS,DOORS";
    v.EndOption = mirvadex::batch::EndForm::kClean;
    v.ScriptPath = "C:\\ACAD\\LAYERS.SCR";
    v.Form = mirvadex::batch::RunForm::kPerDrawing;
    char name[16];
    for (std::size_t i = 0; i < drawings; ++i) {
      std::snprintf(name, sizeof name, "D%07zu", i);
      v.DrawingList.emplace_back(name);
    }
  }
  ~PerDrawingRun() { mirvadex::test_support::RemoveScratchDirectory(root); }
  void Write() {
    std::ofstream(root / "$$$.DTA");  // the listing the writer deletes
    mirvadex::batch::Generation run(console, dos, v);
    run.WriteScriptFile();
    run.WriteBatchFile();
  }

  const fs::path root = mirvadex::test_support::MakeScratchDirectory("mirvadex-bm");
  mirvadex::platform::DriveMap drives = DriveC(root);
  mirvadex::platform::Dos dos{drives};
  mirvadex::platform::MemoryPc machine;
  mirvadex::console::Console console{machine.pc()};
  Variables v;
};

void BM_WritePerDrawingSet(benchmark::State& state) {
  PerDrawingRun run(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) run.Write();
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["batch_bytes"] = static_cast<double>(fs::file_size(run.root / "DUDU.BAT"));
}
BENCHMARK(BM_WritePerDrawingSet)->Arg(300)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// --check over a set just written, every drawing still to do: the batch
// file's lines, its DOS rules among them, and each drawing's script.
void BM_CheckPerDrawingSet(benchmark::State& state) {
  PerDrawingRun run(static_cast<std::size_t>(state.range(0)));
  run.Write();
  for (auto _ : state) {
    mirvadex::platform::Dos dos(run.drives);
    benchmark::DoNotOptimize(mirvadex::batch::CheckBatchRun(dos, [](const std::string&) {}));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CheckPerDrawingSet)->Arg(300)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// What --watch reads once a marker has moved: the set's folder for its names
// and the drawings whose entries changed, here one drawing started, then
// put back, a change each. Goal: a small part of the 1 s from a marker's
// change to the line at 10,000 drawings.
void BM_ReadChangedDrawing(benchmark::State& state) {
  const auto drawings = static_cast<std::size_t>(state.range(0));
  PerDrawingRun run(drawings);
  run.Write();
  mirvadex::platform::Dos dos(run.drives);
  mirvadex::batch::SetReading reading(dos);
  const fs::path folder = run.root / "ACAD" / "LAYERS";
  const std::string number = mirvadex::batch::DrawingNumber(drawings / 2, drawings);
  bool started = false;
  for (auto _ : state) {
    state.PauseTiming();
    fs::rename(folder / (number + (started ? ".RUN" : ".TDO")),
               folder / (number + (started ? ".TDO" : ".RUN")));
    started = !started;
    state.ResumeTiming();
    const auto changes = reading.ReadChanged();
    if (changes.whole || changes.drawings.size() != 1) state.SkipWithError("not a reading of one drawing");
  }
}
BENCHMARK(BM_ReadChangedDrawing)->Arg(300)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
