// The entries of one host directory that dir lists, as every host's read
// gives them (HostFiles::ScanDirectory): compact records sorted by a fixed
// key, names that differ in case only merged. How a host reads a directory
// is its own (posix/dir_scan.h; windows_host_files.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos/dos_names.h"

namespace mirvadex::platform::dos {

// One entry as the listing shows it.
struct ScannedEntry {
  char fields[kFieldsLength];  // the DOS name's 8 + 3 fields, upper case, blank-filled
  bool directory = false;
  std::uint32_t host_name = 0;  // where the host name starts in the scan's names
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // seconds since the epoch
};

// The files and directories of a directory whose host names spell DOS names
// that a pattern matches ("." and ".." are not among them), in DOS order.
// Names that differ in case only are one name to DOS: the one kept is the
// one that name opens, the host name that sorts first, and `case_twins`
// counts the files left out for it, `folder_twins` the directories.
// `names` holds the host names the entries' host_name points into, each
// ended by a NUL; `links_left_out` points there too, at the links that
// matched but were left out (off the drive, nowhere, or to neither file nor
// directory).
struct Scan {
  std::vector<ScannedEntry> entries;
  std::size_t case_twins = 0;
  std::size_t folder_twins = 0;
  // The host names of the files listed through a link: what else than its
  // own name a write could reach them by.
  std::vector<std::string> links;
  std::string names;
  std::vector<std::uint32_t> links_left_out;
};

// Puts `entries` in DOS order, by their fields and then by host name (each
// ended by a NUL in `names`, from an entry's host_name), and keeps the first
// of the names that differ in case only, the one that name opens. How many
// files and how many directories were left out for it.
struct CaseTwins {
  std::size_t files = 0;
  std::size_t folders = 0;
};
CaseTwins SortAndMergeTwins(std::vector<ScannedEntry>& entries, const char* names);

}  // namespace mirvadex::platform::dos
