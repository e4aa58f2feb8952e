// Scratch drives for the DOS services: drive C and D are host directories
// under a fresh temporary directory, with room beside them for what lies
// outside every drive.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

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

inline fs::path MakeScratch() { return test_support::MakeScratchDirectory("mirvadex-dos"); }

class DosTest : public ::testing::Test {
 protected:
  DosTest() {
    fs::create_directories(c_);
    fs::create_directories(d_);
    fs::create_directories(outside_);
  }
  ~DosTest() override { test_support::RemoveScratchDirectory(scratch_); }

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
  static std::string Read(const fs::path& host) {
    std::ifstream in(host, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  const fs::path scratch_ = MakeScratch();
  const fs::path c_ = scratch_ / "c";
  const fs::path d_ = scratch_ / "d";
  const fs::path outside_ = scratch_ / "outside";
  Dos dos{Drives(c_, d_)};
};

}  // namespace mirvadex::platform::testing
