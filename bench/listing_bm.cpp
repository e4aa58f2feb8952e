// The listing reader over a listing of many drawings held in memory, read
// byte by byte and, as a file on a drive is, in blocks.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "batch/listing_reader.h"
#include "support/block_file.h"
#include "support/memory_file.h"

namespace {

std::string Listing(int drawings) {
  std::string text = "\r\n Volume in drive C has no label\r\n Directory of  C:\\ACAD\\PROJECTS\r\n\r\n";
  char line[64];
  for (int i = 0; i < drawings; ++i) {
    std::snprintf(line, sizeof line, "D%07d DWG      20480  12-23-26  10:06a\r\n", i);
    text += line;
  }
  std::snprintf(line, sizeof line, "%9d File(s)  123456789 bytes free\r\n", drawings);
  return text + line;
}

void BM_ReadDrawingList(benchmark::State& state) {
  const std::string text = Listing(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    mirvadex::platform::MemoryInputFile file(text);
    const auto names = mirvadex::batch::ReadDrawingList(file);
    benchmark::DoNotOptimize(names.data());
  }
  state.SetBytesProcessed(static_cast<long>(state.iterations() * text.size()));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadDrawingList)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ReadDrawingListInBlocks(benchmark::State& state) {
  const std::string text = Listing(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    mirvadex::platform::BlockInputFile file(text);
    const auto names = mirvadex::batch::ReadDrawingList(file);
    benchmark::DoNotOptimize(names.data());
  }
  state.SetBytesProcessed(static_cast<long>(state.iterations() * text.size()));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadDrawingListInBlocks)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
