// A co-user of a shared drive C flips a link, as fast as a thread can,
// between a harmless file and a drawing while a run writes through it. Each
// file of the run is resolved once and written where it was checked: no
// trial may change a drawing, and each either writes the harmless file or
// refuses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "batch/batch.h"
#include "batch/preflight.h"
#include "support/error_of.h"
#include "support/finished_dialogue.h"
#include "support/memory_pc.h"
#include "support/scratch.h"

namespace mirvadex::batch {
namespace {

namespace fs = std::filesystem;
using test_support::ErrorOf;

std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void Put(const fs::path& file, std::string_view bytes) { std::ofstream(file, std::ios::binary) << bytes; }

// `link` leads to each of `targets` in turn, for as long as the flipper
// lives. A fresh link is renamed over it, so that the name is always there.
class Flipper {
 public:
  // Returns once the link stands, so that no trial finds the name missing
  // and makes a file of its own there, which the next flip would replace.
  Flipper(fs::path link, std::vector<fs::path> targets)
      : link_(std::move(link)), targets_(std::move(targets)), thread_([this] { Run(); }) {
    while (flips_ == 0) std::this_thread::yield();
  }
  ~Flipper() {
    stop_ = true;
    thread_.join();
  }
  Flipper(const Flipper&) = delete;
  Flipper& operator=(const Flipper&) = delete;
  long flips() const { return flips_; }

 private:
  void Run() {
    const fs::path fresh = link_.parent_path() / ".flip";
    while (!stop_) {
      for (const auto& target : targets_) {
        ::symlink(target.c_str(), fresh.c_str());
        ::rename(fresh.c_str(), link_.c_str());
        ++flips_;
      }
    }
  }

  fs::path link_;
  std::vector<fs::path> targets_;
  std::atomic<bool> stop_{false};
  std::atomic<long> flips_{0};
  std::thread thread_;
};

class LinkRace : public testing::Test {
 protected:
  LinkRace() {
    fs::create_directories(root_ / "ACAD/PROJECTS");
    drives_.Map('C', root_);
    v = test_support::FinishedDialogue(EndForm::kNoBak);
    // PLAN2.DWG is a link to P2.DAT: only the listing tells that P2.DAT is
    // a drawing of the run.
    fs::create_symlink(root_ / "ACAD/P2.DAT", root_ / "ACAD/PROJECTS/PLAN2.DWG");
  }
  const test_support::ScratchDrive drive_{"mirvadex-race"};
  const fs::path& root_ = drive_.root();
  platform::DriveMap drives_;
  platform::MemoryPc machine_;
  console::Console console_{machine_.pc()};
  Variables v;
};

TEST_F(LinkRace, AFileOfTheRunFlippedOntoADrawingIsWrittenAsCheckedOrRefused) {
  constexpr int kTrials = 200;
  const fs::path harmless = root_ / "ACAD/HARMLESS.TXT";
  const fs::path plan1 = root_ / "ACAD/PROJECTS/PLAN1.DWG";
  const fs::path p2 = root_ / "ACAD/P2.DAT";
  for (const char* written : {"$$$.DTA", "ACAD/LAYERS.SCR", "DUDU.BAT"}) {
    SCOPED_TRACE(written);
    int refused = 0;
    int wrote = 0;
    {
      Put(harmless, "harmless");
      const Flipper flipper(root_ / written, {harmless, plan1, harmless, p2});
      for (int trial = 0; trial < kTrials; ++trial) {
        Put(plan1, "drawing 1");
        Put(p2, "drawing 2");
        platform::Dos dos(drives_);
        const int error = ErrorOf([&] {
          RunFiles files;
          CaptureDrawingList(console_, dos, v, files);
          WriteScriptFile(dos, v, files);
          WriteBatchFile(console_, dos, v, files);
        });
        ASSERT_EQ(Read(plan1), "drawing 1") << "trial " << trial;
        ASSERT_EQ(Read(p2), "drawing 2") << "trial " << trial;
        // 70 refuses a drawing; 75 a name that was no file when it was
        // opened (the run deletes the listing's link, and the flipper puts
        // one back between the run's looks at the name).
        ASSERT_TRUE(error == 0 || error == 70 || error == 75) << "trial " << trial << ": " << error;
        if (error != 0) {
          ++refused;
        } else if (Read(harmless) != "harmless") {
          ++wrote;
          Put(harmless, "harmless");
        }
      }
      EXPECT_GT(flipper.flips(), kTrials);
    }
    // Both answers came up: the race was run, not missed.
    EXPECT_GT(refused, 0);
    EXPECT_GT(wrote, 0);
    fs::remove(root_ / written);
  }
}

// --check opens a file without waiting: a fifo flipped into the script's
// place is refused, never waited on. A check that hangs is let go by a
// writer opening the fifo, after a deadline, so that the test fails in
// seconds.
TEST_F(LinkRace, TheCheckNeverWaitsOnAFifoFlippedIntoTheScriptsPlace) {
  constexpr int kTrials = 200;
  Put(root_ / "ACAD/PROJECTS/PLAN1.DWG", "AC1009");
  Put(root_ / "ACAD/P2.DAT", "AC1009");
  Put(root_ / "ACAD/ACAD.EXE", "MZ");  // a check of this run finds nothing else
  {
    platform::Dos dos(drives_);
    Put(root_ / "$$$.DTA", "listing\r\n");
    RunFiles files;
    WriteScriptFile(dos, v, files);
    WriteBatchFile(console_, dos, v, files);
  }
  {
    // Without the fifo in its way, the check of this run finds nothing.
    platform::Dos dos(drives_);
    ASSERT_EQ(CheckBatchRun(dos).finding_count, 0);
  }
  fs::rename(root_ / "ACAD/LAYERS.SCR", root_ / "ACAD/REAL.SCR");
  const fs::path fifo = root_ / "ACAD/FIFO.SCR";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const Flipper flipper(root_ / "ACAD/LAYERS.SCR", {root_ / "ACAD/REAL.SCR", fifo});
  int clean = 0;
  auto checks = std::async(std::launch::async, [&] {
    for (int trial = 0; trial < kTrials; ++trial) {
      platform::Dos dos(drives_);
      clean += CheckBatchRun(dos).finding_count == 0 ? 1 : 0;
    }
  });
  const bool ended = checks.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  while (checks.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
  }
  EXPECT_TRUE(ended) << "a check waited on the fifo";
  // Some checks found the fifo (how many found only the script depends on
  // how the two threads are scheduled).
  EXPECT_LT(clean, kTrials);
}

}  // namespace
}  // namespace mirvadex::batch
