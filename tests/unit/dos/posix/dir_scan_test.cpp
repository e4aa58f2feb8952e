// The POSIX directory read over a descriptor, with its stat threads, and the
// listing's stamps against the C library's local time in zones set by TZ:
// POSIX only, for the descriptor and for TZ's rules.
#include "platform/dos/posix/dir_scan.h"

#include <fcntl.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "../dos_fixture.h"
#include "platform/dos/dir_listing.h"
#include "platform/dos/dos_names.h"

namespace mirvadex::platform::testing {
namespace {

// Every local time the stamp cache gives is the one a fresh conversion gives,
// in zones with summer time, east and west of UTC, and with a local mean
// time's odd seconds.
TEST(StampCacheTest, GivesTheStampOfAFreshConversion) {
  const char* const old_tz = std::getenv("TZ");
  const std::string saved = old_tz ? old_tz : "";
  for (const char* zone : {"CET-1CEST,M3.5.0,M10.5.0/3", "EST5EDT,M3.2.0,M11.1.0", "UTC0", "<LMT>-0:53:28",
                           "<X>+3:30<Y>+2:30,M4.1.0/0:30,M10.1.0/1:15"}) {
    ::setenv("TZ", zone, 1);
    ::tzset();
    dos::StampCache cache;
    // Around a spring and an autumn change, and scattered over decades, also
    // before 1970; the same minute again and again, and one slot's minutes
    // in turn.
    std::vector<std::int64_t> times;
    for (std::int64_t t = 1711846800 - 7200; t < 1711846800 + 7200; t += 37) times.push_back(t);
    for (std::int64_t t = 1729990800 - 7200; t < 1729990800 + 7200; t += 41) times.push_back(t);
    for (std::int64_t t = -400000000; t < 2000000000; t += 7777777) times.push_back(t);
    for (int i = 0; i < 50; ++i) times.push_back(1700000000 + 60 * 256 * i + i);
    // Either side of a minute's start, before and after the epoch: the
    // seconds just before it belong to the minute before.
    for (const std::int64_t t : {-61, -60, -1, 0, 59, 60}) times.push_back(t);
    for (int round = 0; round < 2; ++round) {
      for (const std::int64_t t : times) {
        const std::time_t time = static_cast<std::time_t>(t);
        std::tm local{};
        ::localtime_r(&time, &local);
        ASSERT_EQ(cache.For(t), dos::StampOf(local)) << zone << " at " << t;
      }
    }
  }
  if (old_tz) {
    ::setenv("TZ", saved.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

// A directory large enough to be read by several threads: every file once,
// in DOS order, with its own size; of names that differ in case only, the one
// that sorts first.
class LargeDirectoryTest : public DosTest {
 protected:
  static constexpr int kFiles = 9000;

  LargeDirectoryTest() {
    dir_ = ::open(c_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; i < kFiles; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, i % 3 == 0 ? "d%07d.dwg" : "D%07d.DWG", i);
      MakeFile(name, static_cast<std::size_t>(i % 97));
    }
    // A twin in lower case sorts after D0000001.DWG and is not listed.
    MakeFile("d0000001.dwg", 500);
    MakeFile("README.TXT", 1);
  }
  ~LargeDirectoryTest() override { ::close(dir_); }

  void MakeFile(const char* name, std::size_t size) const {
    const int fd = ::openat(dir_, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    ::close(fd);
  }

  int dir_ = -1;
};

TEST_F(LargeDirectoryTest, ListsEveryDrawingOnceInDosOrder) {
  const auto pattern = dos::DosPattern::Parse("*.DWG");
  const auto read = dos::ScanDirectory(
      dir_, *pattern, [](std::string_view) { return std::nullopt; }, [](std::string_view) {});
  EXPECT_EQ(read.read_errno, 0);
  const dos::Scan& scan = read.scan;
  EXPECT_EQ(scan.case_twins, 1u);
  ASSERT_EQ(scan.entries.size(), static_cast<std::size_t>(kFiles));
  for (int i = 0; i < kFiles; ++i) {
    const auto& entry = scan.entries[static_cast<std::size_t>(i)];
    char fields[16];
    std::snprintf(fields, sizeof fields, "D%07dDWG", i);
    ASSERT_EQ(std::string(entry.fields, dos::kFieldsLength), fields) << i;
    EXPECT_FALSE(entry.directory);
    EXPECT_EQ(entry.size, i == 1 ? 1u : static_cast<std::uint64_t>(i % 97)) << i;
  }
}

}  // namespace
}  // namespace mirvadex::platform::testing
