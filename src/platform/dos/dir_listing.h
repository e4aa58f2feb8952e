// The built-in dir: the one command line the program issues, and the listing
// it writes, laid out as DOS 4's dir laid it out.
#pragma once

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
struct DirCommandLine {
  std::string path;
  std::string file;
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

// "PLAN1    DWG     20480 03-15-91   2:05p"
std::string EntryLine(const ListingEntry& entry);
// The whole listing with CR LF line ends; without entries, the header block,
// "File not found" and a blank line.
std::string FormatListing(const Listing& listing);

}  // namespace mirvadex::platform::dos
