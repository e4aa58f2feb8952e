#include "platform/dos/command_interpreter.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>
#include <variant>

#include "platform/dos/dir_walk.h"
#include "platform/dos/dos.h"
#include "platform/dos/entry_writer.h"
#include "platform/run_time_error.h"

namespace mirvadex::platform::dos {

namespace fs = std::filesystem;

namespace {

using enum ErrorNumber;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// PATH as the directory to list and the pattern within it.
struct DirTarget {
  std::string directory;  // a DOS path
  std::string pattern;
};

DirTarget SplitTarget(std::string_view path) {
  std::size_t cut = path.size() - AfterDrive(path).size();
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
  return UpperCase(AfterDrive(directory));
}

// The entry lines and the summary, or the "File not found" of a listing
// without entries.
void WriteEntries(OutputFile& output, const std::vector<ScannedEntry>& dots,
                  const std::vector<ScannedEntry>& entries, std::uintmax_t bytes_free) {
  if (dots.empty() && entries.empty()) {
    output.Write(kNothingFound);
    return;
  }
  EntryWriter writer(output);
  for (const auto* list : {&dots, &entries}) {
    for (const auto& entry : *list) writer.Add(entry);
  }
  writer.Append(ListingSummary(dots.size() + entries.size(), bytes_free));
  writer.Flush();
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

std::string CommandInterpreter::Run(std::string_view command_line, const WriteTarget* output) {
  if (command_line.size() > kMaxCommandLength) RaiseError(kIllegalFunctionCall);
  const auto dir = ParseDirCommand(command_line);
  if (!dir) RaiseError(kIllegalFunctionCall);
  if (output == nullptr) return WriteListing(dir->path, dos_.ResolveForWriting(dir->file), dir->subfolders);
  const auto named = paths_.Lookup(dir->file);
  const auto* found = std::get_if<Found>(&named);
  if (found == nullptr || !EqualIgnoringCase(found->dos, output->dos())) RaiseError(kIllegalFunctionCall);
  return WriteListing(dir->path, *output, dir->subfolders);
}

std::string CommandInterpreter::WriteListing(std::string_view path, const WriteTarget& file,
                                             bool subfolders) {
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
  // The listing file may be a link onto a file it lists: it is never
  // written over one.
  const auto onto_listed = [&](const auto& lists) {
    if (lists(ListedAs(file.place()))) RaiseError(kPermissionDenied);
  };
  if (found && pattern && subfolders) {
    WriteSubfolderListing(*output, host_, *found, *pattern, paths_.drives().NamesInCp437(found->path.drive),
                          left_out, last_);
    onto_listed([&](const std::vector<std::string>& names) {
      return std::ranges::any_of(
          names, [&](std::string_view name) { return pattern->Matches(name.substr(name.rfind('\\') + 1)); });
    });
  } else if (found) {
    output->Write(ListingHeader(found->path.drive, UpperCase(JoinAbsolute(found->spelled))));
    if (pattern) {
      const auto entries = ListEntries(*found, *pattern, left_out);
      onto_listed([&](const std::vector<std::string>& names) { return Lists(entries, names); });
      WriteEntries(*output, DotEntries(host_, found->real, found->spelled.empty(), *pattern), entries,
                   host_.BytesFree(found->real));
    } else {
      output->Write(kNothingFound);
    }
  } else {
    output->Write(
        ListingHeader(DriveOf(path, paths_.current_drive()),
                      UnfoundDirectory(target.directory, paths_.current_drive(), paths_.current_dirs())));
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
  auto scan = host_.ScanDirectory(*host_.HoldDirectory(dir.real), dir.drive_real, pattern, unnamed);
  last_ = {{dir.real, {}, std::move(scan.links)}};
  left_out.unnamed += scan.case_twins;  // DOS holds one file of a name, whatever its case
  if (!paths_.drives().NamesInCp437(dir.path.drive)) {
    // A script line naming such a file would name no file in DOSBox.
    left_out.outside_ascii += std::erase_if(scan.entries, [](const ScannedEntry& entry) {
      return !entry.directory && OutsideAscii({entry.fields, kFieldsLength});
    });
  }
  return std::move(scan.entries);
}

std::vector<std::string> CommandInterpreter::ListedAs(const FilePlace& place) const {
  const FilePlace::Facts& facts = place.facts();
  std::vector<std::string> names;
  for (const ListedFolder& folder : last_) {
    const auto add = [&](std::string_view host_name) {
      const auto name = DosSpelling(host_name);
      if (name && IsValidDosName(*name)) names.push_back(folder.below + UpperCase(*name));
    };
    if (host_.IdentityOf(folder.dir) == facts.directory) add(facts.name);
    if (!facts.file) continue;
    for (const std::string& link : folder.links) {
      if (host_.IdentityOf(folder.dir / Utf8Path(link)) == facts.file) add(link);
    }
  }
  return names;
}

}  // namespace mirvadex::platform::dos
