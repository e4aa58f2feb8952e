#include "platform/dos/dos.h"

#include <chrono>
#include <cstdint>
#include <utility>
#include <variant>

namespace mirvadex::platform {

using dos::EntryKind;
using enum ErrorNumber;

void OutputFile::WriteLine(std::string_view text) {
  Write(text);
  Write("\r\n");
}

Dos::Dos(DriveMap drives) : Dos(std::move(drives), MakeHostFiles()) {}

Dos::Dos(DriveMap drives, std::unique_ptr<HostFiles> host)
    : host_(std::move(host)), paths_(std::move(drives), *host_), interpreter_(*this, paths_, *host_) {}

Dos::~Dos() = default;

bool Dos::SameFile(std::string_view a, std::string_view b) const {
  auto first = paths_.Lookup(a);
  auto second = paths_.Lookup(b);
  const auto* x = std::get_if<dos::Found>(&first);
  const auto* y = std::get_if<dos::Found>(&second);
  if (x == nullptr || y == nullptr || x->kind == EntryKind::kOutside || y->kind == EntryKind::kOutside)
    return false;
  return host_->SameFile(x->real, y->real);
}

std::vector<std::string> Dos::ListedAs(std::string_view path) const {
  const auto file = paths_.Lookup(path);
  const auto* found = std::get_if<dos::Found>(&file);
  if (found == nullptr || found->kind != EntryKind::kFile) return {};
  return interpreter_.ListedAs(found->real);
}

Dos::Resolved Dos::Resolve(std::string_view path) const {
  const dos::Found found = paths_.Find(path);
  if (found.kind == EntryKind::kOutside) RaiseError(kFileNotFound);
  return {found.path.drive, found.host, found.dos};
}

std::unique_ptr<InputFile> Dos::OpenForReading(std::string_view path) {
  if (path.empty()) RaiseError(kBadFileName);
  const dos::Found found = paths_.Find(path);
  switch (found.kind) {
    case EntryKind::kFile:
      return host_->OpenForReading(found.real);
    case EntryKind::kMissing:
    case EntryKind::kOutside:
    case EntryKind::kLoop:
      RaiseError(kFileNotFound);
    case EntryKind::kDirectory:
    case EntryKind::kOther:
      break;
  }
  RaiseError(kPathFileAccessError);
}

std::unique_ptr<OutputFile> Dos::CreateForWriting(std::string_view path, dos::Durability durability) {
  if (path.empty()) RaiseError(kBadFileName);
  const dos::Found found = paths_.Find(path);
  // DOS opens the device of a reserved name, whatever the extension: a file
  // written under it on the host would never be what DOS reads.
  const std::string_view name = std::string_view(found.dos).substr(found.dos.rfind('\\') + 1);
  if (dos::IsDeviceName(name)) RaiseError(kBadFileName);
  if (found.kind == EntryKind::kMissing) return host_->CreateReplacing(found.real, false, durability);
  if (found.kind == EntryKind::kFile) return host_->CreateReplacing(found.real, true, durability);
  // A directory, a device, or a link that leads out of the drive.
  RaiseError(kPathFileAccessError);
}

void Dos::DeleteFile(std::string_view path) {
  if (path.empty()) RaiseError(kBadFileName);
  const dos::Found found = paths_.Find(path);
  if (found.kind == EntryKind::kMissing || found.kind == EntryKind::kOutside) RaiseError(kFileNotFound);
  if (found.kind != EntryKind::kFile) RaiseError(kPathFileAccessError);
  host_->Delete(found.host, found.real);
}

void Dos::RenameFile(std::string_view path, std::string_view new_name) {
  if (path.empty() || !dos::IsValidDosName(new_name) || dos::IsDeviceName(new_name)) RaiseError(kBadFileName);
  const dos::Found found = paths_.Find(path);
  if (found.kind == EntryKind::kMissing || found.kind == EntryKind::kOutside) RaiseError(kFileNotFound);
  if (found.kind != EntryKind::kFile) RaiseError(kPathFileAccessError);
  // DOS finds names whatever their case: a name taken in another case is taken.
  const std::string target = found.dos.substr(0, found.dos.rfind('\\') + 1) + std::string(new_name);
  if (paths_.Find(target).kind != EntryKind::kMissing) RaiseError(kFileAlreadyExists);
  host_->Rename(found.host, found.host.parent_path() / Utf8Path(new_name));
}

namespace {

// A run builds a directory in well under a minute, and each file added
// moves its time: one untouched this long belongs to a run that was killed.
constexpr std::int64_t kAbandonedAfterSeconds = 10 * 60;

// A hidden name in `parent` that nothing has: a directory is made there to
// claim one, and removed again, since only its name is wanted.
std::filesystem::path UnusedHiddenName(const HostFiles& host, const std::filesystem::path& parent) {
  const std::filesystem::path name = host.MakeHiddenDirectory(parent);
  host.RemoveDirectory(name);
  return name;
}

}  // namespace

void Dos::RemoveAbandonedDirectories(const std::filesystem::path& parent) const {
  const auto now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  for (const std::string& name : host_->Names(parent)) {
    if (!IsHiddenDirectoryName(name)) continue;
    const auto status = host_->StatusOf(parent / name, false);
    if (!status || status->kind != EntryStatus::Kind::kDirectory) continue;
    if (now - status->modified < kAbandonedAfterSeconds) continue;
    try {
      host_->RemoveDirectory(parent / name);
    } catch (const RunTimeError&) {
      // Left for a later run: it hides from every listing meanwhile.
    }
  }
}

// Some file systems rename a directory and lose what was in it (fusefat
// does). A directory with one file in it is renamed first, where nothing of
// the user's is at stake; a file system that fails this is refused (75)
// before the old set is touched.
void Dos::CheckDirectoriesRenameWhole(const std::filesystem::path& parent) const {
  const auto probe = host_->MakeHiddenDirectory(parent);
  std::filesystem::path renamed;
  const auto remove_probes = [&]() noexcept {
    for (const auto& dir : {probe, renamed}) {
      try {
        if (!dir.empty() && host_->StatusOf(dir, false)) host_->RemoveDirectory(dir);
      } catch (const RunTimeError&) {
        // Hidden, and removed by a later run once it is old.
      }
    }
  };
  bool whole = false;
  try {
    // A full disk, say, is reported as itself.
    host_->WriteNewFile(probe / "PROBE", "probe");
    renamed = UnusedHiddenName(*host_, parent);
    host_->Rename(probe, renamed);
    whole = host_->StatusOf(renamed / "PROBE", false).has_value();
  } catch (const RunTimeError&) {
    remove_probes();
    throw;
  }
  remove_probes();
  if (!whole) RaiseError(kPathFileAccessError);
}

std::unique_ptr<DirectoryReplacement> Dos::ReplaceDirectory(
    std::string_view path, const std::function<bool(std::string_view)>& replaceable) {
  if (path.empty()) RaiseError(kBadFileName);
  const dos::Found found = paths_.Find(path);
  bool exists = false;
  switch (found.kind) {
    case EntryKind::kMissing:
      break;
    case EntryKind::kDirectory:
      // Only what an earlier run put there: never a user's directory.
      for (const std::string& name : host_->Names(found.real)) {
        if (!replaceable(name)) RaiseError(kFileAlreadyExists);
      }
      exists = true;
      break;
    default:
      RaiseError(kFileAlreadyExists);
  }
  const std::filesystem::path parent = found.real.parent_path();
  RemoveAbandonedDirectories(parent);
  CheckDirectoriesRenameWhole(parent);
  auto building = host_->MakeHiddenDirectory(parent);
  return std::make_unique<DirectoryReplacement>(*host_, found.real, exists, std::move(building));
}

DirectoryReplacement::DirectoryReplacement(const HostFiles& host, std::filesystem::path target, bool exists,
                                           std::filesystem::path building)
    : host_(host), target_(std::move(target)), old_exists_(exists), building_(std::move(building)) {}

DirectoryReplacement::~DirectoryReplacement() {
  // The one no longer wanted: the new one unless it was put in place, then
  // the old one set aside. A failure here leaves a hidden directory behind.
  try {
    if (!placed_) {
      host_.RemoveDirectory(building_);
    } else if (!old_aside_.empty()) {
      host_.RemoveDirectory(old_aside_);
    }
  } catch (const RunTimeError&) {
  }
}

void DirectoryReplacement::Add(std::string_view name, std::string_view bytes) {
  if (placed_) RaiseError(kBadFileNameOrNumber);
  host_.WriteNewFile(building_ / std::string(name), bytes);
}

void DirectoryReplacement::PutInPlace() {
  if (placed_) return;
  host_.SyncContents(building_);
  if (old_exists_) {
    old_aside_ = UnusedHiddenName(host_, target_.parent_path());
    host_.Rename(target_, old_aside_);
  }
  try {
    host_.Rename(building_, target_);
  } catch (const RunTimeError&) {
    if (!old_aside_.empty()) host_.Rename(old_aside_, target_);
    old_aside_.clear();
    throw;
  }
  placed_ = true;
}

void DirectoryReplacement::Restore() {
  if (!placed_) return;
  host_.Rename(target_, building_);
  if (!old_aside_.empty()) host_.Rename(old_aside_, target_);
  old_aside_.clear();
  placed_ = false;
}

std::optional<DriveLock> Dos::TryLockDrive(char drive) const {
  const auto root = paths_.drives().Root(drive);
  if (!root) return DriveLock();
  return host_->LockRoot(*root, false);
}

}  // namespace mirvadex::platform
