#include "platform/dos/dos.h"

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

std::optional<DriveLock> Dos::TryLockDrive(char drive) const {
  const auto root = paths_.drives().Root(drive);
  if (!root) return DriveLock();
  return host_->LockRoot(*root, false);
}

DriveLock Dos::LockDrive(char drive) const {
  const auto root = paths_.drives().Root(drive);
  if (!root) return DriveLock();
  return host_->LockRoot(*root, true).value_or(DriveLock());
}

}  // namespace mirvadex::platform
