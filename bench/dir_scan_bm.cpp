// The built-in dir's directory read over a scratch directory of empty
// drawings: names, stats, sort.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/dos/posix/dir_scan.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;

class ScratchDirectory {
 public:
  explicit ScratchDirectory(int files) {
    path_ = mirvadex::test_support::MakeScratchDirectory("mirvadex-dir-bm");
    fd_ = open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; i < files; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "D%07d.DWG", i);
      const int file = openat(fd_, name, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      if (file >= 0) close(file);
    }
  }
  ~ScratchDirectory() {
    close(fd_);
    mirvadex::test_support::RemoveScratchDirectory(path_);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  int fd() const { return fd_; }

 private:
  fs::path path_;
  int fd_ = -1;
};

void BM_ScanDirectory(benchmark::State& state) {
  const ScratchDirectory dir(static_cast<int>(state.range(0)));
  const auto pattern = mirvadex::platform::dos::DosPattern::Parse("*.DWG");
  for (auto _ : state) {
    lseek(dir.fd(), 0, SEEK_SET);
    const auto read = mirvadex::platform::dos::ScanDirectory(
        dir.fd(), *pattern, [](std::string_view) { return std::nullopt; }, [](std::string_view) {});
    benchmark::DoNotOptimize(read.scan.entries.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ScanDirectory)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
