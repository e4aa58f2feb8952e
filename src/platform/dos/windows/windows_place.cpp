// A file's place on Windows: the directory held open without sharing its
// deletion, so that it can be neither renamed nor removed while the place is
// held and its path keeps naming it; the name looked at with
// GetFileInformationByHandle, and a write that replaces it only while it
// still holds that file.
#include <utility>

#include "platform/dos/windows/handle.h"
#include "platform/dos/windows/windows_files.h"
#include "platform/dos/windows/windows_host_files.h"
#include "platform/run_time_error.h"

namespace mirvadex::platform {

namespace fs = std::filesystem;

namespace {

class WindowsPlace final : public FilePlace {
 public:
  WindowsPlace(Facts facts, windows::Handle dir, fs::path dir_path,
               std::optional<windows::WriteFailure> failure)
      : FilePlace(std::move(facts)),
        dir_(std::move(dir)),
        dir_path_(std::move(dir_path)),
        failure_(failure) {}

  std::string Head(std::size_t count) const override {
    if (!facts().file) return {};
    std::unique_ptr<InputFile> file;
    try {
      file = windows::OpenHostFile(Path(), facts().file);
    } catch (const RunTimeError&) {
      return {};
    }
    std::string head;
    for (int byte = file->Get(); byte >= 0 && head.size() < count; byte = file->Get())
      head.push_back(static_cast<char>(byte));
    return head;
  }

  std::unique_ptr<InputFile> OpenForReading() const override {
    if (!windows::Identify(Path(), false)) RaiseError(ErrorNumber::kFileNotFound);
    return windows::OpenHostFile(Path());
  }

  std::vector<std::string> Names() const override {
    std::vector<std::string> names;
    for (auto& entry : windows::ListDirectory(dir_path_)) names.push_back(std::move(entry.name));
    return names;
  }

  void RenameTo(std::string_view name) const override {
    const fs::path to = dir_path_ / windows::PathOf(name);
    const auto now = windows::Identify(Path(), false);
    if (!now || now->identity != facts().file) RaiseError(ErrorNumber::kPermissionDenied);
    if (::MoveFileExW(Path().c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) == 0)
      RaiseError(::GetLastError() == ERROR_ALREADY_EXISTS
                     ? ErrorNumber::kFileAlreadyExists
                     : windows::ErrorNumberFor(::GetLastError(), DosOperation::kCreate));
  }

  std::unique_ptr<OutputFile> Replace(dos::Durability durability) const override {
    if (facts().read_only) RaiseError(ErrorNumber::kPermissionDenied);
    // Nothing else may have taken the name since it was looked at.
    const auto check = [path = Path(), expected = facts().file] {
      const auto now = windows::Identify(path, false);
      if (now && (!expected || now->identity != *expected)) RaiseError(ErrorNumber::kPermissionDenied);
    };
    return windows::CreateHostFile(Path(), durability, failure_, check);
  }

 private:
  fs::path Path() const { return dir_path_ / windows::PathOf(facts().name); }

  windows::Handle dir_;  // held for the place's life: the directory keeps its path
  fs::path dir_path_;
  std::optional<windows::WriteFailure> failure_;
};

}  // namespace

std::unique_ptr<FilePlace> WindowsHostFiles::Place(const fs::path& file) const {
  const fs::path dir_path = file.parent_path();
  windows::Handle dir(::CreateFileW(dir_path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!dir.valid()) RaiseError(windows::ErrorNumberFor(::GetLastError(), DosOperation::kCreate));
  const auto held = windows::IdentifyOpen(dir.get());
  if (!held) RaiseError(windows::ErrorNumberFor(::GetLastError(), DosOperation::kCreate));
  FilePlace::Facts facts{held->identity, dir_path, windows::Utf8Of(file.filename()), std::nullopt, false};
  if (const auto entry = windows::Identify(file, false)) {
    if (!entry->regular) RaiseError(ErrorNumber::kPathFileAccessError);
    facts.file = entry->identity;
    facts.read_only = entry->read_only;
  }
  return std::make_unique<WindowsPlace>(std::move(facts), std::move(dir), dir_path, failure_);
}

}  // namespace mirvadex::platform
