// What dir lists of one folder beyond its matching entries, and the walk of
// dir /S through the folders below it.
//
// The layout of a listing with subfolders, after DOS 5's dir /S, all lines
// ended by CR LF:
//
//   (empty line)
//    Volume in drive C has no label
//    Directory of  C:\ACAD\PROJECTS          for each folder with a match,
//   (empty line)                              depth-first, the folders of
//   PLAN1    DWG     20480 03-15-91   2:05p   one folder in DOS order
//           1 file(s)          20480 bytes    9 + 14 wide, right-aligned
//   (empty line)
//    Directory of  C:\ACAD\PROJECTS\JOB1
//   ...
//   Total files listed:
//           2 file(s)          40960 bytes
//                           12345678 bytes free   32 wide
//
// A folder's entries are those of a plain listing, in its order and format
// (its matching directories and, but for the root, "." and ".." where the
// pattern matches them). A walk without a match anywhere writes what a plain
// listing without one writes: the header block of the top folder, "File not
// found" and an empty line.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dir_scan.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/host_files.h"
#include "platform/dos/paths.h"

namespace mirvadex::platform::dos {

// What a listing left out that the user may have meant: matching files
// whose names DOS cannot hold at all, names outside ASCII on a drive whose
// DOS spells them its own way, and with /S the files below the deepest
// directory DOS enters and the folders not entered (WriteSubfolderListing).
struct LeftOut {
  std::size_t unnamed = 0;
  std::size_t outside_ascii = 0;
  std::size_t long_paths = 0;
  std::size_t folders = 0;
};

// The line the interpreter shows for what was left out; empty when nothing was.
std::string LeftOutNotice(const LeftOut& left_out);

// Whether a name DOS cannot hold is a matching file's (links followed):
// directories and devices are not counted, nor host names that start with a
// dot, which the host hides.
bool LeftOutFile(const HostFiles& host, const std::filesystem::path& dir, std::string_view host_name,
                 const DosPattern& pattern);

// The "." and ".." entries that head the listing of a directory other than
// the root.
std::vector<ScannedEntry> DotEntries(const HostFiles& host, const std::filesystem::path& real, bool root,
                                     const DosPattern& pattern);

// A folder a listing went through, for finding the listed files that a write
// elsewhere would change: its real path, its path below the listed directory
// as the listing names it ("" or "JOB1\SITE\"), and the host names of its
// files listed through links.
struct ListedFolder {
  std::filesystem::path dir;
  std::string below;
  std::vector<std::string> links;
};

// The listing with subfolders of `top` into `output`, in the layout above;
// `listed` gets every folder whose entries it holds.
// A folder is entered when DOS can name it and reach it: not one whose name
// DOS cannot hold or the host hides (a leading dot), not a link that leads
// out of `top` (off the drive, up or aside), not a folder already listed by
// another way (a link back),
// not one whose directory would be longer than kMaxDirectoryLength (the
// drawings in it are counted as left out), and, unless `cp437_names`, not
// one whose name is outside ASCII, whose drawings are left out as in a plain
// listing. A folder below the top that may not be read, or may be read but
// not entered, is left out too, and so are the folders whose names differ
// from another's in case only, of which DOS holds one. Each folder left out
// is counted in `left_out`. Each folder is entered from the one above it
// (HostFiles::EnterFolder) and read only while it is still what was looked
// at, so a folder swapped for a link meanwhile leads nowhere else.
// The listing is written folder by folder: only the entries of the few
// folders read ahead of their turn are held.
void WriteSubfolderListing(OutputFile& output, const HostFiles& host, const Found& top,
                           const DosPattern& pattern, bool cp437_names, LeftOut& left_out,
                           std::vector<ListedFolder>& listed);

}  // namespace mirvadex::platform::dos
