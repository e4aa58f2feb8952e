// A set's replacement and the age of a killed run's leftovers, which are
// directories' times: std::filesystem on Windows cannot set one.
#include <algorithm>
#include <chrono>
#include <utility>

#include "../replace_set_fixture.h"

namespace mirvadex::platform::testing {
namespace {

// A killed run's half-built folder is removed once nothing has touched it
// for ten minutes; one younger may belong to a run still going.
TEST_F(ReplaceSetTest, LeftoversJustUnderTheAgeAreKeptAndJustOverItRemoved) {
  const auto now = fs::file_time_type::clock::now();
  for (const auto& [name, age] : {std::pair{".mirvadex-setyoung1", std::chrono::seconds(9 * 60 + 30)},
                                  std::pair{".mirvadex-setold123", std::chrono::seconds(10 * 60 + 30)}}) {
    Put(c_ / "ACAD" / name / "0001.SCR", "left over");
    fs::last_write_time(c_ / "ACAD" / name, now - age);
  }
  Replace();
  const auto entries = Entries();
  EXPECT_NE(std::find(entries.begin(), entries.end(), ".mirvadex-setyoung1"), entries.end());
  EXPECT_EQ(std::find(entries.begin(), entries.end(), ".mirvadex-setold123"), entries.end());
}

}  // namespace
}  // namespace mirvadex::platform::testing
