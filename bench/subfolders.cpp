// The drawing list with /S against the same number of drawings in one
// folder: the real binary in a pseudo-terminal, last Enter to the closing
// screen, both drives measured in turn in the same run.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "pty_driver.h"
#include "support/scratch.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using mirvadex::bench::Clock;
using mirvadex::bench::PtyDriver;

namespace {

std::string Binary() {
  const char* binary = std::getenv("MIRVADEX_BINARY");
  return binary ? binary : "build/bench/src/mirvadex";
}

// Empty drawings D0000000.DWG ... in ACAD\PROJECTS, `folders` folders below
// it (J0000 ...) sharing them out, or all in PROJECTS itself when 0.
fs::path MakeDrive(int drawings, int folders) {
  const fs::path root = mirvadex::test_support::MakeScratchDirectory("mirvadex-bench");
  const fs::path projects = root / "ACAD" / "PROJECTS";
  fs::create_directories(projects);
  const int per_folder = folders == 0 ? drawings : drawings / folders;
  for (int f = 0; f < std::max(folders, 1); ++f) {
    fs::path dir = projects;
    if (folders > 0) {
      char folder[16];
      std::snprintf(folder, sizeof folder, "J%04d", f);
      dir /= folder;
      fs::create_directories(dir);
    }
    const int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = f * per_folder; i < (f + 1) * per_folder; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "D%07d.DWG", i);
      const int fd = openat(dir_fd, name, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      if (fd >= 0) close(fd);
    }
    close(dir_fd);
  }
  return root;
}

bool WaitFor(PtyDriver& driver, const std::string& text, std::size_t from,
             std::chrono::milliseconds timeout) {
  return driver.WaitUntil([&] { return driver.output().find(text, from) != std::string::npos; }, timeout);
}

struct Run {
  double seconds = -1;
  double rss_mib = 0;
};

// Defaults everywhere but the pattern.
Run MirvadexRun(const fs::path& drive, const std::string& pattern) {
  PtyDriver driver(Binary(), {{"MIRVADEX_DRIVE_C", drive}, {"MIRVADEX_NO_PACING", "1"}});
  WaitFor(driver, "<E>xit", 0, 20s);
  driver.Send("f\r\r\r" + pattern + "\re\r");
  WaitFor(driver, "Output Script File name", 0, 20s);
  driver.WaitUntil([] { return false; }, 150ms);
  const auto start = Clock::now();
  const std::size_t from = driver.output().size();
  driver.Send("\r");
  Run run;
  if (WaitFor(driver, "Processing Complete", from, 600s)) {
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  }
  driver.Send(" ");
  driver.Wait(20s);
  run.rss_mib = static_cast<double>(driver.usage().ru_maxrss) / 1024.0;
  return run;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? -1 : values[values.size() / 2];
}

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  constexpr int kDrawings = 100000;
  constexpr int kFolders = 1000;
  const int reps =
      std::getenv("MIRVADEX_BENCH_REPS") ? std::max(1, std::atoi(std::getenv("MIRVADEX_BENCH_REPS"))) : 7;
  const fs::path flat = MakeDrive(kDrawings, 0);
  const fs::path tree = MakeDrive(kDrawings, kFolders);
  std::vector<double> flat_s;
  std::vector<double> tree_s;
  double tree_rss = 0;
  for (int i = 0; i < reps; ++i) {  // in turn, so that both see the same machine
    flat_s.push_back(MirvadexRun(flat, "").seconds);
    const Run run = MirvadexRun(tree, "*.dwg /s");
    tree_s.push_back(run.seconds);
    tree_rss = std::max(tree_rss, run.rss_mib);
  }
  const double ratio = Median(tree_s) / Median(flat_s);
  std::printf("%-44s %.4f s against %.4f s (x%.2f)  goal <= x1.50  %s\n",
              "6. 100000 drawings in 1000 folders, /S", Median(tree_s), Median(flat_s), ratio,
              ratio <= 1.5 ? "met" : "NOT MET");
  std::printf("%-44s %.1f MiB  goal <= 64 MiB  %s\n", "   peak resident memory, /S", tree_rss,
              tree_rss <= 64.0 ? "met" : "NOT MET");
  mirvadex::test_support::RemoveScratchDirectory(flat);
  mirvadex::test_support::RemoveScratchDirectory(tree);
  return 0;
}
