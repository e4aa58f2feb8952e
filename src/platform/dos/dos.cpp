#include "platform/dos/dos.h"

#include <chrono>
#include <cstdint>
#include <utility>
#include <variant>

#include "platform/dos/command_interpreter.h"
#include "platform/dos/set_swap.h"
#include "platform/text.h"

namespace mirvadex::platform {

using dos::EntryKind;
using enum ErrorNumber;

void OutputFile::WriteLine(std::string_view text) {
  Write(text);
  Write("\r\n");
}

Dos::Dos(DriveMap drives) : Dos(std::move(drives), MakeHostFiles()) {}

Dos::Dos(DriveMap drives, std::unique_ptr<HostFiles> host)
    : host_(std::move(host)),
      paths_(std::move(drives), *host_),
      interpreter_(std::make_unique<dos::CommandInterpreter>(*this, paths_, *host_)) {}

Dos::~Dos() = default;

WriteTarget::WriteTarget(std::string dos, std::unique_ptr<FilePlace> place)
    : dos_(std::move(dos)), place_(std::move(place)) {
  const std::string& host_name = place_->facts().name;
  real_name_ = dos::DosSpelling(host_name).value_or(host_name);
}

std::string_view WriteTarget::given_name() const {
  return std::string_view(dos_).substr(dos_.rfind('\\') + 1);
}

bool Dos::SameFile(const WriteTarget& a, const WriteTarget& b) const {
  const auto& x = a.place().facts();
  const auto& y = b.place().facts();
  if (x.directory == y.directory && EqualIgnoringCase(x.name, y.name)) return true;
  return x.file && x.file == y.file;
}

bool Dos::HasBeside(const WriteTarget& file, std::string_view name) const {
  const std::string host_name = dos::HostSpelling(name);
  for (const std::string& entry : file.place().Names()) {
    if (EqualIgnoringCase(entry, host_name)) return true;
  }
  return false;
}

std::vector<std::string> Dos::ListedAs(const WriteTarget& file) const {
  return interpreter_->ListedAs(file.place());
}

std::string Dos::RunCommand(std::string_view command_line, const WriteTarget* output) {
  return interpreter_->Run(command_line, output);
}

Dos::Resolved Dos::Resolve(std::string_view path) const {
  const dos::Found found = paths_.Find(path);
  if (found.kind == EntryKind::kOutside) RaiseError(kFileNotFound);
  return {found.path.drive, found.host, found.dos};
}

std::unique_ptr<InputFile> Dos::OpenForReading(std::string_view path) const {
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

std::unique_ptr<InputFile> Dos::OpenForReading(const WriteTarget& file) const {
  return file.place().OpenForReading();
}

WriteTarget Dos::ResolveForWriting(std::string_view path) const {
  if (path.empty()) RaiseError(kBadFileName);
  const dos::Found found = paths_.Find(path);
  // DOS opens the device of a reserved name, whatever the extension: a file
  // written under it on the host would never be what DOS reads.
  const std::string_view name = std::string_view(found.dos).substr(found.dos.rfind('\\') + 1);
  if (dos::IsDeviceName(name)) RaiseError(kBadFileName);
  // A directory, a device, or a link that leads out of the drive.
  if (found.kind != EntryKind::kMissing && found.kind != EntryKind::kFile) RaiseError(kPathFileAccessError);
  return WriteTarget(found.dos, host_->Place(found.real));
}

std::unique_ptr<OutputFile> Dos::CreateForWriting(std::string_view path, dos::Durability durability) {
  return CreateForWriting(ResolveForWriting(path), durability);
}

std::unique_ptr<OutputFile> Dos::CreateForWriting(const WriteTarget& file, dos::Durability durability) {
  return file.place().Replace(durability);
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
  const std::int64_t now =
      EpochSeconds(std::chrono::time_point_cast<HostTime::duration>(std::chrono::system_clock::now()));
  for (const std::string& name : host_->Names(parent)) {
    if (!IsHiddenDirectoryName(name)) continue;
    const auto status = host_->StatusOf(parent / name, false);
    if (!status || status->kind != EntryStatus::Kind::kDirectory) continue;
    if (now - EpochSeconds(status->modified) < kAbandonedAfterSeconds) continue;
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

std::unique_ptr<SetSwap> Dos::ReplaceSet(std::string_view folder, const WriteTarget& script, std::string id,
                                         SetRules rules) {
  if (folder.empty()) RaiseError(kBadFileName);
  const dos::Found found = paths_.Find(folder);
  bool had_folder = false;
  if (found.kind == EntryKind::kDirectory) {
    // Only a set of this program's, and never a folder reached through a
    // link: what waits aside is always the folder itself.
    const auto status = host_->StatusOf(found.host, false);
    if (!status || status->kind != EntryStatus::Kind::kDirectory ||
        !rules.replaceable(FolderView(*host_, found.real)))
      RaiseError(kFileAlreadyExists);
    had_folder = true;
  } else if (found.kind != EntryKind::kMissing) {
    RaiseError(kFileAlreadyExists);
  }
  const std::filesystem::path parent = found.real.parent_path();
  const dos::SwapPaths at(found.real);
  // Recovery comes first; whatever it could not put right stays as it is.
  if (host_->StatusOf(at.journal, false) || host_->StatusOf(at.aside, false)) RaiseError(kFileAlreadyExists);
  RemoveAbandonedDirectories(parent);
  CheckDirectoriesRenameWhole(parent);
  if (host_->StatusOf(at.fresh, false)) host_->RemoveDirectory(at.fresh);
  host_->MakeDirectory(at.fresh);
  return std::make_unique<SetSwap>(*host_, found.real, had_folder, script, std::move(id), std::move(rules));
}

std::vector<InterruptedSwap> Dos::InterruptedSwaps(std::string_view directory) const {
  std::vector<InterruptedSwap> swaps;
  const auto dir = paths_.FindDirectory(directory);
  if (!dir) return swaps;
  for (const std::string& name : host_->Names(dir->real)) {
    const auto folder = dos::JournalOf(name);
    if (!folder) continue;
    if (auto id = dos::JournalId(*host_, dir->real / Utf8Path(name))) {
      const std::string at = dir->dos.ends_with('\\') ? dir->dos : dir->dos + "\\";
      swaps.push_back({at + dos::DosSpelling(*folder).value_or(*folder), std::move(*id)});
    }
  }
  return swaps;
}

void Dos::RecoverSwaps(std::string_view directory, const SetRules& rules) {
  const auto dir = paths_.FindDirectory(directory);
  if (!dir) return;
  // One read of the directory, which may hold the drawings themselves.
  std::vector<std::string> journals;
  std::vector<std::string> fresh;
  for (std::string& name : host_->Names(dir->real)) {
    if (auto folder = dos::JournalOf(name)) journals.push_back(std::move(*folder));
    if (auto folder = dos::NewFolderOf(name)) fresh.push_back(std::move(*folder));
  }
  for (const std::string& folder : journals) dos::Recover(*host_, dir->real / Utf8Path(folder), rules);
  // A new folder that no journal names never took its folder's place.
  for (const std::string& folder : fresh) {
    const dos::SwapPaths at(dir->real / Utf8Path(folder));
    if (!host_->StatusOf(at.journal, false) && host_->StatusOf(at.fresh, false))
      host_->RemoveDirectory(at.fresh);
  }
}

std::optional<DriveLock> Dos::TryLockDrive(char drive) const {
  const auto root = paths_.drives().Root(drive);
  if (!root) return DriveLock();
  return host_->LockRoot(*root, false);
}

}  // namespace mirvadex::platform
