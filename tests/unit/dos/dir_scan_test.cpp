// The name checks of the directory read, and the listing's stamps.
#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>
#include <variant>

#include "platform/dos/dir_listing.h"
#include "platform/dos/dos_names.h"
#include "platform/run_time_error.h"
#include "platform/text.h"
#include "support/printers.h"

namespace mirvadex::platform::testing {
namespace {

// The name checks of the directory read give the verdict and fields of the
// general rules: spelling, then validity, then upper case; and the fields
// are the way back to the name.
TEST(HostNameFieldsTest, AgreeWithTheDosNameRules) {
  const char* names[] = {"PLAN1.DWG",
                         "plan2.dwg",
                         "A",
                         "A.B",
                         "ABCDEFGH.IJK",
                         "ABCDEFGHI.DWG",
                         "A.BCDE",
                         "A.",
                         ".A",
                         "A..B",
                         "A.B.C",
                         "",
                         "x y.dwg",
                         "X;Y.DWG",
                         "a+b.dwg",
                         "A\x7F.DWG",
                         "CAF\xC3\x89.DWG",
                         "\xC3\xA9T\xC3\xA9.dwg",
                         "\xE2\x94\x80.DWG",
                         "\xF0\x9F\x98\x80.DWG",
                         "\xC3.DWG",
                         "TAB\t.DWG",
                         "\xE2\x8C\x82.DWG",
                         "~$A!#%&.(){}"};
  for (const std::string host : names) {
    std::optional<std::string> expected;
    if (const auto spelled = dos::DosSpelling(host); spelled && dos::IsValidDosName(*spelled)) {
      expected = dos::Fields83(UpperCase(*spelled));
      // And the fields lead back to the name.
      EXPECT_EQ(dos::NameOfFields(*expected), UpperCase(*spelled)) << host;
    }
    EXPECT_EQ(dos::HostNameFields(host), expected) << host;
  }
}

// At the edges of the 8.3 rule a name typed as an answer and the same name
// met in a directory get one verdict: the answer's error number, and whether
// dir lists the entry and under which fields. "X." is how DOS types "X", so
// it is a good answer but no entry's name.
TEST(DosNameRuleTest, EdgesGiveOneVerdictTypedAndListed) {
  struct Edge {
    const char* name;
    std::optional<ErrorNumber> typed_error;
    std::optional<std::string> listed;
  };
  const Edge edges[] = {
      {"ABCDEFGH.DWG", std::nullopt, "ABCDEFGHDWG"},
      {"abcdefghi.dwg", ErrorNumber::kBadFileName, std::nullopt},
      {"PLAN.DWG", std::nullopt, "PLAN    DWG"},
      {"plan.dwgx", ErrorNumber::kBadFileName, std::nullopt},
      {"ABCDEFGH", std::nullopt, "ABCDEFGH   "},
      {"ABCDEFGHI", ErrorNumber::kBadFileName, std::nullopt},
      {"PLAN..DWG", ErrorNumber::kBadFileName, std::nullopt},
      {"PLAN.D.G", ErrorNumber::kBadFileName, std::nullopt},
      {"PLAN.", std::nullopt, std::nullopt},
      {" PLAN.DWG", ErrorNumber::kBadFileName, std::nullopt},
      {".DWG", ErrorNumber::kBadFileName, std::nullopt},
  };
  for (const auto& edge : edges) {
    SCOPED_TRACE(edge.name);
    const auto typed = dos::TryParseDosPath(std::string("C:\\ACAD\\") + edge.name, 'C', {});
    const auto* error = std::get_if<ErrorNumber>(&typed);
    EXPECT_EQ(error != nullptr ? std::optional(*error) : std::nullopt, edge.typed_error);
    EXPECT_EQ(dos::HostNameFields(edge.name), edge.listed);
    EXPECT_EQ(dos::IsValidDosName(edge.name), edge.listed.has_value());
  }
}

TEST(StampTest, ShowsTheDosDateAndTwelveHourTime) {
  std::tm t{};
  t.tm_year = 91, t.tm_mon = 2, t.tm_mday = 15, t.tm_hour = 14, t.tm_min = 5;
  EXPECT_EQ(std::string(dos::StampOf(t).data(), 17), " 03-15-91   2:05p");
  t.tm_year = 104, t.tm_mon = 10, t.tm_mday = 2, t.tm_hour = 0, t.tm_min = 30;
  EXPECT_EQ(std::string(dos::StampOf(t).data(), 17), " 11-02-04  12:30a");
  t.tm_hour = 12, t.tm_min = 0;
  EXPECT_EQ(std::string(dos::StampOf(t).data(), 17), " 11-02-04  12:00p");
}

}  // namespace
}  // namespace mirvadex::platform::testing
