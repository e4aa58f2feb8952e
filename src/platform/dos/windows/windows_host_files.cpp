#include "platform/dos/windows/windows_host_files.h"

#include <algorithm>
#include <cwctype>
#include <utility>
#include <variant>

#include "platform/dos/dir_scan.h"
#include "platform/dos/paths.h"
#include "platform/dos/windows/handle.h"

namespace mirvadex::platform {

namespace fs = std::filesystem;

namespace {

// Gives a path one spelling for comparing as text: dots resolved lexically, lower case, no
// trailing separator. The length test spares a drive's root, so "C:\" becomes "c:\" while
// "C:\Games\" becomes "c:\games".
std::wstring Folded(const fs::path& path) {
  std::wstring text = path.lexically_normal().native();
  for (auto& c : text) c = static_cast<wchar_t>(std::towlower(c));
  while (text.size() > 3 && (text.back() == L'\\' || text.back() == L'/')) text.pop_back();
  return text;
}

// A directory held by a handle that lists it. Others may still rename or
// remove it meanwhile, as on POSIX: what is read is what was entered.
class WindowsHeldDirectory final : public HeldDirectory {
 public:
  WindowsHeldDirectory(HANDLE handle, fs::path real, FileIdentity identity)
      : HeldDirectory(std::move(real), identity), handle_(handle) {}
  ~WindowsHeldDirectory() override { ::CloseHandle(handle_); }
  WindowsHeldDirectory(const WindowsHeldDirectory&) = delete;
  WindowsHeldDirectory& operator=(const WindowsHeldDirectory&) = delete;

  HANDLE handle() const { return handle_; }

 private:
  HANDLE handle_;
};

// Every held directory of this host is one of these.
HANDLE HandleOf(const HeldDirectory& dir) { return static_cast<const WindowsHeldDirectory&>(dir).handle(); }

// A directory open for listing, and whether it is a link (a symbolic link or
// a junction) rather than a directory of its own.
struct OpenedDirectory {
  HANDLE handle = INVALID_HANDLE_VALUE;
  FileIdentity identity;
  bool link = false;
};

Outcome<OpenedDirectory> OpenDirectory(const fs::path& path, bool follow) {
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  OpenedDirectory opened;
  opened.handle = ::CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, flags, nullptr);
  if (opened.handle == INVALID_HANDLE_VALUE)
    return windows::ErrorNumberFor(::GetLastError(), DosOperation::kChangeDir);
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileInformationByHandle(opened.handle, &info) == 0 ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    ::CloseHandle(opened.handle);
    return ErrorNumber::kPathNotFound;
  }
  opened.identity = {info.dwVolumeSerialNumber,
                     static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!follow && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
      ::GetFileInformationByHandleEx(opened.handle, FileAttributeTagInfo, &tag, sizeof tag) != 0) {
    opened.link = tag.ReparseTag == IO_REPARSE_TAG_SYMLINK || tag.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT;
  }
  return opened;
}

// A drive's lock is a named mutex of the session, named by the drive's root:
// nothing is left on the disk, and Windows lets it go with the process.
class HeldMutex final : public DriveLock::Held {
 public:
  explicit HeldMutex(HANDLE mutex) : mutex_(mutex) {}
  // A Windows mutex belongs to the thread that acquired it, so the lock has to be dropped on that
  // same thread, and released before its handle is closed.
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
  // The match must end at a separator: with the root "c:\game", the path "c:\games" shares all
  // seven characters but goes on with "s", so it is outside. A drive's root already ends in a
  // backslash, which the last test accepts.
  return path.size() == prefix.size() || path[prefix.size()] == L'\\' || prefix.back() == L'\\';
}

bool WindowsHostFiles::SameFile(const fs::path& a, const fs::path& b) const {
  const auto ia = IdentityOf(a);
  const auto ib = IdentityOf(b);
  if (!ia || !ib) return Folded(a) == Folded(b);
  return *ia == *ib;
}

std::optional<FileIdentity> WindowsHostFiles::IdentityOf(const fs::path& path) const {
  const auto entry = windows::Identify(path, true);
  if (!entry) return std::nullopt;
  return entry->identity;
}

std::unique_ptr<HeldDirectory> WindowsHostFiles::HoldDirectory(const fs::path& path) const {
  const OpenedDirectory opened = ValueOrRaise(OpenDirectory(path, true));
  return std::make_unique<WindowsHeldDirectory>(
      opened.handle, windows::FinalPathOf(opened.handle).value_or(path), opened.identity);
}

// Windows opens no name relative to a handle; the folder's own place, asked
// of the handle once it is open, stands for that: it must lie in `top`,
// however the path to it was reached.
Outcome<std::unique_ptr<HeldDirectory>> WindowsHostFiles::EnterFolder(const HeldDirectory& parent,
                                                                      std::string_view host_name,
                                                                      const HeldDirectory& top) const {
  const fs::path path = parent.real() / windows::PathOf(host_name);
  auto opened = OpenDirectory(path, false);
  if (auto* link = std::get_if<OpenedDirectory>(&opened); link != nullptr && link->link) {
    ::CloseHandle(link->handle);
    opened = OpenDirectory(path, true);
  }
  const auto* folder = std::get_if<OpenedDirectory>(&opened);
  if (folder == nullptr) return std::get<ErrorNumber>(opened);
  auto real = windows::FinalPathOf(folder->handle);
  if (!real || !Inside(*real, top.real())) {
    ::CloseHandle(folder->handle);
    return ErrorNumber::kPathNotFound;
  }
  return std::make_unique<WindowsHeldDirectory>(folder->handle, std::move(*real), folder->identity);
}

std::vector<std::string> WindowsHostFiles::Names(const fs::path& dir) const {
  std::vector<std::string> names;
  // A listing that fails counts as an empty directory here, whereas ScanDirectory asks for the
  // error to be raised.
  try {
    for (auto& entry : windows::ListDirectory(dir)) names.push_back(std::move(entry.name));
  } catch (const RunTimeError&) {
  }
  return names;
}

std::optional<std::string> WindowsHostFiles::SpellingIn(const fs::path& dir, std::string_view name) const {
  return windows::SpellingIn(dir, name);
}

// The listing gives each entry's attributes: a link may lead to a directory.
std::optional<std::vector<HostFiles::NamedEntry>> WindowsHostFiles::ReadEntries(const fs::path& dir) const {
  std::vector<NamedEntry> entries;
  try {
    for (auto& entry : windows::ListDirectory(dir, true)) {
      const bool directory =
          entry.status.kind == EntryStatus::Kind::kDirectory || entry.status.kind == EntryStatus::Kind::kLink;
      entries.push_back({std::move(entry.name), directory});
    }
  } catch (const RunTimeError&) {
    return std::nullopt;
  }
  return entries;
}

void WindowsHostFiles::WriteNewFile(const fs::path& file, std::string_view bytes) const {
  windows::WriteNewHostFile(file, bytes);
}

void WindowsHostFiles::Rename(const fs::path& from, const fs::path& to) const {
  windows::RenameHostEntry(from, to);
}

// What the listing shows of an entry: its size and time, or those of what a
// link leads to when that stays on the drive; nothing for anything else.
std::optional<EntryStatus> WindowsHostFiles::Listed(const windows::DirectoryEntry& entry, const fs::path& dir,
                                                    const fs::path& drive_real) const {
  using Kind = EntryStatus::Kind;
  if (entry.status.kind == Kind::kFile || entry.status.kind == Kind::kDirectory) return entry.status;
  if (entry.status.kind != Kind::kLink) return std::nullopt;
  fs::path real;
  // The classification hands back the resolved target in `real`, whose status then stands in for
  // the link's own.
  const dos::EntryKind kind = dos::ClassifyEntry(*this, dir / windows::PathOf(entry.name), drive_real, real);
  if (kind != dos::EntryKind::kFile && kind != dos::EntryKind::kDirectory) return std::nullopt;
  return windows::StatusOf(real, true);
}

// The listing of the handle gives each entry's kind, size and time with its
// name, so the listing needs no look at an entry of its own but a link's.
dos::Scan WindowsHostFiles::ScanDirectory(const HeldDirectory& held, const fs::path& drive_real,
                                          const dos::DosPattern& pattern, const UnnamedEntry& unnamed) const {
  const fs::path& dir = held.real();
  dos::Scan scan;
  std::string names;  // host names, each ended by a NUL
  for (const auto& listed : windows::ListOpenDirectory(HandleOf(held), dir)) {
    dos::ScannedEntry entry;
    const std::string_view fields(entry.fields, dos::kFieldsLength);
    char name[dos::kMaxNameLength];
    if (!dos::HostNameFields(listed.name, entry.fields) ||
        dos::IsDeviceName(dos::NameOfFields(fields, name))) {
      unnamed(listed.name);
      continue;
    }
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
    entry.directory = status->kind == EntryStatus::Kind::kDirectory;
    entry.size = status->size;
    entry.modified = EpochSeconds(status->modified);
    entry.host_name = static_cast<std::uint32_t>(names.size());
    names.append(listed.name);
    names.push_back('\0');
    scan.entries.push_back(entry);
  }
  const dos::CaseTwins twins = dos::SortAndMergeTwins(scan.entries, names.data());
  scan.case_twins = twins.files;
  scan.folder_twins = twins.folders;
  scan.names = std::move(names);
  return scan;
}

std::uintmax_t WindowsHostFiles::BytesFree(const fs::path& dir) const { return windows::BytesFree(dir); }

// Opening the directory with traverse access makes Windows check the right to enter it without
// changing the current directory. The handle serves no other purpose.
void WindowsHostFiles::CheckEnter(const fs::path& dir) const {
  HANDLE handle =
      ::CreateFileW(dir.c_str(), FILE_TRAVERSE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    RaiseError(windows::ErrorNumberFor(::GetLastError(), DosOperation::kChangeDir));
  ::CloseHandle(handle);
}

// Windows refuses a write for the read-only attribute; a read-only medium
// answers the write itself.
bool WindowsHostFiles::WriteRefused(const fs::path& file) const {
  const auto status = windows::StatusOf(file, true);
  return status && status->read_only;
}

std::unique_ptr<InputFile> WindowsHostFiles::OpenForReading(const fs::path& file) const {
  return windows::OpenHostFile(file);
}

void WindowsHostFiles::Delete(const fs::path& entry, const fs::path& real) const {
  // The read-only attribute is taken from what the entry leads to, but the entry itself is passed
  // on for deletion. The error raised also differs from that of CreateReplacing.
  const auto status = windows::StatusOf(real, true);
  if (status && status->read_only) RaiseError(ErrorNumber::kPathFileAccessError);
  windows::DeleteHostFile(entry);
}

// Returns a lock holding the mutex, an empty DriveLock when the root cannot be resolved or the
// mutex fails, or nothing when `wait` is false and another holder has it. Resolving and folding
// the root lets different spellings share one mutex: "C:\Games" gives
// "Local\mirvadex-drive-c:/games".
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
  // An abandoned mutex is also owned after the wait: its last holder ended without releasing it.
  if (got == WAIT_OBJECT_0 || got == WAIT_ABANDONED) return DriveLock(std::make_unique<HeldMutex>(mutex));
  ::CloseHandle(mutex);
  return got == WAIT_TIMEOUT ? std::nullopt : std::optional<DriveLock>(DriveLock());
}

std::unique_ptr<HostFiles> MakeHostFiles() { return std::make_unique<WindowsHostFiles>(); }

// Drive C is the real drive C, not the directory the program starts in.
std::vector<std::pair<char, fs::path>> HostDrives(const fs::path&) {
  std::vector<std::pair<char, fs::path>> drives;
  for (const char drive : windows::LogicalDrives()) {
    // The backslash matters: "C:" alone would mean the current directory of that drive.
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
  // A variable set to an empty value counts as unset.
  if (value == nullptr || *value == L'\0') return std::nullopt;
  return fs::path(value);
}

}  // namespace mirvadex::platform
