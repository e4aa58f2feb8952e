// The built-in dir: the one command line the program issues, and the listing
// it writes, laid out as DOS 4's dir laid it out.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirvadex::platform::dos {

inline constexpr std::size_t kMaxCommandLength = 124;

// "dir PATH > FILE". The last ">" is the redirection, so whatever stands
// before it, other ">" included, is PATH: nothing in it can redirect, pipe or
// chain. Nothing for any other command line.
// A "/S" (any case, blanks before it or none) at the end of PATH is the
// switch that lists the subfolders too; it is taken off the path.
struct DirCommandLine {
  std::string path;
  std::string file;
  bool subfolders = false;
};
std::optional<DirCommandLine> ParseDirCommand(std::string_view command_line);

struct ListingEntry {
  std::string name;  // "PLAN1.DWG", "." or "..", upper case
  bool directory = false;
  std::uintmax_t size = 0;
  std::tm modified{};  // local time
};

struct Listing {
  char drive = 'C';
  std::string directory;  // "\" or "\ACAD\PROJECTS"
  std::vector<ListingEntry> entries;
  std::uintmax_t bytes_free = 0;
};

// " 03-15-91   2:05p": the date and time columns of an entry line.
using Stamp = std::array<char, 17>;
Stamp StampOf(const std::tm& local);

// The stamps of times given as seconds since the epoch, converted to local
// time once for each distinct minute: a directory's files share few minutes.
class StampCache {
 public:
  const Stamp& For(std::int64_t seconds);

 private:
  struct Slot {
    std::int64_t minute = 0;
    bool filled = false;
    Stamp stamp{};
  };
  std::array<Slot, 256> slots_{};
};

// "PLAN1    DWG     20480 03-15-91   2:05p"
std::string EntryLine(const ListingEntry& entry);
// The same line, appended, of an entry given by its 8.3 fields (Fields83).
void AppendEntryLine(std::string& out, std::string_view fields, bool directory, std::uintmax_t size,
                     const Stamp& stamp);

// The parts of a listing, in file order; FormatListing is all of them.
// ListingHeader is the volume line and then the directory's.
std::string ListingHeader(char drive, std::string_view directory);
std::string VolumeHeader(char drive);
std::string DirectoryHeader(char drive, std::string_view directory);
std::string ListingSummary(std::size_t entries, std::uintmax_t bytes_free);
inline constexpr std::string_view kNothingFound = "File not found\r\n\r\n";
// The summaries of a listing with subfolders: a folder's, and the totals
// with the free space after the last folder.
std::string FolderSummary(std::size_t entries, std::uintmax_t bytes);
std::string TotalsSummary(std::size_t entries, std::uintmax_t bytes, std::uintmax_t bytes_free);
// The whole listing with CR LF line ends; without entries, the header block,
// "File not found" and a blank line.
std::string FormatListing(const Listing& listing);

}  // namespace mirvadex::platform::dos
