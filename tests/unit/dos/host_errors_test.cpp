// The host's directory calls report their failures by the one table of host
// errors, on every host: the portable forms over std::filesystem (which
// Windows uses) and the POSIX host's own calls alike.
#include "platform/dos/host_errors.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/dos/host_files.h"
#include "support/error_of.h"
#include "support/scratch.h"

namespace mirvadex::platform {
namespace {

namespace fs = std::filesystem;
using test_support::ErrorOf;

TEST(HostErrors, DirectoryCallsGiveTheTablesNumbers) {
  const test_support::ScratchDirectory scratch("mirvadex-host-errors");
  const fs::path dir = scratch.path();
  const auto host = MakeHostFiles();
  fs::create_directory(dir / "SET");
  std::ofstream(dir / "TAKEN.TXT") << "taken";

  // A new name where its directory is missing: the path is not found.
  EXPECT_EQ(ErrorOf([&] { host->MakeDirectory(dir / "NOPE" / "SET"); }), 76);
  EXPECT_EQ(ErrorOf([&] { host->WriteNewFile(dir / "NOPE" / "X.TXT", "x"); }), 76);
  EXPECT_EQ(ErrorOf([&] { host->Rename(dir / "GONE", dir / "NEW"); }), 76);
  // A new name that is taken.
  EXPECT_EQ(ErrorOf([&] { host->MakeDirectory(dir / "SET"); }), 58);
  EXPECT_EQ(ErrorOf([&] { host->WriteNewFile(dir / "TAKEN.TXT", "x"); }), 58);
  EXPECT_EQ(ErrorOf([&] { host->Rename(dir / "SET", dir / "TAKEN.TXT"); }), 58);
  EXPECT_TRUE(fs::is_directory(dir / "SET"));
}

}  // namespace
}  // namespace mirvadex::platform
