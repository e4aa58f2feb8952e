// Whole-program figures: the real binary in a pseudo-terminal. Each figure is
// printed with its goal; machine-dependent ones as a ratio to a baseline
// measured in the same run.
#include <sys/resource.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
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

// The same job with standard tools: list the drawings, sort them, write an
// END script. `facts` also takes each file's size and time, as the listing
// does; without it find never has to look at the files themselves.
double BaselineSeconds(const fs::path& drive, bool facts) {
  const fs::path dir = drive / "ACAD" / "PROJECTS";
  const std::string format = facts ? "%f %s %TD %TH:%TM\\n" : "%f\\n";
  const std::string command =
      "find '" + dir.string() + "' -maxdepth 1 -iname '*.dwg' -printf '" + format +
      "' | sort | awk '"
      "{ sub(/\\.[Dd][Ww][Gg]( .*)?$/, \"\"); printf \"2\\r\\nc:\\\\acad\\\\projects\\\\%s\\r\\nsetvar "
      "regenmode "
      "0\\r\\n"
      "layer\\r\\nF\\r\\n*\\r\\n\\r\\nEND\\r\\n\", $0 } END { printf \"0\\r\\n\" }' > '" +
      (drive / "baseline.scr").string() + "'";
  const auto start = Clock::now();
  if (std::system(command.c_str()) != 0) return -1;
  return Seconds(Clock::now() - start);
}

void ScaleFigures() {
  double previous = 0;
  for (int drawings : {1000, 10000, 100000}) {
    const fs::path drive = MakeDrive(drawings);
    PtyDriver driver(Binary(), {{"MIRVADEX_DRIVE_C", drive}, {"MIRVADEX_NO_PACING", "1"}});
    // Keys typed before the terminal is in raw mode would meet the line
    // discipline's translations: wait for the first screen.
    WaitFor(driver, "<E>xit");
    driver.Send("f\r\r\r\re\r");
    WaitFor(driver, "Output Script File name");
    Settle(driver);
    const auto start = Clock::now();
    const std::size_t from = driver.output().size();
    driver.Send("\r");
    WaitFor(driver, "Processing Complete", from, 300s);
    const double seconds = Seconds(Clock::now() - start);
    driver.Send(" ");
    driver.Wait(20s);
    const double names_only = seconds / BaselineSeconds(drive, false);
    const double with_facts = seconds / BaselineSeconds(drive, true);
    char name[64];
    std::snprintf(name, sizeof name, "4. %d drawings, last Enter to closing", drawings);
    Figure(name, Fmt("%.3f s", seconds) + Fmt(" (x%.2f)", names_only), "<= find|sort|awk", names_only <= 1.0);
    std::snprintf(name, sizeof name, "   the same against find with sizes, times");
    Figure(name, Fmt("x%.2f", with_facts), "<= x1.00", with_facts <= 1.0);
    if (drawings == 100000) {
      Figure("4. growth 10,000 -> 100,000", Fmt("x%.1f", seconds / previous), "<= x12",
             seconds / previous <= 12);
      const double rss = static_cast<double>(driver.usage().ru_maxrss) / 1024.0;
      Figure("5. peak resident memory, 100,000 drawings", Fmt("%.1f MiB", rss), "<= 64 MiB", rss <= 64.0);
    }
    previous = seconds;
    mirvadex::test_support::RemoveScratchDirectory(drive);
  }
}

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const fs::path drive = MakeDrive(4);
  std::printf("mirvadex whole-program figures (%s)\n", Binary().c_str());
  IdleFigure(drive);
  ExplosionAndBytesFigures(drive);
  WholeRunFigures(drive);
  ScaleFigures();
  mirvadex::test_support::RemoveScratchDirectory(drive);
  return 0;
}
