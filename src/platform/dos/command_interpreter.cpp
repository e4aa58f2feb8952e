#include "platform/dos/command_interpreter.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>
#include <variant>

#include "platform/dos/dos.h"
#include "platform/run_time_error.h"

namespace mirvadex::platform::dos {

namespace fs = std::filesystem;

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

// The header of a listing of a directory that is not there: the directory as
// typed, made absolute when it can be.
std::string UnfoundDirectory(std::string_view directory, char current_drive,
                             const std::map<char, std::string>& current_dirs) {
  const auto parsed = TryParseDosPath(directory, current_drive, current_dirs);
  if (const auto* path = std::get_if<DosPath>(&parsed)) {
    return UpperCase(JoinAbsolute(path->components));
  }
  return UpperCase(directory.substr(HasDrive(directory) ? 2 : 0));
}

// Whether a left-out name is a file's (links followed): directories and
// devices are not counted. Host names that start with a dot are hidden on
// the host and never counted.
bool LeftOutFile(const HostFiles& host, const fs::path& dir, std::string_view host_name,
                 const DosPattern& pattern) {
  if (host_name.starts_with('.') || !pattern.MatchesHostName(host_name)) return false;
  const auto status = host.StatusOf(dir / Utf8Path(host_name), true);
  return status && status->kind == EntryStatus::Kind::kFile;
}

constexpr std::size_t kWriteChunk = 64 * 1024;

ScannedEntry EntryFromStatus(std::string_view name, const EntryStatus& status) {
  ScannedEntry entry;
  const std::string fields = Fields83(name);
  std::copy_n(fields.data(), kFieldsLength, entry.fields);
  entry.directory = status.kind == EntryStatus::Kind::kDirectory;
  entry.size = status.size;
  entry.modified = status.modified;
  return entry;
}

// The "." and ".." entries that head the listing of a directory other than
// the root.
std::vector<ScannedEntry> DotEntries(const HostFiles& host, const fs::path& real, bool root,
                                     const DosPattern& pattern) {
  std::vector<ScannedEntry> dots;
  if (root) return dots;
  for (const std::string_view name : {".", ".."}) {
    if (!pattern.Matches(name)) continue;
    if (const auto status = host.StatusOf(real / name, true)) dots.push_back(EntryFromStatus(name, *status));
  }
  return dots;
}

// The entry lines and the summary, or the "File not found" of a listing
// without entries, formatted through one buffer.
void WriteEntries(OutputFile& output, const std::vector<ScannedEntry>& dots,
                  const std::vector<ScannedEntry>& entries, std::uintmax_t bytes_free) {
  if (dots.empty() && entries.empty()) {
    output.Write(kNothingFound);
    return;
  }
  std::string buffer;
  buffer.reserve(kWriteChunk + 128);
  StampCache stamps;
  for (const auto* list : {&dots, &entries}) {
    for (const auto& entry : *list) {
      AppendEntryLine(buffer, std::string_view(entry.fields, kFieldsLength), entry.directory, entry.size,
                      stamps.For(entry.modified));
      buffer += "\r\n";
      if (buffer.size() >= kWriteChunk) {
        output.Write(buffer);
        buffer.clear();
      }
    }
  }
  buffer += ListingSummary(dots.size() + entries.size(), bytes_free);
  output.Write(buffer);
}

// What the interpreter shows when the listing left out names that matched.
std::string LeftOutNotice(const LeftOut& left) {
  const std::size_t total = left.unnamed + left.outside_ascii;
  if (total == 0) return {};
  const std::string notice = std::to_string(total) + " matching file(s) left out: ";
  if (left.outside_ascii == 0) return notice + "names DOS cannot hold";
  if (left.unnamed == 0) return notice + "names outside ASCII";
  return notice + "names DOS cannot hold (" + std::to_string(left.unnamed) + "), outside ASCII (" +
         std::to_string(left.outside_ascii) + ")";
}

// A DOS name with a character outside ASCII, which each DOS spells its own
// way on the host (code page 437 on FAT media, the host's bytes in DOSBox).
bool OutsideAscii(const ScannedEntry& entry) {
  return std::ranges::any_of(entry.fields, [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// Whether one of `names` (DOS names) is a file of the listing.
bool Lists(const std::vector<ScannedEntry>& entries, const std::vector<std::string>& names) {
  return std::ranges::any_of(names, [&](const std::string& name) {
    const std::string fields = Fields83(name);
    return std::ranges::any_of(entries, [&](const ScannedEntry& entry) {
      return !entry.directory && std::string_view(entry.fields, kFieldsLength) == fields;
    });
  });
}

}  // namespace

std::string CommandInterpreter::Run(std::string_view command_line) {
  if (command_line.size() > kMaxCommandLength) RaiseError(kIllegalFunctionCall);
  const auto dir = ParseDirCommand(command_line);
  if (!dir) RaiseError(kIllegalFunctionCall);
  return WriteListing(dir->path, dir->file);
}

std::string CommandInterpreter::WriteListing(std::string_view path, std::string_view file) {
  last_ = {};
  // The listing is read back and deleted within moments: it goes to the disk
  // as the file system sees fit.
  auto output = dos_.CreateForWriting(file, Durability::kScratch);

  DirTarget target = SplitTarget(path);
  // A path without wildcards that names a directory lists all of it.
  std::optional<Found> found;
  if (target.pattern.find_first_of("*?") == std::string::npos) found = paths_.FindDirectory(path);
  if (found) {
    target = {std::string(path), "*.*"};
  } else {
    found = paths_.FindDirectory(target.directory);
  }
  if (target.pattern.empty()) target.pattern = "*.*";
  const auto pattern = DosPattern::Parse(target.pattern);

  LeftOut left_out;
  if (found) {
    output->Write(ListingHeader(found->path.drive, UpperCase(JoinAbsolute(found->spelled))));
    if (pattern) {
      const auto entries = ListEntries(*found, *pattern, left_out);
      // The listing file may be a link onto a file it lists: it is never
      // written over one.
      const auto listing = paths_.Lookup(file);
      const auto* listing_file = std::get_if<Found>(&listing);
      if (listing_file != nullptr && listing_file->kind == EntryKind::kFile &&
          Lists(entries, ListedAs(listing_file->real))) {
        RaiseError(kPermissionDenied);
      }
      WriteEntries(*output, DotEntries(host_, found->real, found->spelled.empty(), *pattern), entries,
                   host_.BytesFree(found->real));
    } else {
      output->Write(kNothingFound);
    }
  } else {
    const char drive = HasDrive(path) ? UpperCase(path.substr(0, 1))[0] : paths_.current_drive();
    output->Write(ListingHeader(
        drive, UnfoundDirectory(target.directory, paths_.current_drive(), paths_.current_dirs())));
    output->Write(kNothingFound);
  }
  output->Close();
  return LeftOutNotice(left_out);
}

std::vector<ScannedEntry> CommandInterpreter::ListEntries(const Found& dir, const DosPattern& pattern,
                                                          LeftOut& left_out) {
  const auto unnamed = [&](std::string_view host_name) {
    if (LeftOutFile(host_, dir.real, host_name, pattern)) ++left_out.unnamed;
  };
  auto scan = host_.ScanDirectory(dir.real, dir.drive_real, pattern, unnamed);
  last_ = {dir.real, std::move(scan.links)};
  left_out.unnamed += scan.case_twins;  // DOS holds one file of a name, whatever its case
  if (!paths_.drives().NamesInCp437(dir.path.drive)) {
    // A script line naming such a file would name no file in DOSBox.
    left_out.outside_ascii += std::erase_if(
        scan.entries, [](const ScannedEntry& entry) { return !entry.directory && OutsideAscii(entry); });
  }
  return std::move(scan.entries);
}

std::vector<std::string> CommandInterpreter::ListedAs(const fs::path& real) const {
  std::vector<std::string> names;
  if (last_.dir.empty()) return names;
  const auto add = [&](std::string_view host_name) {
    const auto name = DosSpelling(host_name);
    if (name && IsValidDosName(*name)) names.push_back(UpperCase(*name));
  };
  if (host_.SameFile(real.parent_path(), last_.dir)) {
    const std::u8string leaf = real.filename().u8string();
    add(std::string(leaf.begin(), leaf.end()));
  }
  for (const std::string& link : last_.links) {
    if (host_.SameFile(last_.dir / Utf8Path(link), real)) add(link);
  }
  return names;
}

}  // namespace mirvadex::platform::dos
