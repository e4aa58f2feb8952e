#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <optional>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "platform/dos/dir_listing.h"
#include "platform/dos/dir_scan.h"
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

constexpr std::size_t kWriteChunk = 64 * 1024;

std::optional<struct stat> StatOf(const fs::path& host) {
  struct stat st {};
  if (::stat(host.c_str(), &st) != 0) return std::nullopt;
  return st;
}

// The "." and ".." entries that head the listing of a directory other than
// the root.
std::vector<dos::ScannedEntry> DotEntries(const fs::path& real, bool root, const dos::DosPattern& pattern) {
  std::vector<dos::ScannedEntry> dots;
  if (root) return dots;
  for (const std::string_view name : {".", ".."}) {
    if (!pattern.Matches(name)) continue;
    if (const auto st = StatOf(real / name)) dots.push_back(dos::EntryFromStat(name, *st));
  }
  return dots;
}

// The entry lines and the summary, or the "File not found" of a listing
// without entries, formatted through one buffer.
void WriteEntries(OutputFile& output, const std::vector<dos::ScannedEntry>& dots,
                  const std::vector<dos::ScannedEntry>& entries, std::uintmax_t bytes_free) {
  if (dots.empty() && entries.empty()) {
    output.Write(dos::kNothingFound);
    return;
  }
  std::string buffer;
  buffer.reserve(kWriteChunk + 128);
  dos::StampCache stamps;
  for (const auto* list : {&dots, &entries}) {
    for (const auto& entry : *list) {
      dos::AppendEntryLine(buffer, std::string_view(entry.fields, dos::kFieldsLength), entry.directory,
                           entry.size, stamps.For(entry.modified));
      buffer += "\r\n";
      if (buffer.size() >= kWriteChunk) {
        output.Write(buffer);
        buffer.clear();
      }
    }
  }
  buffer += dos::ListingSummary(dots.size() + entries.size(), bytes_free);
  output.Write(buffer);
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
bool LeftOutFile(int dir_fd, std::string_view host_name, const dos::DosPattern& pattern) {
  if (host_name.starts_with('.') || !pattern.MatchesHostName(host_name)) return false;
  struct stat st {};
  return ::fstatat(dir_fd, std::string(host_name).c_str(), &st, 0) == 0 && S_ISREG(st.st_mode);
}

// What the interpreter shows when the listing left out names that matched.
std::string LeftOutNotice(std::size_t count) {
  if (count == 0) return {};
  return std::to_string(count) + " matching file(s) left out: names DOS cannot hold";
}

// A directory the listing may not read is an error of its own, never a
// listing without files.
[[noreturn]] void RaiseUnreadable(int host_errno) {
  RaiseError(ErrorNumberFor(host_errno, DosOperation::kChangeDir));
}

}  // namespace

std::string Dos::RunCommand(std::string_view command_line) {
  if (command_line.size() > dos::kMaxCommandLength) RaiseError(kIllegalFunctionCall);
  const auto dir = dos::ParseDirCommand(command_line);
  if (!dir) RaiseError(kIllegalFunctionCall);
  return WriteListing(dir->path, dir->file);
}

std::string Dos::WriteListing(std::string_view path, std::string_view file) {
  // The listing is read back and deleted within moments: it goes to the disk
  // as the file system sees fit.
  auto output = Create(file, dos::Durability::kScratch);

  DirTarget target = SplitTarget(path);
  if (target.pattern.find_first_of("*?") == std::string::npos && FindDirectory(path)) {
    target = {std::string(path), "*.*"};
  }
  if (target.pattern.empty()) target.pattern = "*.*";
  const auto pattern = dos::DosPattern::Parse(target.pattern);

  std::size_t left_out = 0;
  if (const auto found = FindDirectory(target.directory)) {
    output->Write(dos::ListingHeader(found->path.drive, UpperCase(dos::JoinAbsolute(found->spelled))));
    if (pattern) {
      const auto entries = ListEntries(*found, *pattern, left_out);
      WriteEntries(*output, DotEntries(found->real, found->spelled.empty(), *pattern), entries,
                   BytesFree(found->real));
    } else {
      output->Write(dos::kNothingFound);
    }
  } else {
    const char drive = HasDrive(path) ? UpperCase(path.substr(0, 1))[0] : current_drive_;
    output->Write(
        dos::ListingHeader(drive, UnfoundDirectory(target.directory, current_drive_, current_dirs_)));
    output->Write(dos::kNothingFound);
  }
  output->Close();
  return LeftOutNotice(left_out);
}

std::optional<Dos::Found> Dos::FindDirectory(std::string_view path) const {
  auto lookup = Lookup(path);
  auto* found = std::get_if<Found>(&lookup);
  if (found == nullptr || found->kind != EntryKind::kDirectory) return std::nullopt;
  return std::move(*found);
}

std::vector<dos::ScannedEntry> Dos::ListEntries(const Found& dir, const dos::DosPattern& pattern,
                                                std::size_t& left_out) const {
  const OpenDirectory open_dir(dir.real);
  if (open_dir.fd() < 0) RaiseUnreadable(errno);
  // A plain entry needs one stat relative to the open directory; only a link
  // is followed, and then checked to stay on the drive.
  const auto follow = [&dir](std::string_view host_name) -> std::optional<struct stat> {
    fs::path real;
    const EntryKind kind = dos::ClassifyEntry(dir.real / host_name, dir.drive_real, real);
    if (kind != EntryKind::kFile && kind != EntryKind::kDirectory) return std::nullopt;
    return StatOf(real);
  };
  const auto unnamed = [&](std::string_view host_name) {
    if (LeftOutFile(open_dir.fd(), host_name, pattern)) ++left_out;
  };
  auto scan = dos::ScanDirectory(open_dir.fd(), pattern, follow, unnamed);
  if (scan.read_errno != 0) RaiseUnreadable(scan.read_errno);
  left_out += scan.case_twins;  // DOS holds one file of a name, whatever its case
  return std::move(scan.entries);
}

}  // namespace mirvadex::platform
