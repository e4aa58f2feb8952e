#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <optional>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "platform/dos/dir_listing.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"
#include "platform/dos/dos_names.h"
#include "platform/run_time_error.h"

namespace mirvadex::platform {

namespace fs = std::filesystem;
using dos::EntryKind;

namespace {

using enum ErrorNumber;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }
bool HasDrive(std::string_view path) { return path.size() >= 2 && path[1] == ':'; }

// PATH as the directory to list and the pattern within it.
struct DirTarget {
  std::string directory;  // a DOS path
  std::string pattern;
};

DirTarget SplitTarget(std::string_view path) {
  std::size_t cut = HasDrive(path) ? 2 : 0;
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

dos::ListingEntry EntryOf(std::string name, const struct stat& st) {
  return dos::ListingEntry{std::move(name), S_ISDIR(st.st_mode), static_cast<std::uintmax_t>(st.st_size),
                           LocalTime(st.st_mtime)};
}

std::optional<dos::ListingEntry> EntryFor(std::string name, const fs::path& host) {
  struct stat st {};
  if (::stat(host.c_str(), &st) != 0) return std::nullopt;
  return EntryOf(std::move(name), st);
}

// A directory held open for the stats of its entries.
class OpenDirectory {
 public:
  explicit OpenDirectory(const fs::path& path)
      : fd_(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  ~OpenDirectory() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenDirectory(const OpenDirectory&) = delete;
  OpenDirectory& operator=(const OpenDirectory&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// The header of a listing of a directory that is not there: the directory as
// typed, made absolute when it can be.
std::string UnfoundDirectory(std::string_view directory, char current_drive,
                             const std::map<char, std::string>& current_dirs) {
  const auto parsed = dos::TryParseDosPath(directory, current_drive, current_dirs);
  if (const auto* path = std::get_if<dos::DosPath>(&parsed)) {
    return UpperCase(dos::JoinAbsolute(path->components));
  }
  return UpperCase(directory.substr(HasDrive(directory) ? 2 : 0));
}

std::uintmax_t BytesFree(const fs::path& dir) {
  struct statvfs fs_stat {};
  if (::statvfs(dir.c_str(), &fs_stat) != 0) return 0;
  return static_cast<std::uintmax_t>(fs_stat.f_bavail) * fs_stat.f_frsize;
}

// A file that would have matched but that DOS cannot name: a long name, one
// with characters DOS refuses or that code page 437 lacks, a device's name.
// Host names that start with a dot are hidden on the host and not counted.
bool LeftOutFile(int dir_fd, const std::string& host_name, const dos::DosPattern& pattern) {
  if (host_name.starts_with('.') || !pattern.MatchesHostName(host_name)) return false;
  struct stat st {};
  return dir_fd >= 0 && ::fstatat(dir_fd, host_name.c_str(), &st, 0) == 0 && S_ISREG(st.st_mode);
}

// What the interpreter shows when the listing left out names that matched.
std::string LeftOutNotice(std::size_t count) {
  if (count == 0) return {};
  return std::to_string(count) + " matching file(s) left out: names DOS cannot hold";
}

// A directory the listing may not read is an error of its own, never a
// listing without files.
[[noreturn]] void RaiseUnreadable(const std::error_code& ec) {
  RaiseError(ErrorNumberFor(ec.value(), DosOperation::kChangeDir));
}

}  // namespace

std::string Dos::RunCommand(std::string_view command_line) {
  if (command_line.size() > dos::kMaxCommandLength) RaiseError(kIllegalFunctionCall);
  const auto dir = dos::ParseDirCommand(command_line);
  if (!dir) RaiseError(kIllegalFunctionCall);
  return WriteListing(dir->path, dir->file);
}

std::string Dos::WriteListing(std::string_view path, std::string_view file) {
  auto output = CreateForWriting(file);

  DirTarget target = SplitTarget(path);
  if (target.pattern.find_first_of("*?") == std::string::npos && FindDirectory(path)) {
    target = {std::string(path), "*.*"};
  }
  if (target.pattern.empty()) target.pattern = "*.*";
  const auto pattern = dos::DosPattern::Parse(target.pattern);

  dos::Listing listing;
  std::size_t left_out = 0;
  if (const auto found = FindDirectory(target.directory)) {
    listing.drive = found->path.drive;
    listing.directory = UpperCase(dos::JoinAbsolute(found->spelled));
    if (pattern) listing.entries = ListEntries(*found, *pattern, left_out);
    listing.bytes_free = BytesFree(found->real);
  } else {
    listing.drive = HasDrive(path) ? UpperCase(path.substr(0, 1))[0] : current_drive_;
    listing.directory = UnfoundDirectory(target.directory, current_drive_, current_dirs_);
  }
  output->Write(dos::FormatListing(listing));
  output->Close();
  return LeftOutNotice(left_out);
}

std::optional<Dos::Found> Dos::FindDirectory(std::string_view path) const {
  auto lookup = Lookup(path);
  auto* found = std::get_if<Found>(&lookup);
  if (found == nullptr || found->kind != EntryKind::kDirectory) return std::nullopt;
  return std::move(*found);
}

std::vector<dos::ListingEntry> Dos::ListEntries(const Found& dir, const dos::DosPattern& pattern,
                                                std::size_t& left_out) const {
  // Kept with their host names: names that differ in case only are one name
  // to DOS, and the listing shows the one that name opens (the upper-case
  // spelling sorts first).
  struct Listed {
    std::string key;  // the 8.3 fields, then the host name
    dos::ListingEntry entry;
  };
  std::vector<Listed> found;
  const OpenDirectory open_dir(dir.real);
  std::error_code ec;
  for (fs::directory_iterator it(dir.real, ec), end; !ec && it != end; it.increment(ec)) {
    std::string host_name = it->path().filename().string();
    const auto dos_name = dos::DosSpelling(host_name);
    if (!dos_name || !dos::IsValidDosName(*dos_name) || dos::IsDeviceName(*dos_name)) {
      if (LeftOutFile(open_dir.fd(), host_name, pattern)) ++left_out;
      continue;
    }
    std::string name = UpperCase(*dos_name);
    if (!pattern.Matches(name)) continue;
    std::string key = dos::Fields83(name) + host_name;
    // A plain entry needs one stat relative to the open directory; only a
    // link is followed, and then checked to stay on the drive.
    struct stat st {};
    if (open_dir.fd() >= 0 && ::fstatat(open_dir.fd(), host_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISLNK(st.st_mode)) {
      if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))
        found.push_back({std::move(key), EntryOf(std::move(name), st)});
      continue;
    }
    fs::path real;
    const EntryKind kind = dos::ClassifyEntry(it->path(), dir.drive_real, real);
    if (kind != EntryKind::kFile && kind != EntryKind::kDirectory) continue;
    if (auto entry = EntryFor(std::move(name), real)) found.push_back({std::move(key), std::move(*entry)});
  }
  if (ec) RaiseUnreadable(ec);
  std::sort(found.begin(), found.end(), [](const Listed& a, const Listed& b) { return a.key < b.key; });

  std::vector<dos::ListingEntry> entries;
  if (!dir.spelled.empty()) {
    for (const std::string name : {".", ".."}) {
      if (!pattern.Matches(name)) continue;
      if (auto entry = EntryFor(name, dir.real / name)) entries.push_back(std::move(*entry));
    }
  }
  for (auto& [key, entry] : found) {
    if (entries.empty() || entries.back().name != entry.name) {
      entries.push_back(std::move(entry));
    } else if (!entry.directory) {
      ++left_out;  // DOS holds one file of a name, whatever its case
    }
  }
  return entries;
}

}  // namespace mirvadex::platform
