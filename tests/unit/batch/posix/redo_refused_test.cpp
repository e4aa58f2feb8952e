// --redo-unsaved in a set folder it may not change.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../set_fixture.h"
#include "batch/redo_unsaved.h"

namespace mirvadex::batch {
namespace {

namespace fs = std::filesystem;

class RedoRefusedTest : public SetTest {};

// Each marker that stays says why, and the run does not end as if there
// were nothing to do.
TEST_F(RedoRefusedTest, AFolderItMayNotChangeLeavesEveryMarkerAndFails) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may change any folder";
  WriteSet();
  Mark(0, Marker::kDone);
  Mark(1, Marker::kStopped);
  fs::permissions(Host("ACAD/LAYERS"), fs::perms::owner_read | fs::perms::owner_exec);
  const RedoOutcome redo = Redo();
  fs::permissions(Host("ACAD/LAYERS"), fs::perms::owner_all);
  EXPECT_EQ(redo.status, 1);
  EXPECT_EQ(redo.out, (std::vector<std::string>{
                          "C:\\ACAD\\LAYERS\\0001.DON: cannot be renamed: Permission denied",
                          "C:\\ACAD\\LAYERS\\0002.STP: cannot be renamed: Permission denied",
                          "2 markers not changed: C:\\DUDU does not start those drawings again"}));
  EXPECT_TRUE(Exists(Set(0, ".DON")));
  EXPECT_TRUE(Exists(Set(1, ".STP")));
}

}  // namespace
}  // namespace mirvadex::batch
