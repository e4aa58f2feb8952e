#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <ctime>
#include <system_error>

#include "platform/dos/dir_listing.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"
#include "platform/dos/dos_names.h"
#include "platform/dos_error.h"

namespace mirvadex::platform {

namespace fs = std::filesystem;
using dos::EntryKind;

namespace {

constexpr int kIllegalFunctionCall = 5;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// PATH as the directory to list and the pattern within it.
struct DirTarget {
  std::string directory;  // a DOS path
  std::string pattern;
};

DirTarget SplitTarget(std::string_view path) {
  std::size_t cut = path.size() >= 2 && path[1] == ':' ? 2 : 0;
  for (std::size_t i = cut; i < path.size(); ++i) {
    if (IsSeparator(path[i])) cut = i + 1;
  }
  DirTarget target{std::string(path.substr(0, cut)), std::string(path.substr(cut))};
  if (target.directory.empty()) target.directory = ".";
  return target;
}

std::tm LocalTime(std::time_t time) {
  std::tm local{};
  ::localtime_r(&time, &local);
  return local;
}

std::optional<dos::ListingEntry> EntryFor(std::string name, const fs::path& host) {
  struct stat st {};
  if (::stat(host.c_str(), &st) != 0) return std::nullopt;
  return dos::ListingEntry{std::move(name), S_ISDIR(st.st_mode), static_cast<std::uintmax_t>(st.st_size),
                           LocalTime(st.st_mtime)};
}

bool ListedBefore(const dos::ListingEntry& a, const dos::ListingEntry& b) {
  return dos::Fields83(a.name) < dos::Fields83(b.name);
}

std::uintmax_t BytesFree(const fs::path& dir) {
  struct statvfs fs_stat {};
  if (::statvfs(dir.c_str(), &fs_stat) != 0) return 0;
  return static_cast<std::uintmax_t>(fs_stat.f_bavail) * fs_stat.f_frsize;
}

}  // namespace

void Dos::RunCommand(std::string_view command_line) {
  if (command_line.size() > dos::kMaxCommandLength) RaiseError(kIllegalFunctionCall);
  const auto dir = dos::ParseDirCommand(command_line);
  if (!dir) RaiseError(kIllegalFunctionCall);
  WriteListing(dir->path, dir->file);
}

void Dos::WriteListing(std::string_view path, std::string_view file) {
  auto output = CreateForWriting(file);

  dos::Listing listing;
  DirTarget target = SplitTarget(path);
  if (target.pattern.find_first_of("*?") == std::string::npos) {
    try {
      if (Find(path).kind == EntryKind::kDirectory) target = {std::string(path), "*.*"};
    } catch (const DosError&) {
    }
  }
  if (target.pattern.empty()) target.pattern = "*.*";
  std::optional<Found> found;
  try {
    found = Find(target.directory);
    if (found->kind != EntryKind::kDirectory) found.reset();
  } catch (const DosError&) {
  }
  const auto pattern = dos::DosPattern::Parse(target.pattern);

  if (found) {
    listing.drive = found->path.drive;
    listing.directory = dos::UpperAscii(dos::JoinAbsolute(found->spelled));
  } else {
    listing.drive =
        path.size() >= 2 && path[1] == ':' ? dos::UpperAscii(path.substr(0, 1))[0] : current_drive_;
    try {
      listing.directory = dos::UpperAscii(
          dos::JoinAbsolute(dos::ParseDosPath(target.directory, current_drive_, current_dirs_).components));
    } catch (const DosError&) {
      listing.directory = dos::UpperAscii(
          target.directory.substr(target.directory.size() >= 2 && target.directory[1] == ':' ? 2 : 0));
    }
  }
  if (found && pattern) {
    listing.entries = ListEntries(*found, *pattern);
    listing.bytes_free = BytesFree(found->real);
  }
  output->Write(dos::FormatListing(listing));
  output->Close();
}

std::vector<dos::ListingEntry> Dos::ListEntries(const Found& dir, const dos::DosPattern& pattern) const {
  std::vector<dos::ListingEntry> entries;
  std::error_code ec;
  for (fs::directory_iterator it(dir.real, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string host_name = it->path().filename().string();
    const auto dos_name = dos::DosSpelling(host_name);
    if (!dos_name || !dos::IsValidDosName(*dos_name)) continue;
    std::string name = dos::UpperAscii(*dos_name);
    if (!pattern.Matches(name)) continue;
    fs::path real;
    try {
      const EntryKind kind = dos::ClassifyEntry(it->path(), dir.drive_real, real);
      if (kind != EntryKind::kFile && kind != EntryKind::kDirectory) continue;
    } catch (const DosError&) {
      continue;  // a link loop
    }
    if (auto entry = EntryFor(std::move(name), real)) entries.push_back(std::move(*entry));
  }
  // Names that differ in case only are one name to DOS.
  std::stable_sort(entries.begin(), entries.end(), ListedBefore);
  entries.erase(std::unique(entries.begin(), entries.end(),
                            [](const auto& a, const auto& b) { return a.name == b.name; }),
                entries.end());
  if (!dir.spelled.empty()) {
    std::vector<dos::ListingEntry> dots;
    for (const std::string name : {".", ".."}) {
      if (!pattern.Matches(name)) continue;
      if (auto entry = EntryFor(name, dir.real / name)) dots.push_back(std::move(*entry));
    }
    entries.insert(entries.begin(), dots.begin(), dots.end());
  }
  return entries;
}

}  // namespace mirvadex::platform
