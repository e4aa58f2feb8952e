/*
 * Feeds short byte strings to the listing reader and compares what comes out at three levels:
 * single items, the drawing names of a plain directory listing, and the drawing paths of a listing
 * that covers subfolders. Helper functions turn a thrown run-time error into its number as text,
 * so one comparison covers results and failures alike. The item cases run from memory and again
 * from a file that hands its bytes over in small blocks.
 */
#include "batch/listing_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/run_time_error.h"
#include "support/block_file.h"
#include "support/memory_file.h"

namespace mirvadex::batch {
namespace {

// Reads items until the end test says the file is done; "62" stands for the
// read that failed with error 62.
std::vector<std::string> ReadAll(platform::InputFile& file) {
  ListingReader reader(file);
  std::vector<std::string> items;
  // The read comes before the end test, so an empty file gives one failed read and the result "62"
  // instead of an empty list.
  do {
    try {
      // The brackets show blanks at either end of an item and keep an item 62, as "[62]", apart
      // from the error "62". An empty item shows as "[]".
      items.push_back("[" + reader.ReadItem() + "]");
    } catch (const platform::RunTimeError& e) {
      items.push_back(std::to_string(platform::ToInt(e.number())));
      break;
    }
  } while (!reader.AtEnd());
  return items;
}

// The bytes are a view with a length of its own, so a case can hold a NUL in the middle. The items
// are written as ReadAll returns them.
struct ReadCase {
  std::string_view name;
  std::string_view bytes;
  std::vector<std::string> items;
};

class ListingReaderTest : public testing::TestWithParam<ReadCase> {};

std::vector<std::string> ReadAll(std::string_view bytes) {
  platform::MemoryInputFile file{std::string(bytes)};
  return ReadAll(file);
}

TEST_P(ListingReaderTest, GivesItems) { EXPECT_EQ(ReadAll(GetParam().bytes), GetParam().items); }

// A file on a drive is read a block at a time: wherever a block ends, in a
// line end, by a quote or before a Ctrl-Z, the items are the same.
TEST_P(ListingReaderTest, GivesTheSameItemsReadInBlocks) {
  // With blocks of 1 each byte arrives alone, so a CR and its LF fall into different blocks; 2, 3
  // and 5 move the seams to other places in the same text.
  for (std::size_t block : {1, 2, 3, 5, 0}) {
    platform::BlockInputFile file(std::string(GetParam().bytes), block);
    EXPECT_EQ(ReadAll(file), GetParam().items) << "blocks of " << block;
  }
}

using namespace std::string_view_literals;
using V = std::vector<std::string>;

// In "PLAN3    DWG     20,480" the comma ends the first item at 20, and 480 becomes an item of its
// own. A CR ends a line even without LF, but a stray LF is dropped together with a CR right behind
// it: "A\n\rB" gives AB. The NUL case needs the sv suffix, because a plain literal would stop at
// the NUL. "\032ABC" is octal because \x1a followed by A would be read as a longer hex number.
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

// Ctrl-Z is looked at but not consumed. It lies at offset 1, and the position is still 1 after the
// end test and a failed read, so a further read meets the same end.
TEST(ListingReader, NothingAfterCtrlZIsTaken) {
  platform::MemoryInputFile file("A\032B");
  ListingReader reader(file);
  EXPECT_EQ(reader.ReadItem(), "A");
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_THROW(reader.ReadItem(), platform::RunTimeError);
  EXPECT_EQ(file.position(), 1u);
}

TEST(ListingReader, EndTestLeavesTheNextCharacter) {
  platform::MemoryInputFile file("A,  B");
  ListingReader reader(file);
  EXPECT_EQ(reader.ReadItem(), "A");
  EXPECT_FALSE(reader.AtEnd());
  // The A and its comma are taken, which leaves the position at 2, on the first of two blanks. The
  // end test leaves those blanks to the next read, which drops them before B.
  EXPECT_EQ(file.position(), 2u);
  EXPECT_EQ(reader.ReadItem(), "B");
  EXPECT_TRUE(reader.AtEnd());
}

// The drawing names of a listing, or "62" when the loop failed with error 62.
V Capture(std::string_view bytes) {
  platform::MemoryInputFile file{std::string(bytes)};
  try {
    return ReadDrawingList(file);
  } catch (const platform::RunTimeError& e) {
    return V{std::to_string(platform::ToInt(e.number()))};
  }
}

constexpr std::string_view kHeader =
    "\r\n Volume in drive C is DRIVE_C\r\n Directory of  C:\\ACAD\\PROJECTS\r\n\r\n";
constexpr std::string_view kSummary = "\r\n        3 File(s)     123456 bytes free\r\n";

struct LoopCase {
  std::string_view name;
  std::string entries;  // between the header block and the summary
  // A name is the first eight characters of an entry without the blanks behind them: "PLAN1
  // DWG" gives PLAN1, ABCDEFGHIJK gives ABCDEFGH, and the part split off by a comma gives "480
  // 12-".
  V drawings;
};

class ReadDrawingListTest : public testing::TestWithParam<LoopCase> {};

TEST_P(ReadDrawingListTest, GivesTheDrawingsBetweenHeadersAndSummary) {
  EXPECT_EQ(Capture(std::string(kHeader) + GetParam().entries + std::string(kSummary)), GetParam().drawings);
}

// The directory mark is matched in capitals, so "lower        <dir>" counts as a drawing, while "X
// <DIR>" is skipped although its mark stands further left than in the other lines.
INSTANTIATE_TEST_SUITE_P(
    Entries, ReadDrawingListTest,
    testing::Values(LoopCase{"BaseNames",
                             "PLAN1    DWG    20480  12-01-94  10:15a\r\n"
                             "   PLAN2    DWG     1024  12-01-94  10:16a\r\n"
                             "ABCDEFGHIJK\r\n",
                             V{"PLAN1", "PLAN2", "ABCDEFGH"}},
                    LoopCase{"BlankLinesBetweenEntries",
                             "A        DWG\r\n\r\nB        DWG\r\n  \r\nC        DWG\r\n", V{"A", "B", "C"}},
                    LoopCase{"DotAndDirLinesSkipped",
                             ".            <DIR>     12-01-94  10:15a\r\n"
                             "..           <DIR>     12-01-94  10:15a\r\n"
                             "OLD          <DIR>     12-01-94  10:15a\r\n"
                             "X  <DIR>\r\n"
                             "lower        <dir>\r\n"
                             "PLAN1    DWG    20480\r\n",
                             V{"lower", "PLAN1"}},
                    LoopCase{"CommaSplitsAnEntry", "PLAN3    DWG     20,480  12-01-94\r\n",
                             V{"PLAN3", "480  12-"}},
                    LoopCase{"NoEntries", "", V{}}),
    [](const testing::TestParamInfo<LoopCase>& param_info) { return std::string(param_info.param.name); });

// A skipped line makes the loop read once more. When a blank line, a dot line or a <DIR> line
// comes last, that extra read finds nothing and fails, even though PLAN1 was already found.
TEST(ReadDrawingList, RunsIntoTheEndWithError62) {
  const std::string head = std::string(kHeader) + "PLAN1    DWG\r\n";
  for (const std::string& listing : {std::string(), std::string("\r\n\r\n"), std::string(kHeader),
                                     head + "\r\n", head + ".        <DIR>\r\n", head + "SUB   <DIR>\r\n"}) {
    EXPECT_EQ(Capture(listing), V{"62"}) << testing::PrintToString(listing);
  }
}

// A listing that ends in a line after the headers raises nothing: that line
// is its summary, and no drawing lies before it.
TEST(ReadDrawingList, ShortListingsHoldNoDrawings) {
  for (const std::string_view listing : {"ONE\r\n", "H1\r\nH2\r\n", "H1\r\nH2\r\nNo files here\r\n"}) {
    EXPECT_EQ(Capture(listing), V{}) << testing::PrintToString(listing);
  }
}

TEST(ReadDrawingList, CtrlZEndsTheListing) {
  EXPECT_EQ(Capture("H1\r\nH2\r\nA\r\nSUMMARY\r\n\032\r\nJUNK\r\n"), V{"A"});
  EXPECT_EQ(Capture("H1\r\nH2\r\nSUMMARY\032"), V{});
}

TEST(ReadDrawingList, EveryDrawingOfALongListing) {
  std::string listing = "H1\r\nH2\r\n";
  for (int i = 0; i < 1000; ++i) {
    std::string name = "D" + std::to_string(i);
    // Pads each name to nine columns, as in the listings above: D0 gets seven blanks, D999 five.
    // The subtraction is unsigned, so a name over nine characters would wrap round.
    listing += name + std::string(9 - name.size(), ' ') + "DWG\r\n";
  }
  listing += "SUMMARY\r\n";
  const V drawings = Capture(listing);
  ASSERT_EQ(drawings.size(), 1000u);
  EXPECT_EQ(drawings.front(), "D0");
  EXPECT_EQ(drawings.back(), "D999");
}

V CaptureTree(std::string_view bytes, std::size_t top_depth) {
  platform::MemoryInputFile file{std::string(bytes)};
  try {
    // top_depth is how many folder names after the drive are left out of a result: with 2, ACAD
    // and PROJECTS go and JOB1\PLAN1 remains.
    return ReadDrawingTree(file, top_depth);
  } catch (const platform::RunTimeError& e) {
    return V{std::to_string(platform::ToInt(e.number()))};
  }
}

// A listing of C:\ACAD\PROJECTS with subfolders whose top holds no match.
constexpr std::string_view kTree =
    "\r\n Volume in drive C has no label\r\n"
    " Directory of  C:\\ACAD\\PROJECTS\\JOB1\r\n\r\n"
    "PLAN1    DWG        20 03-15-91   2:02p\r\n"
    "OLD          <DIR>     03-15-91   2:02p\r\n"
    "        2 file(s)             20 bytes\r\n\r\n"
    " Directory of  C:\\ACAD\\PROJECTS\\JOB1\\SITE\r\n\r\n"
    ".            <DIR>     03-15-91   2:02p\r\n"
    "1        DWG         3 03-15-91   2:03p\r\n"
    "TOTAL    DWG         3 03-15-91   2:03p\r\n"
    "        2 file(s)              6 bytes\r\n\r\n"
    " Directory of  C:\\ACAD\\PROJECTS\\JOB2\r\n\r\n"
    "PLAN1    DWG         1 03-15-91   2:04p\r\n"
    "        1 file(s)              1 bytes\r\n\r\n"
    "Total files listed:\r\n"
    "        5 file(s)             27 bytes\r\n"
    "                        123456789 bytes free\r\n";

// Two drawings are named to look like other lines: 1, as the count lines start with a number too,
// and TOTAL, close to "Total files listed:". Both have to be given.
TEST(ReadDrawingTree, GivesEachDrawingBelowTheListedDirectory) {
  // A volume serial number before the first header is no drawing either.
  const std::string serial = "\r\n Volume in drive C is CAD\r\n Volume Serial Number is 1A2B-3C4D\r\n\r\n" +
                             std::string(kTree.substr(kTree.find(" Directory of")));
  EXPECT_EQ(CaptureTree(serial, 2), CaptureTree(kTree, 2));
  EXPECT_EQ(CaptureTree(kTree, 2), (V{"JOB1\\PLAN1", "JOB1\\SITE\\1", "JOB1\\SITE\\TOTAL", "JOB2\\PLAN1"}));
  // One level deeper also takes off JOB1 and JOB2, so two different drawings are both given as
  // PLAN1; equal results are kept, not merged.
  EXPECT_EQ(CaptureTree(kTree, 3), (V{"PLAN1", "SITE\\1", "SITE\\TOTAL", "PLAN1"}));
  EXPECT_EQ(CaptureTree(kTree, 0), (V{"ACAD\\PROJECTS\\JOB1\\PLAN1", "ACAD\\PROJECTS\\JOB1\\SITE\\1",
                                      "ACAD\\PROJECTS\\JOB1\\SITE\\TOTAL", "ACAD\\PROJECTS\\JOB2\\PLAN1"}));
}

// Nothing found ends in a blank line, as a plain listing does; a listing cut
// short before its totals is no complete list of drawings.
TEST(ReadDrawingTree, RunsIntoTheEndWithError62) {
  const std::string_view tree = kTree;
  // The last two texts are cut from the full tree, one before "Total files" and one before the
  // count of JOB2. Drawings already found do not help; the totals must be reached.
  for (const std::string& listing : {std::string(), std::string(kHeader) + "File not found\r\n\r\n",
                                     std::string(tree.substr(0, tree.find("Total files"))),
                                     std::string(tree.substr(0, tree.find("        1 file(s)")))}) {
    EXPECT_EQ(CaptureTree(listing, 2), V{"62"}) << testing::PrintToString(listing);
  }
}

}  // namespace
}  // namespace mirvadex::batch
