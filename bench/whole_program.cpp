// Whole-program figures: the real binary in a pseudo-terminal. Each figure is
// printed with its goal; machine-dependent ones as a ratio to a baseline
// measured in the same run.
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "pty_driver.h"
#include "support/scratch.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using mirvadex::bench::Clock;
using mirvadex::bench::PtyDriver;

namespace {

const std::string kSyncEnd = "\x1b[?2026l";
const std::string kCursorShown = "\x1b[?25h";

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void Figure(const char* name, const std::string& value, const std::string& goal, bool met) {
  std::printf("%-44s %-22s goal %-26s %s\n", name, value.c_str(), goal.c_str(), met ? "met" : "NOT MET");
}

std::string Fmt(const char* format, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

// A scratch drive C with ACAD\PROJECTS holding `drawings` empty drawings.
fs::path MakeDrive(int drawings) {
  const fs::path root = mirvadex::test_support::MakeScratchDirectory("mirvadex-bench");
  fs::create_directories(root / "ACAD" / "PROJECTS");
  for (int i = 0; i < drawings; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "D%07d.DWG", i);
    std::ofstream(root / "ACAD" / "PROJECTS" / name);
  }
  return root;
}

// The screen as libvterm sees it after each flush, to count changed cells:
// the floor that no renderer can go under.
class ScreenCounter {
 public:
  ScreenCounter() : vt_(vterm_new(25, 80)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
    previous_ = Snapshot();
  }
  ~ScreenCounter() { vterm_free(vt_); }

  // Feeds bytes; returns the cells that differ from the last call.
  int Feed(const std::string& bytes) {
    vterm_input_write(vt_, bytes.data(), bytes.size());
    auto now = Snapshot();
    int changed = 0;
    for (std::size_t i = 0; i < now.size(); ++i) changed += now[i] != previous_[i];
    previous_ = std::move(now);
    return changed;
  }

 private:
  std::vector<std::string> Snapshot() const {
    std::vector<std::string> cells;
    for (int row = 0; row < 25; ++row) {
      for (int col = 0; col < 80; ++col) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
        std::string key(reinterpret_cast<const char*>(cell.chars), sizeof cell.chars);
        key += std::to_string(cell.fg.type) + ":" + std::to_string(cell.fg.indexed.idx) + ":" +
               std::to_string(cell.bg.indexed.idx) + ":" + std::to_string(cell.attrs.blink);
        cells.push_back(std::move(key));
      }
    }
    return cells;
  }

  VTerm* vt_;
  VTermScreen* screen_;
  std::vector<std::string> previous_;
};

struct Flushes {
  std::vector<std::size_t> bytes;
  std::vector<int> cells;
  std::vector<Clock::time_point> at;
};

// Splits output[from, to) at the end of each synchronized update.
Flushes SplitFlushes(const PtyDriver& driver, ScreenCounter& counter, std::size_t from, std::size_t to) {
  Flushes flushes;
  const std::string& out = driver.output();
  std::size_t start = from;
  while (start < to) {
    std::size_t end = out.find(kSyncEnd, start);
    end = end == std::string::npos || end >= to ? to : end + kSyncEnd.size();
    flushes.bytes.push_back(end - start);
    flushes.cells.push_back(counter.Feed(out.substr(start, end - start)));
    Clock::time_point at = driver.started();
    for (const auto& chunk : driver.chunks()) {
      if (chunk.offset + chunk.size >= end) {
        at = chunk.at;
        break;
      }
    }
    flushes.at.push_back(at);
    start = end;
  }
  return flushes;
}

std::string Binary() {
  const char* binary = std::getenv("MIRVADEX_BINARY");
  return binary ? binary : "build/bench/src/mirvadex";
}

bool WaitFor(PtyDriver& driver, const std::string& text, std::size_t from = 0,
             std::chrono::milliseconds timeout = 20s) {
  const bool found =
      driver.WaitUntil([&] { return driver.output().find(text, from) != std::string::npos; }, timeout);
  if (!found) std::fprintf(stderr, "timed out waiting for \"%s\"\n", text.c_str());
  return found;
}

// Waits until nothing more arrives for `quiet`.
void Settle(PtyDriver& driver, std::chrono::milliseconds quiet = 150ms) {
  std::size_t size = driver.output().size();
  for (;;) {
    driver.WaitUntil([] { return false; }, quiet);
    if (driver.output().size() == size) return;
    size = driver.output().size();
  }
}

void IdleFigure(const fs::path& drive) {
  PtyDriver driver(Binary(), {{"MIRVADEX_DRIVE_C", drive}, {"MIRVADEX_NO_PACING", "1"}});
  WaitFor(driver, "<E>xit");
  Settle(driver);
  const auto before = driver.CpuTime();
  std::this_thread::sleep_for(5s);
  const auto after = driver.CpuTime();
  const double ms = static_cast<double>((after - before).count()) / 1000.0;
  Figure("1. idle CPU over 5 s at a prompt", Fmt("%.2f ms", ms), "<= 5 ms", ms <= 5.0);
  driver.Send("e\r");
  driver.Wait(10s);
}

void ExplosionAndBytesFigures(const fs::path& drive) {
  PtyDriver driver(Binary(), {{"MIRVADEX_DRIVE_C", drive}});
  WaitFor(driver, "<E>xit");
  Settle(driver);
  ScreenCounter counter;
  const std::size_t menu_end = driver.output().size();
  Flushes opening = SplitFlushes(driver, counter, 0, menu_end);
  // The opening flushes are the window's 13 frames, then the menu prompt.
  const std::size_t frames = std::min<std::size_t>(13, opening.bytes.size());
  if (frames >= 2) {
    const double span = Seconds(opening.at[frames < opening.at.size() ? frames : frames - 1] - opening.at[0]);
    Figure("2. explosion, first frame to prompt", Fmt("%.3f s", span), "0.88 s +/- 10 %",
           span >= 0.88 * 0.9 && span <= 0.88 * 1.1);
  }
  Figure("2. explosion frames, each its own write", std::to_string(opening.bytes.size() - 1) + " flushes",
         "13 frames + prompt", opening.bytes.size() >= 14);
  for (std::size_t i = 0; i < frames; ++i) {
    std::printf("   frame %2zu: %6zu bytes for %4d changed cells\n", i + 1, opening.bytes[i],
                opening.cells[i]);
  }

  std::size_t from = driver.output().size();
  driver.Send("f");
  Settle(driver);
  Flushes echo = SplitFlushes(driver, counter, from, driver.output().size());
  std::size_t echo_bytes = 0;
  for (auto b : echo.bytes) echo_bytes += b;
  const std::string echo_raw = driver.output().substr(from);
  Figure("3b. one typed character echoed", std::to_string(echo_bytes) + " bytes, 1 cell", "<= 16 bytes",
         echo_bytes <= 16);
  driver.Send("\x15");  // Ctrl-U erases the answer again
  Settle(driver);
  counter.Feed(driver.output().substr(from + echo_raw.size()));

  from = driver.output().size();
  driver.Send("h\r");
  Settle(driver, 300ms);
  Flushes help = SplitFlushes(driver, counter, from, driver.output().size());
  std::size_t help_bytes = 0;
  int help_cells = 0;
  for (std::size_t i = 0; i < help.bytes.size(); ++i) {
    help_bytes += help.bytes[i];
    help_cells += help.cells[i];
  }
  Figure("3c. help page", std::to_string(help_bytes) + " bytes, " + std::to_string(help_cells) + " cells",
         "report", true);
  driver.Send("q");
  driver.Send("e\r");
  driver.Wait(20s);
}

void WholeRunFigures(const fs::path& drive) {
  PtyDriver driver(Binary(), {{"MIRVADEX_DRIVE_C", drive}, {"MIRVADEX_NO_PACING", "1"}});
  driver.WaitUntil([&] { return !driver.chunks().empty(); }, 10s);
  const double start_ms = Seconds(driver.chunks().front().at - driver.started()) * 1000.0;
  Figure("5. start: exec to first frame", Fmt("%.2f ms", start_ms), "<= 10 ms", start_ms <= 10.0);
  driver.Send("f\r\r\r\re\r\r");
  WaitFor(driver, "Processing Complete");
  Settle(driver);
  driver.Send(" ");
  const int status = driver.Wait(20s);
  ScreenCounter counter;
  Flushes all = SplitFlushes(driver, counter, 0, driver.output().size());
  int cells = 0;
  for (int c : all.cells) cells += c;
  Figure("3d. whole default run",
         std::to_string(driver.output().size()) + " bytes, " + std::to_string(cells) + " cells", "report",
         status == 0);
  const double rss = static_cast<double>(driver.usage().ru_maxrss) / 1024.0;
  Figure("5. peak resident memory, default run", Fmt("%.1f MiB", rss), "<= 8 MiB", rss <= 8.0);
}

double CpuSeconds(const rusage& usage) {
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// CPU time of the children waited for so far: on a machine that others share
// it tells the work done, where the time taken also tells their load.
double ChildrenCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return CpuSeconds(usage);
}

// The same job with standard tools: list the drawings, sort them, write an
// END script. `facts` also takes each file's size and time, as the listing
// does; without it find never has to look at the files themselves.
double BaselineSeconds(const fs::path& drive, bool facts) {
  const fs::path dir = drive / "ACAD" / "PROJECTS";
  const std::string format = facts ? "%f %s %TD %TH:%TM\\n" : "%f\\n";
  const std::string command =
      "find '" + dir.string() + "' -maxdepth 1 -iname '*.dwg' -printf '" + format +
      "' | LC_ALL=C sort | awk '"
      "{ sub(/\\.[Dd][Ww][Gg]( .*)?$/, \"\"); printf \"2\\r\\nc:\\\\acad\\\\projects\\\\%s\\r\\nsetvar "
      "regenmode "
      "0\\r\\n"
      "layer\\r\\nF\\r\\n*\\r\\n\\r\\nEND\\r\\n\", $0 } END { printf \"0\\r\\n\" }' > '" +
      (drive / "baseline.scr").string() + "'";
  const auto start = Clock::now();
  if (std::system(command.c_str()) != 0) return -1;
  return Seconds(Clock::now() - start);
}

std::string StatFloorBinary() {
  const char* binary = std::getenv("MIRVADEX_STAT_FLOOR");
  return binary ? binary : "build/bench/bench/stat_floor";
}

// The floor: getdents64 and statx of every entry, and a file of the script's
// size written (bench/stat_floor.cpp).
double FloorSeconds(const fs::path& drive, std::uintmax_t script_bytes) {
  const std::string binary = StatFloorBinary();
  const std::string dir = (drive / "ACAD" / "PROJECTS").string();
  const std::string out = (drive / "floor.out").string();
  const std::string bytes = std::to_string(script_bytes);
  char* argv[] = {const_cast<char*>(binary.c_str()), const_cast<char*>(dir.c_str()),
                  const_cast<char*>(out.c_str()), const_cast<char*>(bytes.c_str()), nullptr};
  const auto start = Clock::now();
  pid_t pid = -1;
  if (posix_spawn(&pid, binary.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  const double seconds = Seconds(Clock::now() - start);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

// One whole run of mirvadex: the seconds from the last Enter to the closing
// screen, and the peak resident memory in MiB.
struct Run {
  double seconds = -1;
  double cpu_seconds = -1;
  double rss_mib = 0;
};

Run MirvadexRun(const fs::path& drive) {
  PtyDriver driver(Binary(), {{"MIRVADEX_DRIVE_C", drive}, {"MIRVADEX_NO_PACING", "1"}});
  // Keys typed before the terminal is in raw mode would meet the line
  // discipline's translations: wait for the first screen.
  WaitFor(driver, "<E>xit");
  driver.Send("f\r\r\r\re\r");
  WaitFor(driver, "Output Script File name");
  Settle(driver);
  // Until the last Enter the program is one thread, whose CPU time this is.
  const auto cpu_before = driver.CpuTime();
  const auto start = Clock::now();
  const std::size_t from = driver.output().size();
  driver.Send("\r");
  Run run;
  if (WaitFor(driver, "Processing Complete", from, 600s)) run.seconds = Seconds(Clock::now() - start);
  driver.Send(" ");
  driver.Wait(20s);
  run.cpu_seconds = CpuSeconds(driver.usage()) - static_cast<double>(cpu_before.count()) / 1e6;
  run.rss_mib = static_cast<double>(driver.usage().ru_maxrss) / 1024.0;
  return run;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? -1 : values[values.size() / 2];
}

// Runs itself and every child it starts on CPU 0 only, or on the CPUs it
// started with.
class CpuPin {
 public:
  CpuPin() { sched_getaffinity(0, sizeof all_, &all_); }
  void One() const {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(0, &one);
    sched_setaffinity(0, sizeof one, &one);
  }
  void All() const { sched_setaffinity(0, sizeof all_, &all_); }
  int Count() const { return CPU_COUNT(&all_); }

 private:
  cpu_set_t all_{};
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Medians of the three ways, measured in turn, `reps` times each.
struct Medians {
  double mirvadex = -1;
  double names_only = -1;
  double floor = -1;
  double with_facts = -1;
  double mirvadex_cpu = -1;
  double names_only_cpu = -1;
  double floor_cpu = -1;
  double rss_mib = 0;
  bool identical = false;
};

Medians Measure(const fs::path& drive, int reps) {
  std::vector<double> mirvadex;
  std::vector<double> names_only;
  std::vector<double> floor;
  std::vector<double> with_facts;
  std::vector<double> mirvadex_cpu;
  std::vector<double> names_only_cpu;
  std::vector<double> floor_cpu;
  Medians medians;
  for (int i = 0; i < reps; ++i) {
    const Run run = MirvadexRun(drive);
    mirvadex.push_back(run.seconds);
    mirvadex_cpu.push_back(run.cpu_seconds);
    medians.rss_mib = std::max(medians.rss_mib, run.rss_mib);
    const fs::path script = drive / "ACAD" / "LAYERS.SCR";
    double cpu = ChildrenCpuSeconds();
    names_only.push_back(BaselineSeconds(drive, false));
    names_only_cpu.push_back(ChildrenCpuSeconds() - cpu);
    cpu = ChildrenCpuSeconds();
    floor.push_back(FloorSeconds(drive, fs::file_size(script)));
    floor_cpu.push_back(ChildrenCpuSeconds() - cpu);
    if (i == 0) medians.identical = ReadFile(script) == ReadFile(drive / "baseline.scr");
    with_facts.push_back(BaselineSeconds(drive, true));
  }
  medians.mirvadex = Median(mirvadex);
  medians.names_only = Median(names_only);
  medians.floor = Median(floor);
  medians.with_facts = Median(with_facts);
  medians.mirvadex_cpu = Median(mirvadex_cpu);
  medians.names_only_cpu = Median(names_only_cpu);
  medians.floor_cpu = Median(floor_cpu);
  return medians;
}

// Empty drawings D0000000.DWG ... in ACAD\PROJECTS of a scratch drive C.
fs::path MakeLargeDrive(int drawings) {
  const fs::path root = mirvadex::test_support::MakeScratchDirectory("mirvadex-bench");
  const fs::path dir = root / "ACAD" / "PROJECTS";
  fs::create_directories(dir);
  const int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int i = 0; i < drawings; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "D%07d.DWG", i);
    const int fd = openat(dir_fd, name, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) close(fd);
  }
  close(dir_fd);
  return root;
}

std::vector<int> Scales() {
  std::vector<int> scales;
  const char* text = std::getenv("MIRVADEX_BENCH_SCALES");
  std::string list = text ? text : "1000,10000,100000,1000000";
  for (std::size_t at = 0; at < list.size();) {
    const std::size_t comma = std::min(list.find(',', at), list.size());
    scales.push_back(std::stoi(list.substr(at, comma - at)));
    at = comma + 1;
  }
  return scales;
}

int Reps(int drawings) {
  if (const char* text = std::getenv("MIRVADEX_BENCH_REPS")) return std::max(1, std::atoi(text));
  return drawings >= 1000000 ? 5 : 11;
}

void ScaleFigure(int drawings, const Medians& all, const Medians& one) {
  const bool required = drawings >= 100000;
  char name[64];
  std::snprintf(name, sizeof name, "4. %d drawings, last Enter to closing", drawings);
  const double names_ratio = all.mirvadex / all.names_only;
  Figure(name, Fmt("%.4f s", all.mirvadex) + Fmt(" (x%.2f)", names_ratio),
         required ? "<= x0.80 find|sort|awk" : "report", !required || names_ratio <= 0.8);
  std::printf("   find|sort|awk %.4f s, stat floor %.4f s (x%.2f), script %s\n", all.names_only, all.floor,
              all.mirvadex / all.floor, all.identical ? "byte-identical" : "DIFFERENT");
  std::printf("   find with sizes and times %.4f s (x%.2f)\n", all.with_facts, all.mirvadex / all.with_facts);
  const double floor_ratio = one.mirvadex / one.floor;
  Figure("   pinned to one core, against the stat floor",
         Fmt("%.4f s", one.mirvadex) + Fmt(" (x%.2f)", floor_ratio), required ? "<= x1.30" : "report",
         !required || floor_ratio <= 1.3);
  std::printf("   pinned: find|sort|awk %.4f s (x%.2f), stat floor %.4f s\n", one.names_only,
              one.mirvadex / one.names_only, one.floor);
  std::printf("   pinned, CPU time: mirvadex %.4f s, stat floor %.4f s (x%.2f), find|sort|awk %.4f s\n",
              one.mirvadex_cpu, one.floor_cpu, one.mirvadex_cpu / one.floor_cpu, one.names_only_cpu);
  std::snprintf(name, sizeof name, "5. peak resident memory, %d drawings", drawings);
  Figure(name, Fmt("%.1f MiB", all.rss_mib), "<= 64 MiB", all.rss_mib <= 64.0);
}

void ScaleFigures() {
  const CpuPin pin;
  std::printf("   (%d CPUs, load average before: %s)\n", pin.Count(),
              ReadFile("/proc/loadavg").substr(0, 14).c_str());
  std::map<int, Medians> all;
  for (int drawings : Scales()) {
    const fs::path drive = MakeLargeDrive(drawings);
    const int reps = Reps(drawings);
    all[drawings] = Measure(drive, reps);
    pin.One();
    const Medians one = Measure(drive, reps);
    pin.All();
    ScaleFigure(drawings, all[drawings], one);
    mirvadex::test_support::RemoveScratchDirectory(drive);
  }
  for (const auto& [from, to] : {std::pair{10000, 100000}, std::pair{100000, 1000000}}) {
    if (!all.count(from) || !all.count(to)) continue;
    const double growth = all[to].mirvadex / all[from].mirvadex;
    const double goal = to == 1000000 ? 11 : 12;
    char name[64];
    std::snprintf(name, sizeof name, "4. growth %d -> %d", from, to);
    Figure(name, Fmt("x%.1f", growth), Fmt("<= x%.0f", goal), growth <= goal);
  }
}

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (std::getenv("MIRVADEX_BENCH_SCALE_ONLY")) {
    ScaleFigures();
    return 0;
  }
  const fs::path drive = MakeDrive(4);
  std::printf("mirvadex whole-program figures (%s)\n", Binary().c_str());
  IdleFigure(drive);
  ExplosionAndBytesFigures(drive);
  WholeRunFigures(drive);
  ScaleFigures();
  mirvadex::test_support::RemoveScratchDirectory(drive);
  return 0;
}
