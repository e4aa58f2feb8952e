#include "platform/dos/dir_listing.h"

#include <algorithm>
#include <cstring>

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

// Two digits of a number below 100.
void PutTwoDigits(char* at, int number) {
  at[0] = static_cast<char>('0' + number / 10);
  at[1] = static_cast<char>('0' + number % 10);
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
  while (parsed.path.size() >= 2 &&
         EqualIgnoringCase(std::string_view(parsed.path).substr(parsed.path.size() - 2), "/S")) {
    parsed.subfolders = true;
    parsed.path = Trimmed(std::string_view(parsed.path).substr(0, parsed.path.size() - 2));
  }
  return parsed;
}

// The local time of `time`; false when its zone's offset is not whole minutes.
bool LocalTime(std::time_t time, std::tm& local) {
#ifdef _WIN32
  // Windows knows no local mean times: every zone is offset by whole minutes.
  return localtime_s(&local, &time) == 0;
#else
  ::localtime_r(&time, &local);
  return local.tm_gmtoff % 60 == 0;
#endif
}

Stamp StampOf(const std::tm& t) {
  Stamp stamp;
  std::memcpy(stamp.data(), " MM-DD-YY  HH:MMa", stamp.size());
  PutTwoDigits(&stamp[1], (t.tm_mon + 1) % 100);
  PutTwoDigits(&stamp[4], t.tm_mday % 100);
  PutTwoDigits(&stamp[7], (t.tm_year % 100 + 100) % 100);
  const int hour = t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12;
  PutTwoDigits(&stamp[11], hour);
  if (hour < 10) stamp[11] = ' ';
  PutTwoDigits(&stamp[14], t.tm_min % 100);
  stamp[16] = t.tm_hour < 12 ? 'a' : 'p';
  return stamp;
}

const Stamp& StampCache::For(std::int64_t seconds) {
  const std::int64_t minute = seconds >= 0 ? seconds / 60 : -((59 - seconds) / 60);
  Slot& slot = slots_[static_cast<std::size_t>(minute) % slots_.size()];
  if (slot.filled && slot.minute == minute) return slot.stamp;
  std::tm local{};
  // Zones change their offset on whole minutes, by whole minutes, so one UTC
  // minute is one local minute; only a local mean time (seconds in its
  // offset) is converted afresh every time.
  slot.filled = LocalTime(static_cast<std::time_t>(seconds), local);
  slot.minute = minute;
  slot.stamp = StampOf(local);
  return slot.stamp;
}

void AppendEntryLine(std::string& out, std::string_view fields, bool directory, std::uintmax_t size,
                     const Stamp& stamp) {
  out.append(fields.substr(0, 8));
  out.push_back(' ');
  out.append(fields.substr(8, 3));
  if (directory) {
    out.append(" <DIR>    ");
  } else {
    char digits[24];
    char* end = digits + sizeof digits;
    char* at = end;
    do {
      *--at = static_cast<char>('0' + size % 10);
      size /= 10;
    } while (size != 0);
    const auto length = static_cast<std::size_t>(end - at);
    if (length < 10) out.append(10 - length, ' ');
    out.append(at, length);
  }
  out.append(stamp.data(), stamp.size());
}

std::string EntryLine(const ListingEntry& entry) {
  std::string line;
  AppendEntryLine(line, Fields83(entry.name), entry.directory, entry.size, StampOf(entry.modified));
  return line;
}

namespace {
// A drive typed as something other than a letter is shown as "?", for the
// same reason as Readable().
std::string DriveLetter(char drive) { return std::string(1, IsLetter(drive) ? drive : '?'); }
}  // namespace

std::string VolumeHeader(char drive) {
  return std::string(kLineEnd) + " Volume in drive " + DriveLetter(drive) + " has no label" +
         std::string(kLineEnd);
}

std::string DirectoryHeader(char drive, std::string_view directory) {
  std::string header = " Directory of  " + DriveLetter(drive) + ":" + Readable(std::string(directory));
  header += kLineEnd;
  header += kLineEnd;
  return header;
}

std::string ListingHeader(char drive, std::string_view directory) {
  return VolumeHeader(drive) + DirectoryHeader(drive, directory);
}

std::string FolderSummary(std::size_t entries, std::uintmax_t bytes) {
  return RightAligned(entries, 9) + " file(s) " + RightAligned(bytes, 14) + " bytes" + std::string(kLineEnd);
}

std::string TotalsSummary(std::size_t entries, std::uintmax_t bytes, std::uintmax_t bytes_free) {
  return "Total files listed:" + std::string(kLineEnd) + FolderSummary(entries, bytes) +
         RightAligned(std::min(bytes_free, kMaxBytesFree), 32) + " bytes free" + std::string(kLineEnd);
}

std::string ListingSummary(std::size_t entries, std::uintmax_t bytes_free) {
  return RightAligned(entries, 9) + " File(s) " + RightAligned(std::min(bytes_free, kMaxBytesFree), 10) +
         " bytes free" + std::string(kLineEnd);
}

std::string FormatListing(const Listing& listing) {
  std::string text = ListingHeader(listing.drive, listing.directory);
  if (listing.entries.empty()) return text + std::string(kNothingFound);
  for (const auto& entry : listing.entries) {
    text += EntryLine(entry);
    text += kLineEnd;
  }
  return text + ListingSummary(listing.entries.size(), listing.bytes_free);
}

}  // namespace mirvadex::platform::dos
