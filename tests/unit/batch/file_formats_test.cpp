#include "batch/file_formats.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "earlier_form.h"
#include "platform/run_time_error.h"
#include "support/error_of.h"
#include "support/finished_dialogue.h"
#include "support/printers.h"

namespace mirvadex::batch {
namespace {

using test_support::ErrorOf;
constexpr int kBadName = 64;

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

TEST(BatchWords, PercentSignsBothWays) {
  struct Case {
    std::string_view text;
    std::string_view literal;
  };
  for (const Case& c : {Case{"C:\\ACAD\\LAYERS.SCR", "C:\\ACAD\\LAYERS.SCR"},
                        Case{"C:\\100%.SCR", "C:\\100%%.SCR"}, Case{"%%", "%%%%"}, Case{"", ""}}) {
    EXPECT_EQ(BatchLiteral(c.text), c.literal);
    EXPECT_EQ(BatchWordText(c.literal), std::string(c.text));
  }
  // A single % is expanded by the command interpreter: no word of ours.
  for (const std::string_view word : {"C:\\100%.SCR", "%", "%%%", "%PATH%"})
    EXPECT_EQ(BatchWordText(word), std::nullopt) << word;
  EXPECT_EQ(BatchWords(" IF,EXIST;X=Y\tZ "), (std::vector<std::string_view>{"IF", "EXIST", "X", "Y", "Z"}));
}

TEST(WholeRunBatch, WrittenAndReadBack) {
  EXPECT_EQ(WholeRunBatch("C:\\ACAD\\LAYERS.SCR"),
            Lines({"echo off", "cls", "echo Mirvadex in Progress, Standby...", "CD\\ACAD",
                   "ACAD ACAD C:\\ACAD\\LAYERS.SCR"}));
  EXPECT_EQ(WholeRunBatch("C:\\ACAD\\LAYERS.SCR").size(), 93u);
  for (const std::string_view script : {"C:\\ACAD\\LAYERS.SCR", "D:\\WORK\\RUN1.SCR", "C:\\ACAD\\100%.SCR"})
    EXPECT_EQ(ScriptNamedBy(WholeRunBatch(script)), std::string(script));
  // The start line may be 127 characters long, and no longer.
  const std::string longest = "C:\\" + std::string(127 - 13, 'A');
  EXPECT_EQ(StartLine(longest).size(), 127u);
  EXPECT_EQ(ErrorOf([&] { WholeRunBatch(longest); }), 0);
  EXPECT_EQ(ErrorOf([&] { WholeRunBatch(longest + "A"); }), kBadName);
  // A doubled % counts as the two characters DOS reads.
  EXPECT_EQ(ErrorOf([&] { WholeRunBatch(longest.substr(1) + "%"); }), kBadName);
}

TEST(WholeRunBatch, TheStartLineReadAsDosRunsIt) {
  struct Case {
    std::string_view line;
    std::optional<std::string> script;
  };
  for (const Case& c : {
           Case{"acad acad d:\\run1.scr", "d:\\run1.scr"},
           Case{"ACAD,ACAD;D:\\A.SCR", "D:\\A.SCR"},
           Case{"  ACAD  ACAD\tD:\\A.SCR  ", "D:\\A.SCR"},
           Case{"ACAD ACAD C:\\100%%.SCR", "C:\\100%.SCR"},
           Case{"ACAD ACAD C:\\100%.SCR", std::nullopt},     // DOS expands it
           Case{"ACAD ACAD D:\\A.SCR extra", std::nullopt},  // AutoCAD gets a word more
           Case{"ACAD ACADX D:\\A.SCR", std::nullopt},
           Case{"ACAD D:\\A.SCR", std::nullopt},
           Case{"ACAD12 ACAD D:\\A.SCR", std::nullopt},
           Case{"", std::nullopt},
       }) {
    EXPECT_EQ(ScriptStartedBy(c.line), c.script) << c.line;
  }
  // The batch file's last line that is not blank is the one.
  EXPECT_EQ(ScriptNamedBy("CD\\ACAD\r\nacad acad d:\\run1.scr\r\n\r\n  \r\n"), "d:\\run1.scr");
  EXPECT_EQ(ScriptNamedBy("ACAD ACAD D:\\A.SCR\r\necho done\r\n"), std::nullopt);
}

TEST(ScriptFormat, ADrawingsScriptIsItsBlockAndTheClosingLine) {
  for (const EndForm form : {EndForm::kEnd, EndForm::kNoBak, EndForm::kClean}) {
    const Variables v = test_support::FinishedDialogue(form);
    std::string block;
    AppendBlock(block, v, "JOB1\\PLAN2");
    EXPECT_EQ(DrawingScript(v, "JOB1\\PLAN2"), block + "0\r\n");
    const ParsedScript parsed = ParseScript(DrawingScript(v, "JOB1\\PLAN2"));
    EXPECT_FALSE(parsed.bad_line) << testing::PrintToString(form);
    ASSERT_EQ(parsed.blocks.size(), 1u);
    EXPECT_EQ(parsed.blocks[0].drawing, "c:\\acad\\projects\\JOB1\\PLAN2");
    EXPECT_EQ(parsed.blocks[0].end, form);
  }
}

TEST(SetNames, NumbersFoldersAndEntries) {
  EXPECT_EQ(DrawingNumber(0, 2), "0001");
  EXPECT_EQ(DrawingNumber(9999, 10000), "10000");
  EXPECT_EQ(DrawingNumber(41, 10000), "00042");
  EXPECT_EQ(SetFolderOf("C:\\ACAD\\LAYERS.SCR"), "C:\\ACAD\\LAYERS");
  EXPECT_EQ(SetFolderOf("D:\\A.B\\RUN.SCR"), "D:\\A.B\\RUN");
  EXPECT_EQ(ErrorOf([] { SetFolderOf("C:\\RUN.SCR\\X"); }), kBadName);
  for (const std::string_view name :
       {"0001.SCR", "0001.TDO", "0001.RUN", "0001.STP", "0001.DON", "12345678.scr", "00042.don",
        "K3Q0ZX7A.SET", "k3q0zx7a.set", "RUNNING.NOW", "running.now"})
    EXPECT_TRUE(IsSetEntry(name)) << name;
  for (const std::string_view name :
       {"PLAN1.DWG", "0001.BAK", "A001.SCR", ".SCR", "123456789.SCR", "0001", "001.SCR", "0001.TD",
        "7ABCDEFG.SET", "ABCDEFG.SET", "ABC_DEFG.SET", "RUNNING.NO"})
    EXPECT_FALSE(IsSetEntry(name)) << name;
  for (const Marker marker : kMarkers) EXPECT_EQ(MarkerOfExtension(ExtensionOf(marker)), marker);
  EXPECT_EQ(MarkerOfExtension(".tdo"), Marker::kToDo);
  EXPECT_EQ(MarkerOfExtension(".SCR"), std::nullopt);
  EXPECT_EQ(MarkerName("C:\\ACAD\\LAYERS\\00042.STP", Marker::kToDo), "00042.TDO");
  EXPECT_TRUE(kMarkerText.ends_with("\r\n"));
}

TEST(SetNames, TheStampAndItsId) {
  std::set<std::string> ids;
  for (const std::uint64_t random : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{25}, std::uint64_t{26},
                                     std::uint64_t{0x123456789ABCDEF0}, ~std::uint64_t{0}}) {
    const std::string id = SetIdFrom(random);
    EXPECT_TRUE(IsSetId(id)) << id;
    ids.insert(id);
    EXPECT_TRUE(IsStamp(StampName(id), StampText(id))) << id;
    EXPECT_TRUE(IsSetEntry(StampName(id))) << id;
  }
  EXPECT_EQ(ids.size(), 6u);
  EXPECT_EQ(SetIdFrom(0), "AAAAAAAA");
  EXPECT_EQ(SetIdFrom(26), "ABAAAAAA");
  const std::string id = "K3Q0ZX7A";
  EXPECT_TRUE(StampText(id).starts_with("Mirvadex per-drawing set\r\n"));
  EXPECT_TRUE(IsStamp("k3q0zx7a.set", StampText(id)));  // a host may show the name in lower case
  EXPECT_FALSE(IsStamp("K3Q0ZX7B.SET", StampText(id)));
  EXPECT_FALSE(IsStamp("K3Q0ZX7A.SET", StampText(id) + "x"));
  EXPECT_FALSE(IsStamp("K3Q0ZX7A.SET", StampText(id).substr(1)));
  EXPECT_FALSE(IsStamp("K3Q0ZX7A.TDO", StampText(id)));
  EXPECT_FALSE(IsStamp("K3Q0ZX7", StampText("K3Q0ZX7")));
}

const std::string kSecondForm =
    "echo off\r\ncls\r\necho Mirvadex in Progress, Standby...\r\nC:\r\nCD \\ACAD\r\n"
    "IF NOT EXIST C:\\ACAD\\LAYERS\\K3Q0ZX7A.SET GOTO NOSET\r\n"
    "IF NOT EXIST ACAD.COM IF NOT EXIST ACAD.EXE GOTO NOACAD\r\n"
    "ECHO running>C:\\ACAD\\LAYERS\\RUNNING.NOW\r\n"
    "IF EXIST C:\\ACAD\\LAYERS\\0001.RUN REN C:\\ACAD\\LAYERS\\0001.RUN 0001.STP\r\n"
    "IF EXIST C:\\ACAD\\LAYERS\\0001.TDO REN C:\\ACAD\\LAYERS\\0001.TDO 0001.RUN\r\n"
    "IF EXIST C:\\ACAD\\LAYERS\\0001.RUN ACAD ACAD C:\\ACAD\\LAYERS\\0001.SCR\r\n"
    "IF EXIST C:\\ACAD\\LAYERS\\0001.RUN REN C:\\ACAD\\LAYERS\\0001.RUN 0001.DON\r\n"
    "IF EXIST C:\\ACAD\\LAYERS\\0002.RUN REN C:\\ACAD\\LAYERS\\0002.RUN 0002.STP\r\n"
    "IF EXIST C:\\ACAD\\LAYERS\\0002.TDO REN C:\\ACAD\\LAYERS\\0002.TDO 0002.RUN\r\n"
    "IF EXIST C:\\ACAD\\LAYERS\\0002.RUN ACAD ACAD C:\\ACAD\\LAYERS\\0002.SCR\r\n"
    "IF EXIST C:\\ACAD\\LAYERS\\0002.RUN REN C:\\ACAD\\LAYERS\\0002.RUN 0002.DON\r\n"
    "DEL C:\\ACAD\\LAYERS\\RUNNING.NOW\r\n"
    "GOTO END\r\n"
    ":NOSET\r\n"
    "ECHO C:\\ACAD\\LAYERS holds no scripts of this batch file: run mirvadex --per-drawing again\r\n"
    "GOTO END\r\n"
    ":NOACAD\r\n"
    "ECHO No ACAD.COM or ACAD.EXE in C:\\ACAD: no drawing started\r\n"
    ":END\r\n";

std::vector<std::string> Numbers(const SetReference& set) {
  std::vector<std::string> numbers;
  for (const auto& drawing : set.drawings) numbers.push_back(drawing.number);
  return numbers;
}

TEST(PerDrawingBatch, TheSecondFormLineByLine) {
  EXPECT_EQ(PerDrawingBatch("C:\\ACAD\\LAYERS", "K3Q0ZX7A", 2), kSecondForm);
  const auto set = ReadSetBatch(kSecondForm);
  ASSERT_TRUE(set);
  EXPECT_EQ(set->form, SetForm::kStamped);
  EXPECT_EQ(set->folder, "C:\\ACAD\\LAYERS");
  EXPECT_EQ(set->id, "K3Q0ZX7A");
  ASSERT_EQ(set->drawings.size(), 2u);
  EXPECT_EQ(set->drawings[1].number, "0002");
  EXPECT_EQ(set->drawings[1].script, "C:\\ACAD\\LAYERS\\0002.SCR");
  EXPECT_EQ(set->drawings[1].marker_base, "C:\\ACAD\\LAYERS\\0002");
}

TEST(PerDrawingBatch, WrittenAndReadBack) {
  struct Case {
    std::string folder;
    std::size_t count;
  };
  for (const Case& c :
       {Case{"C:\\ACAD\\LAYERS", 0}, Case{"C:\\ACAD\\LAYERS", 3}, Case{"D:\\A%B", 2}, Case{"C:\\X", 10000}}) {
    SCOPED_TRACE(c.folder + " " + std::to_string(c.count));
    const std::string id = SetIdFrom(c.count * 7919);
    const auto set = ReadSetBatch(PerDrawingBatch(c.folder, id, c.count));
    ASSERT_TRUE(set);
    EXPECT_EQ(set->form, SetForm::kStamped);
    EXPECT_EQ(set->folder, c.folder);
    EXPECT_EQ(set->id, id);
    ASSERT_EQ(set->drawings.size(), c.count);
    for (std::size_t i = 0; i < c.count; i += 997) {
      EXPECT_EQ(set->drawings[i].number, DrawingNumber(i, c.count));
      EXPECT_EQ(set->drawings[i].script, c.folder + "\\" + DrawingNumber(i, c.count) + ".SCR");
      EXPECT_EQ(set->drawings[i].marker_base, c.folder + "\\" + DrawingNumber(i, c.count));
    }
  }
  // DOS reads 127 characters of a line: a folder path that makes a longer
  // one is refused rather than cut short at run time. A drawing's lines
  // hold the folder twice: 43 characters are the most.
  const std::string folder = "C:\\DRAWINGS\\PROJECT1\\JOB2026\\STAGE2\\LAYERSX";
  ASSERT_EQ(folder.size(), 43u);
  EXPECT_EQ(ErrorOf([&] { PerDrawingBatch(folder, "K3Q0ZX7A", 9999); }), 0);
  EXPECT_EQ(ErrorOf([&] { PerDrawingBatch(folder + "X", "K3Q0ZX7A", 1); }), kBadName);
  // Past 9,999 drawings the names take a fifth digit.
  EXPECT_EQ(ErrorOf([&] { PerDrawingBatch(folder, "K3Q0ZX7A", 10000); }), kBadName);
}

TEST(PerDrawingBatch, TheEarlierFormIsStillRead) {
  const auto set = ReadSetBatch(kEarlierForm);
  ASSERT_TRUE(set);
  EXPECT_EQ(set->form, SetForm::kEarlier);
  EXPECT_EQ(set->folder, "C:\\ACAD\\LAYERS");
  EXPECT_EQ(set->id, "");
  EXPECT_EQ(Numbers(*set), (std::vector<std::string>{"0001", "0002"}));
  EXPECT_EQ(set->drawings[0].marker_base, "C:\\ACAD\\LAYERS\\0001");
  // DOS reads commands in any case.
  std::string lower = kEarlierForm;
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  EXPECT_EQ(Numbers(*ReadSetBatch(lower)), (std::vector<std::string>{"0001", "0002"}));
  EXPECT_EQ(ReadSetBatch(WholeRunBatch("C:\\ACAD\\LAYERS.SCR")), std::nullopt);
}

// Replaces the first `from` in `text`.
std::string With(std::string text, std::string_view from, std::string_view to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

std::string WithAll(std::string text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// A drawing counts only where every one of its lines stands as written:
// a batch file that is not ours never has its "markers" renamed or deleted.
TEST(PerDrawingBatch, LinesThatAreNotOursAreNotRead) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> numbers;  // nothing read: no set
  };
  const std::string second_start = "0002.RUN ACAD ACAD C:\\ACAD\\LAYERS\\0002.SCR";
  const std::string earlier_start = "0002.DON ACAD ACAD C:\\ACAD\\LAYERS\\0002.SCR";
  for (const Case& c : {
           Case{"a start line with a fifth word",
                With(kSecondForm, second_start, second_start + " X"),
                {"0001"}},
           Case{"an earlier start line with a word more",
                With(kEarlierForm, earlier_start, earlier_start + " X"),
                {"0001"}},
           Case{"a wrong second ACAD",
                With(kSecondForm, "0002.RUN ACAD ACAD", "0002.RUN ACAD ACADR12"),
                {"0001"}},
           Case{"a drawing without its last line",
                With(kSecondForm,
                     "IF EXIST C:\\ACAD\\LAYERS\\0002.RUN REN C:\\ACAD\\LAYERS\\0002.RUN 0002.DON\r\n", ""),
                {"0001"}},
           Case{"a marker renamed to another drawing's",
                With(kSecondForm, "0002.TDO 0002.RUN", "0002.TDO 0001.RUN"),
                {"0001"}},
           Case{"a drawing in another folder", WithAll(kSecondForm, "LAYERS\\0002", "OTHER\\0002"), {"0001"}},
           Case{"a drawing file named as a marker",
                With(With(kEarlierForm, "NOT EXIST C:\\ACAD\\LAYERS\\0001.DON",
                          "NOT EXIST C:\\ACAD\\PLAN1.DWG"),
                     "done>C:\\ACAD\\LAYERS\\0001.DON", "done>C:\\ACAD\\PLAN1.DWG"),
                {"0002"}},
           Case{"a number that is not one", WithAll(kEarlierForm, "0002", "PLAN"), {"0001"}},
           Case{"a single % in the folder",
                With(kSecondForm, "LAYERS\\0002.SCR", "LAYE%S\\0002.SCR"),
                {"0001"}},
           Case{"commas and case, as DOS reads them",
                With(kSecondForm, "IF EXIST C:\\ACAD\\LAYERS\\0002.RUN ACAD",
                     "if,exist c:\\acad\\layers\\0002.run acad"),
                {"0001", "0002"}},
       }) {
    const auto set = ReadSetBatch(c.text);
    ASSERT_TRUE(set) << c.what;
    EXPECT_EQ(Numbers(*set), c.numbers) << c.what;
  }
  // Drawings before the stamp line, or with two stamps, are no set of ours.
  const std::string stamp = "IF NOT EXIST C:\\ACAD\\LAYERS\\K3Q0ZX7A.SET GOTO NOSET\r\n";
  EXPECT_EQ(ReadSetBatch(With(kSecondForm, stamp, "")), std::nullopt);
  EXPECT_EQ(ReadSetBatch(With(kSecondForm, stamp, stamp + stamp)), std::nullopt);
  EXPECT_EQ(ReadSetBatch(With(kSecondForm, "K3Q0ZX7A.SET GOTO NOSET", "K3Q0ZX7A.SET GOTO NOSET X")),
            std::nullopt);
  EXPECT_EQ(ReadSetBatch(With(kSecondForm, "K3Q0ZX7A.SET", "K3Q0ZX7.SET")), std::nullopt);
}

}  // namespace
}  // namespace mirvadex::batch
