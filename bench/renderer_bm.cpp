// The renderer's diff: a whole new screen, one changed cell, and no change.
#include <benchmark/benchmark.h>

#include "platform/terminal/renderer.h"

namespace {

using mirvadex::platform::Cell;
using mirvadex::platform::VideoMemory;
using mirvadex::platform::terminal::CursorState;
using mirvadex::platform::terminal::Renderer;

void Fill(VideoMemory& video, std::uint8_t seed) {
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      video.Put(row, col,
                Cell{static_cast<std::uint8_t>(seed + row * 7 + col), static_cast<std::uint8_t>(seed + row)});
    }
  }
}

void BM_RenderWholeScreen(benchmark::State& state) {
  VideoMemory video;
  Renderer renderer(false);
  std::uint8_t seed = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    Fill(video, ++seed);
    bytes = renderer.Render(video, CursorState{}).size();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_RenderWholeScreen);

void BM_RenderOneCell(benchmark::State& state) {
  VideoMemory video;
  Renderer renderer(false);
  renderer.Render(video, CursorState{});
  std::uint8_t ch = 'a';
  std::size_t bytes = 0;
  for (auto _ : state) {
    video.Put(3, 37, Cell{++ch, 0x03});
    bytes = renderer.Render(video, CursorState{3, 38, mirvadex::platform::CursorShape::kUnderline}).size();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_RenderOneCell);

void BM_RenderNoChange(benchmark::State& state) {
  VideoMemory video;
  Renderer renderer(false);
  renderer.Render(video, CursorState{});
  for (auto _ : state) benchmark::DoNotOptimize(renderer.Render(video, CursorState{}));
}
BENCHMARK(BM_RenderNoChange);

}  // namespace
