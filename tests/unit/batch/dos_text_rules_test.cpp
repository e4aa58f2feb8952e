#include "batch/dos_text_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "batch/file_formats.h"
#include "batch/text_reader.h"
#include "platform/text.h"

namespace mirvadex::batch {
namespace {

using namespace std::string_literals;
using Found = std::vector<std::pair<DosRule, std::string>>;

// A drive where C:\ACAD\LAYERS and 100% are directories.
bool IsDirectoryHere(std::string_view name) {
  return platform::EqualIgnoringCase(name, "C:\\ACAD\\LAYERS") || name == "100%";
}

// The findings of `bytes`, the same whether the file comes whole or a byte
// at a time.
Found FindingsOf(std::string_view bytes, DosText kind, DosRules rules) {
  Found whole;
  for (const DosTextFinding& f : DosTextFindings(bytes, kind, rules, IsDirectoryHere)) {
    EXPECT_TRUE(f.text.starts_with("line " + std::to_string(f.line) + ":") ||
                f.text.starts_with("line " + std::to_string(f.line) + " holds"))
        << f.text;
    whole.emplace_back(f.rule, f.text);
  }
  Found trickled;
  DosTextRules scan(kind, rules, IsDirectoryHere,
                    [&](DosTextFinding f) { trickled.emplace_back(f.rule, f.text); });
  for (const char c : bytes) scan.Feed(std::string_view(&c, 1));
  scan.Finish();
  EXPECT_EQ(trickled, whole) << "fed a byte at a time";
  return whole;
}

struct Case {
  std::string name;
  std::string bytes;
  Found found;
};

TEST(DosTextRules, ABatchFileAsCommandComRunsIt) {
  const std::string longest(kLongestBatchLine, 'x');
  for (const Case& c : {
           Case{"CR LF lines", "echo off\r\nCD \\ACAD\r\n:END\r\n", {}},
           Case{"LF-only line ends",
                "echo off\ncls\nACAD ACAD C:\\ACAD\\LAYERS.SCR\n",
                {{DosRule::kLineEnd, "line 1: LF-only: DOS reads the whole file as one line: nothing runs"}}},
           Case{"some LF-only line ends",
                "a\r\nb\nc\nd\r\ne\r\nf\n",
                {{DosRule::kLineEnd, "line 2: LF-only: DOS reads lines 2 to 4 as one line"},
                 {DosRule::kLineEnd, "line 6: LF-only: DOS reads the LF as part of the line"}}},
           Case{"a CR inside a line",
                "a\rb\r\n",
                {{DosRule::kLineEnd, "line 1 holds a CR without LF: DOS lines end in CR LF"}}},
           Case{"the longest line", longest + "\r\n" + longest, {}},
           Case{"one character more",
                "a\r\n" + longest + "Z\r\n",
                {{DosRule::kLongLine, "line 2: DOS runs only its first 127 characters: not \"Z\""}}},
           Case{
               "much more",
               longest + "C:\\ACAD\\PROJECTS\\LAYERS.SCR\r\n",
               {{DosRule::kLongLine, "line 1: DOS runs only its first 127 characters: not \"C:\\ACAD...\""}}},
           Case{"a Ctrl-Z before the end",
                "a\r\nb\x1a"
                "c\r\n",
                {{DosRule::kCtrlZ, "line 2: Ctrl-Z ends it there; DOS runs nothing after it"}}},
           Case{"a Ctrl-Z at the end, and padding", "a\r\n\x1a\x1a\r\n \0"s, {}},
           Case{"the same label twice",
                ":END\r\nGOTO END\r\n:end\r\n",
                {{DosRule::kSameLabel, "line 3: GOTO end goes to line 1, the same label"}}},
           Case{"labels the same in 8 characters",
                ": NOACADRUN\r\n:NOACADRUNS\r\n:NOACAD\r\n",
                {{DosRule::kSameLabel, "line 2: GOTO NOACADRUNS goes to line 1, the same in 8 characters"}}},
           Case{"comments and short labels", "::x\r\n::x\r\n:ABC\r\n:ABCD\r\n", {}},
           Case{"labels apart in their 8th character", ":NOACADRA\r\n:NOACADRB\r\n", {}},
           Case{"IF EXIST on a directory",
                "IF EXIST C:\\ACAD\\LAYERS GOTO RUN\r\n",
                {{DosRule::kIfExistFolder,
                  "line 1: IF EXIST C:\\ACAD\\LAYERS: a directory, false in MS-DOS (true in DOSBox); test "
                  "C:\\ACAD\\LAYERS\\NUL"}}},
           Case{"IF EXIST on a directory, after another IF, with @ and a %%",
                "IF NOT EXIST A.COM IF ERRORLEVEL 1 IF NOT EXIST c:\\acad\\layers GOTO X\r\n@if exist 100%% "
                "cd 100%%\r\n",
                {{DosRule::kIfExistFolder,
                  "line 1: IF EXIST c:\\acad\\layers: a directory, false in MS-DOS (true in DOSBox); test "
                  "c:\\acad\\layers\\NUL"},
                 {DosRule::kIfExistFolder,
                  "line 2: IF EXIST 100%: a directory, false in MS-DOS (true in DOSBox); test 100%\\NUL"}}},
           Case{"IF EXIST done right, or not on a name",
                "IF EXIST C:\\ACAD\\LAYERS\\NUL GOTO X\r\nIF EXIST %1 GOTO X\r\nECHO IF EXIST "
                "C:\\ACAD\\LAYERS\r\n"
                "IF A==B IF EXIST C:\\ACAD\\LAYERS GOTO X\r\n",
                {}},
           Case{"no line end at the end, a blank before >", "ECHO x >F\r\nCLS", {}},
       }) {
    EXPECT_EQ(FindingsOf(c.bytes, DosText::kBatch, DosRules::kWhatDosRuns), c.found) << c.name;
  }
}

TEST(DosTextRules, AScriptAsAutoCadReadsIt) {
  for (const Case& c : {
           Case{"CR LF lines", "2\r\nC:\\P1\r\n\r\nEND\r\n0\r\n", {}},
           Case{"LF-only line ends",
                "2\r\nC:\\P1\nlayer\n\r\n0\n",
                {{DosRule::kLineEnd, "line 2: LF-only (to line 4): a DOS script's lines end in CR LF"},
                 {DosRule::kLineEnd, "line 5: LF-only: a DOS script's lines end in CR LF"}}},
           Case{"a CR inside a line",
                "WA\rLLS\r\n",
                {{DosRule::kLineEnd, "line 1 holds CR: AutoCAD takes it as a key press"}}},
           Case{"a Ctrl-Z before the end",
                "2\r\nPL\x1a"
                "AN2\r\n0\r\n",
                {{DosRule::kCtrlZ, "line 2: Ctrl-Z ends it there; no drawing after it is opened"}}},
           // A layer list of any length is one line; labels and IF mean nothing.
           Case{"what only a batch file must not hold",
                std::string(200, 'L') + "\r\n:A\r\n:A\r\nECHO >F\r\n",
                {}},
       }) {
    EXPECT_EQ(FindingsOf(c.bytes, DosText::kScript, DosRules::kWhatDosRuns), c.found) << c.name;
  }
}

// What changes nothing that runs, which this program's own files avoid too.
TEST(DosTextRules, TheStrictestAlsoWants) {
  for (const Case& c : {
           Case{"an end-of-file mark",
                "a\r\n\x1a",
                {{DosRule::kEndMark, "line 2: a Ctrl-Z as the end-of-file mark"}}},
           Case{"no line end at the end",
                "a\r\nb\r",
                {{DosRule::kNoLastLineEnd, "line 2: the last line has no CR LF"}}},
           Case{"a blank before a redirection",
                "ECHO done>F\r\nECHO done >F\r\nSORT\t<F\r\n",
                {{DosRule::kBlankBeforeRedirection,
                  "line 2: a blank before >: MS-DOS keeps it in the command"},
                 {DosRule::kBlankBeforeRedirection,
                  "line 3: a blank before <: MS-DOS keeps it in the command"}}},
       }) {
    EXPECT_EQ(FindingsOf(c.bytes, DosText::kBatch, DosRules::kStrictest), c.found) << c.name;
    EXPECT_EQ(FindingsOf(c.bytes, DosText::kBatch, DosRules::kWhatDosRuns), Found{}) << c.name;
  }
}

// A line no reader takes ends the reading, and the rules with it, at once. A
// CR inside the line counts among its characters, as the reader keeps it.
TEST(DosTextRules, StopWhereTheReaderStops) {
  struct Stop {
    DosText kind;
    std::size_t longest;
    std::vector<DosRule> found;
  };
  for (const Stop& s : {Stop{DosText::kBatch,
                             kLongestBatchLine + DosTextReader::kLookIntoDropped,
                             {DosRule::kLineEnd, DosRule::kLongLine}},
                        Stop{DosText::kScript, DosTextReader::kLongestLine, {DosRule::kLineEnd}}}) {
    std::vector<DosRule> found;
    DosTextRules scan(s.kind, DosRules::kStrictest, nullptr,
                      [&](const DosTextFinding& f) { found.push_back(f.rule); });
    scan.Feed(std::string(s.longest - 1, 'x') + "\r");
    EXPECT_FALSE(scan.done());
    scan.Feed("x");
    EXPECT_TRUE(scan.done());
    scan.Feed(
        "\x1a"
        "text");
    scan.Finish();
    EXPECT_EQ(found, s.found);
  }
}

}  // namespace
}  // namespace mirvadex::batch
