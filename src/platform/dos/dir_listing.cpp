#include "platform/dos/dir_listing.h"

#include <algorithm>
#include <cstdio>

#include "platform/dos/dos_names.h"

namespace mirvadex::platform::dos {

namespace {

constexpr std::uintmax_t kMaxBytesFree = 9999999999ULL;
constexpr std::string_view kLineEnd = "\r\n";

std::string RightAligned(std::uintmax_t number, std::size_t width) {
  std::string text = std::to_string(number);
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

std::string Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// The listing is read back item by item: a comma would split the line, and
// a control character (a Ctrl-Z above all, which ends the file) would cut it
// short. A directory typed with either is shown without them.
std::string Readable(std::string text) {
  text.erase(std::remove_if(text.begin(), text.end(),
                            [](char c) { return c == ',' || static_cast<unsigned char>(c) < 32; }),
             text.end());
  return text;
}

std::string Header(const Listing& listing) {
  // A drive typed as something other than a letter is shown as "?", for the
  // same reason as Readable().
  const char letter = listing.drive;
  const std::string drive(1, IsLetter(letter) ? letter : '?');
  std::string header(kLineEnd);
  header += " Volume in drive " + drive + " has no label" + std::string(kLineEnd);
  header += " Directory of  " + drive + ":" + Readable(listing.directory);
  header += kLineEnd;
  header += kLineEnd;
  return header;
}

}  // namespace

std::optional<DirCommandLine> ParseDirCommand(std::string_view command_line) {
  const auto start = command_line.find_first_not_of(' ');
  if (start == std::string_view::npos) return std::nullopt;
  command_line.remove_prefix(start);
  if (command_line.size() < 3 || !EqualIgnoringCase(command_line.substr(0, 3), "dir")) return std::nullopt;
  command_line.remove_prefix(3);
  if (!command_line.empty() && command_line.front() != ' ' && command_line.front() != '>')
    return std::nullopt;
  const auto redirect = command_line.rfind('>');
  if (redirect == std::string_view::npos) return std::nullopt;
  DirCommandLine parsed{Trimmed(command_line.substr(0, redirect)),
                        Trimmed(command_line.substr(redirect + 1))};
  if (parsed.file.empty()) return std::nullopt;
  return parsed;
}

std::string EntryLine(const ListingEntry& entry) {
  const std::string fields = Fields83(entry.name);
  std::string line = fields.substr(0, 8) + " " + fields.substr(8);
  line += entry.directory ? std::string(" <DIR>    ") : RightAligned(entry.size, 10);
  const std::tm& t = entry.modified;
  const int hour = t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12;
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, " %02d-%02d-%02d  %2d:%02d%c", (t.tm_mon + 1) % 100, t.tm_mday % 100,
                (t.tm_year % 100 + 100) % 100, hour, t.tm_min % 100, t.tm_hour < 12 ? 'a' : 'p');
  return line + stamp;
}

std::string FormatListing(const Listing& listing) {
  std::string text = Header(listing);
  if (listing.entries.empty()) {
    text += "File not found";
    text += kLineEnd;
    text += kLineEnd;
    return text;
  }
  for (const auto& entry : listing.entries) {
    text += EntryLine(entry);
    text += kLineEnd;
  }
  text += RightAligned(listing.entries.size(), 9) + " File(s) " +
          RightAligned(std::min(listing.bytes_free, kMaxBytesFree), 10) + " bytes free";
  text += kLineEnd;
  return text;
}

}  // namespace mirvadex::platform::dos
