#include "batch/listing_reader.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "platform/dos/dos_names.h"
#include "platform/run_time_error.h"

namespace mirvadex::batch {

namespace {

constexpr int kCr = '\r';
constexpr int kLf = '\n';

bool Skipped(const std::string& item) {
  return item.empty() || item.front() == '.' || item.find("<DIR>") != std::string::npos;
}

// The bytes a plain item cannot simply take: what ends it, and what is dropped.
constexpr std::array<bool, 256> kEndsOrSkipped = [] {
  std::array<bool, 256> table{};
  for (const unsigned char c : {',', '\r', '\n', '\0', '\x1a'}) table[c] = true;
  return table;
}();

bool EndsOrSkipped(char c) { return kEndsOrSkipped[static_cast<unsigned char>(c)]; }

// The base name: the first eight characters without the blanks that pad them.
std::string BaseName(const std::string& item) {
  std::string name = item.substr(0, 8);
  name.erase(name.find_last_not_of(' ') + 1);
  return name;
}

constexpr std::string_view kDirectoryOf = "Directory of";
constexpr std::string_view kTotals = "Total files listed:";

// "1 file(s)      20480 bytes": no DOS name holds a blank, so no entry line
// starts with a number, a blank and "file(s)".
bool IsFolderSummary(std::string_view item) {
  const auto digits = item.find_first_not_of("0123456789");
  return digits != 0 && digits != std::string_view::npos && item.substr(digits).starts_with(" file(s)");
}

// "Directory of  C:\ACAD\PROJECTS\JOB1" below a top of depth 2: "JOB1\".
std::string FolderBelow(std::string_view header, std::size_t top_depth) {
  std::string_view path = header.substr(kDirectoryOf.size());
  path.remove_prefix(std::min(path.find_first_not_of(' '), path.size()));
  path = platform::dos::AfterDrive(path);
  std::string folder;
  std::size_t depth = 0;
  while (!path.empty()) {
    const auto cut = path.find('\\');
    const std::string_view name = path.substr(0, cut);
    if (!name.empty() && ++depth > top_depth) folder.append(name).push_back('\\');
    if (cut == std::string_view::npos) break;
    path.remove_prefix(cut + 1);
  }
  return folder;
}

}  // namespace

bool ListingReader::Refill() {
  GiveBack();
  window_ = file_.Ahead();
  return !window_.empty();
}

void ListingReader::GiveBack() {
  file_.Skip(next_);
  window_.remove_prefix(next_);
  next_ = 0;
}

bool ListingReader::AtEnd() {
  const bool at_end = Peek() == kEnd;
  GiveBack();
  return at_end;
}

void ListingReader::TakeLineEnd() {
  if (Peek() == kLf) Get();
}

std::string ListingReader::ReadItem() {
  std::string item;
  ReadItem(item);
  return item;
}

void ListingReader::ReadItem(std::string& item) {
  item.clear();
  while (Peek() == ' ') Get();
  if (Peek() == kEnd) {
    GiveBack();
    platform::RaiseError(platform::ErrorNumber::kInputPastEndOfFile);
  }
  if (Peek() == '"') {
    Get();
    ReadQuoted(item);
  } else {
    ReadPlain(item);
  }
  GiveBack();
}

void ListingReader::ReadQuoted(std::string& item) {
  for (int c = Get(); c != kEnd && c != '"'; c = Get()) item.push_back(static_cast<char>(c));
  while (Peek() == ' ') Get();
  if (Peek() == ',') {
    Get();
  } else if (Peek() == kCr) {
    Get();
    TakeLineEnd();
  }
}

void ListingReader::TakeOrdinary(std::string& item) {
  const std::size_t start = next_;
  while (next_ < window_.size() && !EndsOrSkipped(window_[next_])) ++next_;
  item.append(window_.data() + start, next_ - start);
}

void ListingReader::ReadPlain(std::string& item) {
  for (;;) {
    TakeOrdinary(item);
    const int c = Get();
    if (c == kEnd || c == ',') break;
    if (c == kCr) {
      TakeLineEnd();
      break;
    }
    if (c == kLf) {
      // A stray LF is no line end; a CR right behind it goes with it.
      if (Peek() == kCr) Get();
      continue;
    }
    if (c == 0) continue;
    item.push_back(static_cast<char>(c));
  }
  item.erase(0, item.find_first_not_of(" \t"));
  item.erase(item.find_last_not_of(' ') + 1);
}

std::vector<std::string> ReadDrawingList(platform::InputFile& file) {
  constexpr std::size_t kHeaderLines = 2;
  constexpr std::size_t kSummaryLines = 1;
  ListingReader reader(file);
  std::vector<std::string> stored;
  // Room from the start for a name a line of the built-in dir's listing, so
  // that a long list never stands in memory twice while it grows.
  constexpr std::uintmax_t kEntryLineBytes = 41;
  constexpr std::uintmax_t kMostReserved = std::uintmax_t{1} << 22;
  stored.reserve(static_cast<std::size_t>(std::min(file.SizeHint() / kEntryLineBytes, kMostReserved)) +
                 kSummaryLines);
  std::string item;
  std::size_t headers = 0;  // the header lines are read past, never kept
  for (;;) {
    reader.ReadItem(item);
    if (Skipped(item)) continue;  // no end test here: a trailing blank line runs into error 62
    if (headers < kHeaderLines) {
      ++headers;
    } else {
      stored.push_back(BaseName(item));
    }
    if (reader.AtEnd()) break;
  }
  if (stored.size() <= kSummaryLines) return {};
  stored.pop_back();
  return stored;
}

std::vector<std::string> ReadDrawingTree(platform::InputFile& file, std::size_t top_depth) {
  ListingReader reader(file);
  std::vector<std::string> drawings;
  std::string item;
  std::string folder;
  bool in_folder = false;  // the volume lines come before the first folder's header
  bool totals = false;
  for (;;) {
    reader.ReadItem(item);
    if (Skipped(item)) continue;  // as in ReadDrawingList, a trailing blank line runs into error 62
    if (item.starts_with(kDirectoryOf) && !totals) {
      folder = FolderBelow(item, top_depth);
      in_folder = true;
    } else if (totals || !in_folder) {
      // the volume lines, or the totals and the free space
    } else if (item == kTotals) {
      totals = true;
    } else if (!IsFolderSummary(item)) {
      drawings.push_back(folder + BaseName(item));
    }
    if (reader.AtEnd()) break;
  }
  if (!totals) platform::RaiseError(platform::ErrorNumber::kInputPastEndOfFile);
  return drawings;
}

}  // namespace mirvadex::batch
