// Scratch drives for the DOS services: drive C and D are host directories
// under a fresh temporary directory, with room beside them for what lies
// outside every drive.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/dos/dos.h"
#include "platform/run_time_error.h"
#include "support/error_of.h"
#include "support/scratch.h"

namespace mirvadex::platform::testing {

namespace fs = std::filesystem;
using test_support::ErrorOf;

class DosTest : public ::testing::Test {
 protected:
  DosTest() {
    fs::create_directories(c_);
    fs::create_directories(d_);
    fs::create_directories(outside_);
  }

  static DriveMap Drives(const fs::path& c, const fs::path& d) {
    DriveMap drives;
    drives.Map('C', c);
    drives.Map('D', d);
    return drives;
  }

  static void Put(const fs::path& host, std::string_view bytes) {
    fs::create_directories(host.parent_path());
    std::ofstream(host, std::ios::binary) << bytes;
  }
  // The time a listing shows, as local time.
  static void SetLocalTime(const fs::path& host, int year, int month, int day, int hour, int minute) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_isdst = -1;
    const auto when = std::chrono::system_clock::from_time_t(std::mktime(&local));
    fs::last_write_time(host, std::chrono::file_clock::from_sys(when));
  }
  static std::string Read(const fs::path& host) {
    std::ifstream in(host, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  const test_support::ScratchDrive scratch_{"mirvadex-dos"};
  const fs::path c_ = scratch_.At("c");
  const fs::path d_ = scratch_.At("d");
  const fs::path outside_ = scratch_.At("outside");
  Dos dos{Drives(c_, d_)};
};

}  // namespace mirvadex::platform::testing
