#include "platform/dos/paths.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <tuple>
#include <utility>

namespace mirvadex::platform {

namespace fs = std::filesystem;

DriveMap DriveMap::FromEnvironment(const fs::path& start_dir) {
  DriveMap drives;
  for (auto& [drive, root] : HostDrives(start_dir)) drives.Map(drive, std::move(root), Origin::kHost);
  for (char drive = 'A'; drive <= 'Z'; ++drive) {
    const std::string variable = std::string("MIRVADEX_DRIVE_") + drive;
    if (auto root = EnvironmentPath(variable.c_str())) drives.Map(drive, std::move(*root));
  }
  if (const char* letters = std::getenv("MIRVADEX_CP437_DRIVES")) {
    for (const char* c = letters; *c != '\0'; ++c) {
      if (IsLetter(*c)) drives.ReadNamesInCp437(*c);
    }
  }
  return drives;
}

void DriveMap::Map(char drive, fs::path root, Origin origin) {
  std::error_code ec;
  auto absolute = fs::absolute(root, ec);
  roots_[UpperChar(drive)] = ec ? std::move(root) : std::move(absolute);
  if (origin == Origin::kHost) {
    host_drives_.insert(UpperChar(drive));
  } else {
    host_drives_.erase(UpperChar(drive));
  }
}

std::optional<fs::path> DriveMap::Root(char drive) const {
  const auto it = roots_.find(UpperChar(drive));
  if (it == roots_.end()) return std::nullopt;
  return it->second;
}

namespace dos {

namespace {

using enum ErrorNumber;

// The entry of `dir` a DOS name stands for: the exact spelling first, else the
// first of the spellings that differ from it in case only.
std::optional<std::string> MatchEntry(const HostFiles& host, const fs::path& dir, std::string_view dos_name) {
  std::string wanted = HostSpelling(dos_name);
  if (auto spelled = host.SpellingIn(dir, wanted)) {
    // A short name of Windows' finds its long one, which is no name of DOS's.
    return EqualIgnoringCase(*spelled, wanted) ? std::move(*spelled) : wanted;
  }
  std::optional<std::string> match;
  for (std::string& name : host.Names(dir)) {
    if (EqualIgnoringCase(name, wanted) && (!match || name < *match)) match = std::move(name);
  }
  return match;
}

}  // namespace

EntryKind ClassifyEntry(const HostFiles& host, const fs::path& entry, const fs::path& drive_real,
                        fs::path& real) {
  auto status = host.StatusOf(entry, false);
  if (!status) return EntryKind::kMissing;
  real = entry;
  if (status->kind == EntryStatus::Kind::kLink) {
    auto followed = host.RealPath(entry);
    if (const auto* failure = std::get_if<ErrorNumber>(&followed)) {
      return *failure == kPathNotFound ? EntryKind::kLoop : EntryKind::kOutside;
    }
    real = std::get<fs::path>(std::move(followed));
    if (!host.Inside(real, drive_real)) return EntryKind::kOutside;
    status = host.StatusOf(real, true);
    if (!status) return EntryKind::kOutside;
  }
  switch (status->kind) {
    case EntryStatus::Kind::kDirectory:
      return EntryKind::kDirectory;
    case EntryStatus::Kind::kFile:
      return EntryKind::kFile;
    case EntryStatus::Kind::kLink:
    case EntryStatus::Kind::kOther:
      break;
  }
  return EntryKind::kOther;
}

DosMisses MissedByDos(const DriveMap& drives, const DosPath& path) {
  const auto& parts = path.components;
  const std::size_t directories = parts.size() - (path.ends_in_name && !parts.empty() ? 1 : 0);
  const auto begin = parts.begin();
  const auto end = begin + static_cast<std::ptrdiff_t>(directories);
  if (!drives.NamesInCp437(path.drive)) {
    if (std::any_of(begin, end, [](const std::string& name) { return OutsideAscii(name); }))
      return DosMisses::kDirectoryOutsideAscii;
    if (directories < parts.size() && OutsideAscii(parts.back())) return DosMisses::kNameOutsideAscii;
  }
  if (JoinAbsolute({begin, end}).size() > kMaxDirectoryLength) return DosMisses::kDirectoryTooLong;
  return DosMisses::kNothing;
}

DosMisses DosPaths::MissedByDos(std::string_view typed) const {
  const auto parsed = TryParseDosPath(typed, current_drive_, current_dirs_);
  const auto* path = std::get_if<DosPath>(&parsed);
  return path == nullptr ? DosMisses::kNothing : dos::MissedByDos(drives_, *path);
}

Outcome<Found> DosPaths::Lookup(std::string_view typed) const {
  Found found;
  auto parsed = TryParseDosPath(typed, current_drive_, current_dirs_);
  if (const auto* failure = std::get_if<ErrorNumber>(&parsed)) return *failure;
  found.path = std::get<DosPath>(std::move(parsed));
  const auto root = drives_.Root(found.path.drive);
  if (!root) return kPathNotFound;
  auto root_real = host_.RealPath(*root);
  if (std::holds_alternative<ErrorNumber>(root_real)) return kPathNotFound;
  found.drive_real = std::get<fs::path>(std::move(root_real));
  const auto root_status = host_.StatusOf(found.drive_real, true);
  if (!root_status || root_status->kind != EntryStatus::Kind::kDirectory) return kPathNotFound;
  const fs::path& drive_real = found.drive_real;

  found.host = *root;
  found.real = drive_real;
  // Where each step out of a directory goes back to.
  std::vector<std::pair<fs::path, fs::path>> above;
  const auto& steps = found.path.steps;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (steps[i] == "..") {
      std::tie(found.host, found.real) = std::move(above.back());
      above.pop_back();
      found.spelled.pop_back();
      found.kind = EntryKind::kDirectory;
      continue;
    }
    const bool name = found.path.ends_in_name && i + 1 == steps.size();
    const auto match = MatchEntry(host_, found.real, steps[i]);
    if (!match) {
      if (!name) return kPathNotFound;
      found.host /= Utf8Path(HostSpelling(steps[i]));
      found.real /= Utf8Path(HostSpelling(steps[i]));
      found.spelled.push_back(steps[i]);
      found.kind = EntryKind::kMissing;
      break;
    }
    fs::path real;
    const EntryKind kind = ClassifyEntry(host_, found.real / Utf8Path(*match), drive_real, real);
    if (kind == EntryKind::kLoop || (!name && kind != EntryKind::kDirectory)) return kPathNotFound;
    above.emplace_back(found.host, found.real);
    found.host /= Utf8Path(*match);
    found.real = std::move(real);
    found.spelled.push_back(DosSpelling(*match).value_or(steps[i]));
    found.kind = kind;
  }
  found.dos = std::string(1, found.path.drive) + ":" + JoinAbsolute(found.spelled);
  if (found.dos.size() > kMaxPathLength) return kBadFileName;
  return found;
}

std::optional<Found> DosPaths::FindDirectory(std::string_view path) const {
  auto lookup = Lookup(path);
  auto* found = std::get_if<Found>(&lookup);
  if (found == nullptr || found->kind != EntryKind::kDirectory) return std::nullopt;
  return std::move(*found);
}

void DosPaths::ChangeDirectory(std::string_view path) {
  if (path.empty()) RaiseError(kPathNotFound);
  auto lookup = Lookup(path);
  if (const auto* failure = std::get_if<ErrorNumber>(&lookup)) {
    RaiseError(*failure == kPathFileAccessError ? kPathFileAccessError : kPathNotFound);
  }
  const auto& found = std::get<Found>(lookup);
  if (found.kind != EntryKind::kDirectory) RaiseError(kPathNotFound);
  host_.CheckEnter(found.real);
  current_dirs_[found.path.drive] = JoinAbsolute(found.spelled);
}

std::string DosPaths::CurrentDirectory(char drive) const {
  const auto it = current_dirs_.find(UpperChar(drive));
  return it == current_dirs_.end() ? "\\" : it->second;
}

}  // namespace dos

}  // namespace mirvadex::platform
