// mirvadex --watch in a pseudo-terminal while a night runs: the time from a
// marker's change on the drive to the progress line showing it, and the
// watch's CPU time over a long wait with a drawing running. The benchmark
// plays DOS itself: the watch's command only sleeps, and the markers are
// renamed here as C:\DUDU renames them, at moments spread over the watch's
// half-second look. The wait is MIRVADEX_BENCH_WAIT seconds (60 unless
// set), and its CPU time is given for 10 minutes in proportion.
// Goals: the line within 1 s of a change; well under 1 s of CPU for 10
// minutes of waiting.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "batch/batch.h"
#include "batch/file_formats.h"
#include "batch/generation.h"
#include "console/console.h"
#include "pty_driver.h"
#include "support/memory_pc.h"
#include "support/scratch.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using mirvadex::bench::Clock;
using mirvadex::bench::PtyDriver;

namespace {

constexpr int kChanges = 12;

std::string Binary() {
  const char* binary = std::getenv("MIRVADEX_BINARY");
  return binary ? binary : "build/bench/src/mirvadex";
}

std::string DrawingName(std::size_t i) {
  char name[16];
  std::snprintf(name, sizeof name, "D%07zu", i);
  return name;
}

// `count` drawings in ACAD\PROJECTS and their per-drawing set, as
// mirvadex --per-drawing writes it.
fs::path MakeNight(std::size_t count) {
  const fs::path root = mirvadex::test_support::MakeScratchDirectory("mirvadex-bench");
  fs::create_directories(root / "ACAD" / "PROJECTS");
  mirvadex::batch::Variables v;
  v.DrawingDir = "c:\\acad\\projects\\";
  v.LayerList = "WALLS";
  v.ScriptPath = "C:\\ACAD\\LAYERS.SCR";
  v.Form = mirvadex::batch::RunForm::kPerDrawing;
  for (std::size_t i = 0; i < count; ++i) {
    v.DrawingList.push_back(DrawingName(i));
    std::ofstream(root / "ACAD" / "PROJECTS" / (DrawingName(i) + ".DWG")) << "AC1009\r\n";
  }
  mirvadex::platform::DriveMap drives;
  drives.Map('C', root);
  mirvadex::platform::Dos dos(drives);
  mirvadex::platform::MemoryPc machine;
  mirvadex::console::Console console(machine.pc());
  std::ofstream(root / "$$$.DTA");  // the listing the script writer deletes
  mirvadex::batch::Generation run(console, dos, v);
  run.WriteScriptFile();
  run.WriteBatchFile();
  return root;
}

fs::path Marker(const fs::path& root, std::size_t i, std::size_t count, const char* extension) {
  return root / "ACAD" / "LAYERS" / (mirvadex::batch::DrawingNumber(i, count) + extension);
}

// When the output that holds `text` (after `from`) arrived.
std::optional<Clock::time_point> Arrival(const PtyDriver& watch, const std::string& text, std::size_t from) {
  const std::size_t at = watch.output().find(text, from);
  if (at == std::string::npos) return std::nullopt;
  for (const auto& chunk : watch.chunks()) {
    if (chunk.offset + chunk.size > at + text.size() - 1) return chunk.at;
  }
  return std::nullopt;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void Measure(std::size_t count, std::chrono::seconds wait) {
  const fs::path root = MakeNight(count);
  PtyDriver watch(Binary(), {{"MIRVADEX_DRIVE_C", root.string()}}, 25, 80,
                  {"--watch", "--limit", "1h", "--", "sleep", "100000"});
  if (!watch.WaitUntil([&] { return watch.output().find(" to do; ") != std::string::npos; }, 60s)) {
    std::printf("%zu drawings: the watch showed no line\n", count);
    return;
  }
  std::ofstream(root / "ACAD" / "LAYERS" / "RUNNING.NOW") << "running\r\n";
  std::mt19937 random(27);
  std::vector<double> latencies;
  for (std::size_t i = 0; i <= kChanges; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 500));
    const std::size_t from = watch.output().size();
    const auto renamed = Clock::now();
    fs::rename(Marker(root, i, count, ".TDO"), Marker(root, i, count, ".RUN"));
    const std::string shown = "; " + DrawingName(i) + " ";
    if (!watch.WaitUntil([&] { return Arrival(watch, shown, from).has_value(); }, 60s)) {
      std::printf("%zu drawings: drawing %zu never showed; the last output: %s\n", count, i + 1,
                  watch.output()
                      .substr(watch.output().size() - std::min<std::size_t>(watch.output().size(), 300))
                      .c_str());
      return;
    }
    latencies.push_back(Ms(*Arrival(watch, shown, from) - renamed));
    if (i == kChanges) break;  // the last stays running through the wait
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 500));
    std::ofstream(root / "ACAD" / "PROJECTS" / (DrawingName(i) + ".DWG"), std::ios::app) << " saved\r\n";
    fs::rename(Marker(root, i, count, ".RUN"), Marker(root, i, count, ".DON"));
  }
  std::ranges::sort(latencies);
  const auto cpu_before = watch.CpuTime();
  watch.WaitUntil([] { return false; }, wait);
  const auto cpu = watch.CpuTime() - cpu_before;
  watch.Send("\x03");
  const int status = watch.Wait(30s);
  std::printf(
      "%6zu drawings: marker to line %.0f ms median, %.0f ms at most (goal 1000), %zu changes; CPU %.1f ms "
      "in "
      "%llds of waiting, %.1f ms for 10 minutes (goal well under 1000); Ctrl-C: status %d\n",
      count, latencies[latencies.size() / 2], latencies.back(), latencies.size(),
      std::chrono::duration<double, std::milli>(cpu).count(), static_cast<long long>(wait.count()),
      std::chrono::duration<double, std::milli>(cpu).count() * 600.0 / static_cast<double>(wait.count()),
      status);
  mirvadex::test_support::RemoveScratchDirectory(root);
}

}  // namespace

int main() {
  const char* wait_text = std::getenv("MIRVADEX_BENCH_WAIT");
  const std::chrono::seconds wait{wait_text != nullptr ? std::atoi(wait_text) : 60};
  for (const std::size_t count : {std::size_t{300}, std::size_t{3000}, std::size_t{10000}})
    Measure(count, wait);
  return 0;
}
