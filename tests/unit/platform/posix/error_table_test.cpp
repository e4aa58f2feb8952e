// The error tables a user looks a number up in, docs/errors.md and the manual
// page's ERRORS section, name every number the program knows by its text,
// and no number it does not.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "platform/run_time_error.h"

namespace mirvadex::platform {
namespace {

using Table = std::map<int, std::string>;

std::string ReadSourceFile(const std::string& relative) {
  std::ifstream in(std::string(MIRVADEX_SOURCE_DIR) + "/" + relative, std::ios::binary);
  EXPECT_TRUE(in) << relative << " cannot be read";
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

Table Expected() {
  Table table;
  for (const ErrorEntry& entry : kErrorEntries) table[ToInt(entry.number)] = std::string(entry.text);
  return table;
}

// The number and the text of every line that `entry` matches whole.
Table EntriesOf(const std::string& text, const std::regex& entry) {
  Table table;
  std::istringstream lines(text);
  std::smatch match;
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_match(line, match, entry)) table[std::stoi(match[1])] = match[2];
  }
  return table;
}

// The anchor GitHub gives a heading: lower case, blanks as hyphens, no other
// punctuation.
std::string AnchorOf(const std::string& heading) {
  std::string anchor;
  for (const char c : heading) {
    if (c == ' ') {
      anchor += '-';
    } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') {
      anchor += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  return anchor;
}

TEST(ErrorTables, TheErrorsPageHasASectionForEveryNumberAndItsIndexLinksToIt) {
  const std::string page = ReadSourceFile("docs/errors.md");
  EXPECT_EQ(EntriesOf(page, std::regex(R"(## (\d+) (.+))")), Expected());

  // The index's rows: | [70](#70-permission-denied) | Permission denied | ... |
  const std::regex row(R"(\| \[(\d+)\]\(#([^)]+)\) \| ([^|]+) \|.*)");
  Table index;
  std::istringstream lines(page);
  std::smatch match;
  for (std::string line; std::getline(lines, line);) {
    if (!std::regex_match(line, match, row)) continue;
    index[std::stoi(match[1])] = match[3];
    EXPECT_EQ(match[2], AnchorOf(std::string(match[1]) + " " + std::string(match[3]))) << line;
  }
  EXPECT_EQ(index, Expected());
}

TEST(ErrorTables, TheManualPageHasAnEntryForEveryNumberInItsErrorsSection) {
  const std::string page = ReadSourceFile("docs/mirvadex.1");
  const auto start = page.find("\n.SH ERRORS\n");
  ASSERT_NE(start, std::string::npos) << "no ERRORS section";
  const std::string section = page.substr(start, page.find("\n.SH ", start + 1) - start);
  EXPECT_EQ(EntriesOf(section, std::regex(R"(\.B (\d+) \\\(em (.+))")), Expected());
}

TEST(ErrorText, KnownAndUnknownNumbers) {
  EXPECT_EQ(ErrorText(ErrorNumber::kPathNotFound), "Path not found");
  EXPECT_EQ(ErrorText(ErrorNumber::kInputPastEndOfFile), "Input past end of file");
  EXPECT_EQ(ErrorText(ErrorNumber::kNone), "Unprintable error");
  EXPECT_EQ(ErrorText(static_cast<ErrorNumber>(200)), "Unprintable error");
}

}  // namespace
}  // namespace mirvadex::platform
