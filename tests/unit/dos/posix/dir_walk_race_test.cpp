// dir /S against a co-user of the drive who swaps a folder for a link to a
// directory off the drive, in a tight loop, while the walk goes on.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <set>
#include <string>
#include <thread>

#include "../dos_fixture.h"

namespace mirvadex::platform::testing {
namespace {

// How JOB changes under the walk: between a folder of the drive and a link
// off it, or between a link within the listed directory and one off it.
enum class Flip { kFolderAndLink, kLinkAndLink };

class DirWalkRace : public DosTest, public ::testing::WithParamInterface<Flip> {
 protected:
  DirWalkRace() {
    for (const char* folder : {"A", "B", "C", "D", "E", "JOB/SUB", "SITE"}) {
      Put(projects_ / folder / "PLAN1.DWG", "on the drive");
    }
    for (int i = 0; i < 20; ++i) Put(outside_ / "FAR" / ("FAR" + std::to_string(i) + ".DWG"), "off");
    fs::create_directories(outside_ / "FAR/SUB");
    Put(outside_ / "FAR/SUB/FARSUB.DWG", "off");
  }

  ~DirWalkRace() override {
    stop_ = true;
    if (flipper_.joinable()) flipper_.join();
  }

  // Flips JOB as fast as renames go, until the test ends.
  void StartFlipping(Flip flip) {
    const fs::path job = projects_ / "JOB";
    const std::string far = (outside_ / "FAR").string();
    if (flip == Flip::kFolderAndLink) {
      fs::create_symlink(far, projects_ / ".link");
      flipper_ = std::thread([this, job] {
        const std::string dir = (projects_ / ".dir").string();
        const std::string link = (projects_ / ".link").string();
        while (!stop_) {
          std::rename(job.c_str(), dir.c_str());
          std::rename(link.c_str(), job.c_str());
          std::this_thread::yield();
          std::rename(job.c_str(), link.c_str());
          std::rename(dir.c_str(), job.c_str());
          std::this_thread::yield();
        }
      });
      return;
    }
    fs::remove_all(job);
    fs::create_symlink("SITE", job);
    flipper_ = std::thread([this, job, far] {
      const std::string next = (projects_ / ".next").string();
      for (bool out = true; !stop_; out = !out) {
        ::symlink(out ? far.c_str() : "SITE", next.c_str());
        std::rename(next.c_str(), job.c_str());
        std::this_thread::yield();
      }
    });
  }

  const fs::path projects_ = c_ / "ACAD/PROJECTS";
  std::atomic<bool> stop_{false};
  std::thread flipper_;
};

TEST_P(DirWalkRace, NoListingEverHoldsADrawingFromOffTheDrive) {
  StartFlipping(GetParam());
  constexpr int kTrials = 400;
  std::set<std::string> outcomes;
  for (int trial = 0; trial < kTrials; ++trial) {
    const std::string shown = dos.RunCommand("dir c:\\acad\\projects\\*.dwg /s > c:\\$$$.DTA");
    const std::string listing = Read(c_ / "$$$.DTA");
    ASSERT_EQ(listing.find("FAR"), std::string::npos) << "trial " << trial << ":\n" << listing;
    ASSERT_NE(listing.find("Directory of  C:\\ACAD\\PROJECTS\\E\r\n"), std::string::npos) << listing;
    outcomes.insert(shown + (listing.find("\\JOB") == std::string::npos ? "" : ", JOB listed"));
  }
  // The flips did reach the walks: they did not all find JOB alike.
  EXPECT_GT(outcomes.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Flips, DirWalkRace, ::testing::Values(Flip::kFolderAndLink, Flip::kLinkAndLink),
                         [](const auto& flip) {
                           return flip.param == Flip::kFolderAndLink ? "FolderAndLink" : "LinkAndLink";
                         });

}  // namespace
}  // namespace mirvadex::platform::testing
