#include "platform/dos/windows/windows_host_files.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#undef DeleteFile

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <utility>

#include "platform/dos/paths.h"

namespace mirvadex::platform {

namespace fs = std::filesystem;

namespace {

std::wstring Folded(const fs::path& path) {
  std::wstring text = path.lexically_normal().native();
  for (auto& c : text) c = static_cast<wchar_t>(std::towlower(c));
  while (text.size() > 3 && (text.back() == L'\\' || text.back() == L'/')) text.pop_back();
  return text;
}

struct FileId {
  DWORD volume = 0;
  DWORD high = 0;
  DWORD low = 0;
};

std::optional<FileId> IdOf(const fs::path& path) {
  HANDLE handle = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool ok = ::GetFileInformationByHandle(handle, &info) != 0;
  ::CloseHandle(handle);
  if (!ok) return std::nullopt;
  return FileId{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

// A drive's lock is a named mutex of the session, named by the drive's root:
// nothing is left on the disk, and Windows lets it go with the process.
class HeldMutex final : public DriveLock::Held {
 public:
  explicit HeldMutex(HANDLE mutex) : mutex_(mutex) {}
  ~HeldMutex() override {
    ::ReleaseMutex(mutex_);
    ::CloseHandle(mutex_);
  }
  HeldMutex(const HeldMutex&) = delete;
  HeldMutex& operator=(const HeldMutex&) = delete;

 private:
  HANDLE mutex_;
};

}  // namespace

std::optional<EntryStatus> WindowsHostFiles::StatusOf(const fs::path& path, bool follow) const {
  return windows::StatusOf(path, follow);
}

Outcome<fs::path> WindowsHostFiles::RealPath(const fs::path& path) const {
  if (auto real = windows::FinalPath(path)) return *real;
  return ::GetLastError() == ERROR_CANT_RESOLVE_FILENAME ? ErrorNumber::kPathNotFound
                                                         : ErrorNumber::kFileNotFound;
}

// Windows compares names without regard to case.
bool WindowsHostFiles::Inside(const fs::path& real, const fs::path& root) const {
  const std::wstring path = Folded(real);
  const std::wstring prefix = Folded(root);
  if (path.compare(0, prefix.size(), prefix) != 0) return false;
  return path.size() == prefix.size() || path[prefix.size()] == L'\\' || prefix.back() == L'\\';
}

bool WindowsHostFiles::SameFile(const fs::path& a, const fs::path& b) const {
  const auto ia = IdOf(a);
  const auto ib = IdOf(b);
  if (!ia || !ib) return Folded(a) == Folded(b);
  return ia->volume == ib->volume && ia->high == ib->high && ia->low == ib->low;
}

std::vector<std::string> WindowsHostFiles::Names(const fs::path& dir) const {
  std::vector<std::string> names;
  try {
    for (auto& entry : windows::ListDirectory(dir)) names.push_back(std::move(entry.name));
  } catch (const RunTimeError&) {
  }
  return names;
}

// What the listing shows of an entry: its size and time, or those of what a
// link leads to when that stays on the drive; nothing for anything else.
std::optional<EntryStatus> WindowsHostFiles::Listed(const windows::DirectoryEntry& entry, const fs::path& dir,
                                                    const fs::path& drive_real) const {
  using Kind = EntryStatus::Kind;
  if (entry.status.kind == Kind::kFile || entry.status.kind == Kind::kDirectory) return entry.status;
  if (entry.status.kind != Kind::kLink) return std::nullopt;
  fs::path real;
  const dos::EntryKind kind = dos::ClassifyEntry(*this, dir / windows::PathOf(entry.name), drive_real, real);
  if (kind != dos::EntryKind::kFile && kind != dos::EntryKind::kDirectory) return std::nullopt;
  return windows::StatusOf(real, true);
}

// FindFirstFileW gives each entry's kind, size and time with its name, so the
// listing needs no look at an entry of its own but a link's.
dos::Scan WindowsHostFiles::ScanDirectory(const fs::path& dir, const fs::path& drive_real,
                                          const dos::DosPattern& pattern, const UnnamedEntry& unnamed) const {
  dos::Scan scan;
  std::string names;  // host names, each ended by a NUL
  for (const auto& listed : windows::ListDirectory(dir, true)) {
    const auto dos_name = dos::DosSpelling(listed.name);
    if (!dos_name || !dos::IsValidDosName(*dos_name) || dos::IsDeviceName(*dos_name)) {
      unnamed(listed.name);
      continue;
    }
    const std::string fields = dos::Fields83(UpperCase(*dos_name));
    if (!pattern.MatchesFields(fields)) continue;
    const auto status = Listed(listed, dir, drive_real);
    if (!status) {
      if (listed.status.kind == EntryStatus::Kind::kLink) {
        scan.links_left_out.push_back(static_cast<std::uint32_t>(names.size()));
        names.append(listed.name);
        names.push_back('\0');
      }
      continue;
    }
    if (listed.status.kind == EntryStatus::Kind::kLink && status->kind == EntryStatus::Kind::kFile) {
      scan.links.push_back(listed.name);
    }
    dos::ScannedEntry entry;
    std::memcpy(entry.fields, fields.data(), dos::kFieldsLength);
    entry.directory = status->kind == EntryStatus::Kind::kDirectory;
    entry.size = status->size;
    entry.modified = status->modified;
    entry.host_name = static_cast<std::uint32_t>(names.size());
    names.append(listed.name);
    names.push_back('\0');
    scan.entries.push_back(entry);
  }
  scan.case_twins = dos::SortAndMergeTwins(scan.entries, names.data());
  scan.names = std::move(names);
  return scan;
}

std::uintmax_t WindowsHostFiles::BytesFree(const fs::path& dir) const { return windows::BytesFree(dir); }

void WindowsHostFiles::CheckEnter(const fs::path& dir) const {
  HANDLE handle =
      ::CreateFileW(dir.c_str(), FILE_TRAVERSE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    RaiseError(windows::ErrorNumberFor(::GetLastError(), DosOperation::kChangeDir));
  ::CloseHandle(handle);
}

std::unique_ptr<InputFile> WindowsHostFiles::OpenForReading(const fs::path& file) const {
  return windows::OpenHostFile(file);
}

std::unique_ptr<OutputFile> WindowsHostFiles::CreateReplacing(const fs::path& target, bool exists,
                                                              dos::Durability durability) const {
  if (exists) {
    const auto status = windows::StatusOf(target, true);
    if (status && status->read_only) RaiseError(ErrorNumber::kPermissionDenied);
  }
  return windows::CreateHostFile(target, durability, failure_);
}

void WindowsHostFiles::Delete(const fs::path& entry, const fs::path& real) const {
  const auto status = windows::StatusOf(real, true);
  if (status && status->read_only) RaiseError(ErrorNumber::kPathFileAccessError);
  windows::DeleteHostFile(entry);
}

std::optional<DriveLock> WindowsHostFiles::LockRoot(const fs::path& root, bool wait) const {
  const auto real = windows::FinalPath(root);
  if (!real) return DriveLock();
  // A backslash in a mutex name would name a namespace.
  std::wstring key = Folded(*real);
  for (auto& c : key) {
    if (c == L'\\') c = L'/';
  }
  const std::wstring name = L"Local\\mirvadex-drive-" + key;
  HANDLE mutex = ::CreateMutexW(nullptr, FALSE, name.c_str());
  if (mutex == nullptr) return DriveLock();
  const DWORD got = ::WaitForSingleObject(mutex, wait ? INFINITE : 0);
  if (got == WAIT_OBJECT_0 || got == WAIT_ABANDONED) return DriveLock(std::make_unique<HeldMutex>(mutex));
  ::CloseHandle(mutex);
  return got == WAIT_TIMEOUT ? std::nullopt : std::optional<DriveLock>(DriveLock());
}

std::unique_ptr<HostFiles> MakeHostFiles() { return std::make_unique<WindowsHostFiles>(); }

// Drive C is the real drive C, not the directory the program starts in.
std::vector<std::pair<char, fs::path>> HostDrives(const fs::path&) {
  std::vector<std::pair<char, fs::path>> drives;
  for (const char drive : windows::LogicalDrives()) {
    drives.emplace_back(drive, fs::path(std::wstring{static_cast<wchar_t>(drive), L':', L'\\'}));
  }
  return drives;
}

std::string_view HostDrivesHelp() { return " (otherwise the real\ndrive X)"; }

std::string_view HostDriveOrigin() { return "the real drive"; }

// Without its variable a drive is Windows' own drive of that letter.
std::string NoDriveText(char drive) {
  return std::string("no drive ") + drive + ": MIRVADEX_DRIVE_" + drive +
         " is not set, and Windows has no drive " + drive + ":";
}

std::optional<fs::path> EnvironmentPath(const char* name) {
  const wchar_t* value = ::_wgetenv(windows::Widen(name).c_str());
  if (value == nullptr || *value == L'\0') return std::nullopt;
  return fs::path(value);
}

}  // namespace mirvadex::platform
