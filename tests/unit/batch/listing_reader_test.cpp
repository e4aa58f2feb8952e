#include "batch/listing_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_error.h"

namespace mirvadex::batch {
namespace {

// A file held in memory that counts how far it was read.
class StringInputFile : public platform::InputFile {
 public:
  explicit StringInputFile(std::string bytes) : bytes_(std::move(bytes)) {}
  int Peek() override { return pos_ < bytes_.size() ? static_cast<unsigned char>(bytes_[pos_]) : -1; }
  int Get() override {
    const int c = Peek();
    if (c >= 0) ++pos_;
    return c;
  }
  std::size_t position() const { return pos_; }

 private:
  std::string bytes_;
  std::size_t pos_ = 0;
};

// Reads items until the end test says the file is done; "62" stands for the
// read that failed with error 62.
std::vector<std::string> ReadAll(std::string_view bytes) {
  StringInputFile file{std::string(bytes)};
  ListingReader reader(file);
  std::vector<std::string> items;
  do {
    try {
      items.push_back("[" + reader.ReadItem() + "]");
    } catch (const platform::DosError& e) {
      items.push_back(std::to_string(e.number()));
      break;
    }
  } while (!reader.AtEnd());
  return items;
}

struct ReadCase {
  std::string_view name;
  std::string_view bytes;
  std::vector<std::string> items;
};

class ListingReaderTest : public testing::TestWithParam<ReadCase> {};

TEST_P(ListingReaderTest, GivesItems) { EXPECT_EQ(ReadAll(GetParam().bytes), GetParam().items); }

using namespace std::string_view_literals;
using V = std::vector<std::string>;

INSTANTIATE_TEST_SUITE_P(
    Rules, ListingReaderTest,
    testing::Values(ReadCase{"CrLfEndsLines", "A\r\nB\r\n", V{"[A]", "[B]"}},
                    ReadCase{"LastLineWithoutLineEnd", "A\r\nB", V{"[A]", "[B]"}},
                    ReadCase{"CommaSplitsALine", "PLAN3    DWG     20,480\r\n",
                             V{"[PLAN3    DWG     20]", "[480]"}},
                    ReadCase{"LoneCrIsALineEnd", "A\rB\r\n", V{"[A]", "[B]"}},
                    ReadCase{"StrayLfDropped", "A\nB\r\n", V{"[AB]"}},
                    ReadCase{"CrAfterStrayLfDropped", "A\n\rB\r\n", V{"[AB]"}},
                    ReadCase{"NulDropped", "A\0B\r\n"sv, V{"[AB]"}},
                    ReadCase{"LeadingBlanksAndTabsDropped", "  \t \tX\r\n", V{"[X]"}},
                    ReadCase{"TrailingBlanksRemovedTabsKept", "X \t  \r\n", V{"[X \t]"}},
                    ReadCase{"BlankLineIsEmptyItem", "   \r\nX", V{"[]", "[X]"}},
                    ReadCase{"QuotedKeepsCommasAndLineEnds", "\"A,B\r\nC\"\r\nD", V{"[A,B\r\nC]", "[D]"}},
                    ReadCase{"QuotedKeepsItsBlanks", "\"  A  \"\r\n", V{"[  A  ]"}},
                    ReadCase{"AfterQuoteBlanksAndCommaConsumed", "\"A\"   ,B", V{"[A]", "[B]"}},
                    ReadCase{"AfterQuoteOtherTextStartsNextItem", "\"A\"B\r\n", V{"[A]", "[B]"}},
                    ReadCase{"AfterQuoteLoneCrConsumed", "\"A\"\rB", V{"[A]", "[B]"}},
                    ReadCase{"UnclosedQuoteRunsToTheEnd", "\"A,B\r\n", V{"[A,B\r\n]"}},
                    ReadCase{"CtrlZEndsTheFile", "A\r\n\x1a\r\nB\r\n", V{"[A]"}},
                    ReadCase{"CtrlZEndsAQuotedItem", "\"A\x1a\"B", V{"[A]"}},
                    ReadCase{"EmptyFile", "", V{"62"}}, ReadCase{"OnlyBlanks", "    ", V{"62"}},
                    ReadCase{"OnlyCtrlZ", "\032ABC", V{"62"}}),
    [](const testing::TestParamInfo<ReadCase>& param_info) { return std::string(param_info.param.name); });

TEST(ListingReader, ItemHasNoLengthLimit) {
  const std::string long_item(100'000, 'x');
  EXPECT_EQ(ReadAll(long_item + "\r\n"), V{"[" + long_item + "]"});
}

TEST(ListingReader, NothingAfterCtrlZIsTaken) {
  StringInputFile file("A\032B");
  ListingReader reader(file);
  EXPECT_EQ(reader.ReadItem(), "A");
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_THROW(reader.ReadItem(), platform::DosError);
  EXPECT_EQ(file.position(), 1u);
}

TEST(ListingReader, EndTestLeavesTheNextCharacter) {
  StringInputFile file("A,  B");
  ListingReader reader(file);
  EXPECT_EQ(reader.ReadItem(), "A");
  EXPECT_FALSE(reader.AtEnd());
  EXPECT_EQ(file.position(), 2u);
  EXPECT_EQ(reader.ReadItem(), "B");
  EXPECT_TRUE(reader.AtEnd());
}

}  // namespace
}  // namespace mirvadex::batch
