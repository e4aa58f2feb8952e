// The script writer for many drawings, on a scratch drive.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "batch/batch.h"

namespace {

namespace fs = std::filesystem;
using mirvadex::batch::Variables;

void BM_WriteScriptFile(benchmark::State& state) {
  char pattern[] = "/tmp/mirvadex-bm.XXXXXX";
  const fs::path root = mkdtemp(pattern);
  fs::create_directories(root / "ACAD");
  mirvadex::platform::DriveMap drives;
  drives.Map('C', root);
  mirvadex::platform::Dos dos(drives);
  Variables v;
  v.DrawingDir = "c:\\acad\\projects\\";
  v.LayerMode = "F";
  v.LayerList = "WALLS,DOORS";
  v.EndOption = state.range(1) != 0 ? "CLEAN" : "END";
  v.ScriptPath = "C:\\ACAD\\LAYERS.SCR";
  const auto drawings = static_cast<std::size_t>(state.range(0));
  v.ListingTable.assign(drawings + 4, "HEADER");
  char name[16];
  for (std::size_t i = 0; i < drawings; ++i) {
    std::snprintf(name, sizeof name, "D%07zu", i);
    v.ListingTable[i + 3] = name;
  }
  v.ListingCount = static_cast<long>(drawings) + 4;
  for (auto _ : state) {
    std::ofstream(root / "$$$.DTA");  // the listing the writer deletes
    mirvadex::batch::WriteScriptFile(dos, v);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["bytes"] = static_cast<double>(fs::file_size(root / "ACAD" / "LAYERS.SCR"));
  fs::remove_all(root);
}
BENCHMARK(BM_WriteScriptFile)
    ->Args({1000, 0})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
