#include "platform/dos/dos.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <system_error>
#include <tuple>
#include <utility>

#include "platform/dos/dos_internal.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/host_files.h"
#include "platform/run_time_error.h"

namespace mirvadex::platform {

namespace fs = std::filesystem;
using dos::EntryKind;

namespace {

using enum ErrorNumber;

bool Inside(const fs::path& real, const fs::path& drive_real) {
  const std::string& path = real.native();
  const std::string& root = drive_real.native();
  if (path.compare(0, root.size(), root) != 0) return false;
  return path.size() == root.size() || path[root.size()] == '/' || root == "/";
}

// The entry of `dir` a DOS name stands for: the exact spelling first, else the
// first of the spellings that differ from it in case only.
std::optional<std::string> MatchEntry(const fs::path& dir, std::string_view dos_name) {
  const std::string wanted = dos::HostSpelling(dos_name);
  struct stat st {};
  if (::lstat((dir / wanted).c_str(), &st) == 0) return wanted;
  std::optional<std::string> match;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (EqualIgnoringCase(name, wanted) && (!match || name < *match)) match = std::move(name);
  }
  return match;
}

}  // namespace

EntryKind dos::ClassifyEntry(const fs::path& entry, const fs::path& drive_real, fs::path& real) {
  struct stat st {};
  if (::lstat(entry.c_str(), &st) != 0) return EntryKind::kMissing;
  real = entry;
  if (S_ISLNK(st.st_mode)) {
    char resolved[PATH_MAX];
    if (::realpath(entry.c_str(), resolved) == nullptr) {
      return errno == ELOOP ? EntryKind::kLoop : EntryKind::kOutside;
    }
    real = resolved;
    if (!Inside(real, drive_real) || ::stat(real.c_str(), &st) != 0) return EntryKind::kOutside;
  }
  if (S_ISDIR(st.st_mode)) return EntryKind::kDirectory;
  return S_ISREG(st.st_mode) ? EntryKind::kFile : EntryKind::kOther;
}

namespace {

mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

bool ReadOnly(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

}  // namespace

DriveMap DriveMap::FromEnvironment(const fs::path& start_dir) {
  DriveMap drives;
  drives.Map('C', start_dir);
  for (char drive = 'A'; drive <= 'Z'; ++drive) {
    const std::string variable = std::string("MIRVADEX_DRIVE_") + drive;
    const char* root = std::getenv(variable.c_str());
    if (root != nullptr && *root != '\0') drives.Map(drive, root);
  }
  return drives;
}

void DriveMap::Map(char drive, fs::path root) {
  std::error_code ec;
  auto absolute = fs::absolute(root, ec);
  roots_[UpperChar(drive)] = ec ? std::move(root) : std::move(absolute);
}

std::optional<fs::path> DriveMap::Root(char drive) const {
  const auto it = roots_.find(UpperChar(drive));
  if (it == roots_.end()) return std::nullopt;
  return it->second;
}

std::string_view InputFile::Ahead() {
  const int c = Peek();
  if (c < 0) return {};
  ahead_ = static_cast<char>(c);
  return {&ahead_, 1};
}

void InputFile::Skip(std::size_t count) {
  for (; count > 0; --count) Get();
}

void OutputFile::WriteLine(std::string_view text) {
  Write(text);
  Write("\r\n");
}

Dos::Dos(DriveMap drives) : drives_(std::move(drives)) {}
Dos::~Dos() = default;

Dos::Found Dos::Find(std::string_view typed) const { return ValueOrRaise(Lookup(typed)); }

Outcome<Dos::Found> Dos::Lookup(std::string_view typed) const {
  Found found;
  auto parsed = dos::TryParseDosPath(typed, current_drive_, current_dirs_);
  if (const auto* failure = std::get_if<ErrorNumber>(&parsed)) return *failure;
  found.path = std::get<dos::DosPath>(std::move(parsed));
  const auto root = drives_.Root(found.path.drive);
  if (!root) return kPathNotFound;
  std::error_code ec;
  found.drive_real = fs::canonical(*root, ec);
  if (ec || !fs::is_directory(found.drive_real, ec)) return kPathNotFound;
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
    const auto match = MatchEntry(found.real, steps[i]);
    if (!match) {
      if (!name) return kPathNotFound;
      found.host /= dos::HostSpelling(steps[i]);
      found.real /= dos::HostSpelling(steps[i]);
      found.spelled.push_back(steps[i]);
      found.kind = EntryKind::kMissing;
      break;
    }
    fs::path real;
    const EntryKind kind = dos::ClassifyEntry(found.real / *match, drive_real, real);
    if (kind == EntryKind::kLoop || (!name && kind != EntryKind::kDirectory)) return kPathNotFound;
    above.emplace_back(found.host, found.real);
    found.host /= *match;
    found.real = std::move(real);
    found.spelled.push_back(dos::DosSpelling(*match).value_or(steps[i]));
    found.kind = kind;
  }
  found.dos = std::string(1, found.path.drive) + ":" + dos::JoinAbsolute(found.spelled);
  if (found.dos.size() > dos::kMaxPathLength) return kBadFileName;
  return found;
}

bool Dos::SameFile(std::string_view a, std::string_view b) const {
  auto first = Lookup(a);
  auto second = Lookup(b);
  const auto* x = std::get_if<Found>(&first);
  const auto* y = std::get_if<Found>(&second);
  if (x == nullptr || y == nullptr || x->kind == EntryKind::kOutside || y->kind == EntryKind::kOutside)
    return false;
  if (x->kind == EntryKind::kMissing || y->kind == EntryKind::kMissing)
    return EqualIgnoringCase(x->real.native(), y->real.native());
  struct stat sx {};
  struct stat sy {};
  return ::stat(x->real.c_str(), &sx) == 0 && ::stat(y->real.c_str(), &sy) == 0 && sx.st_dev == sy.st_dev &&
         sx.st_ino == sy.st_ino;
}

Dos::Resolved Dos::Resolve(std::string_view path) const {
  const Found found = Find(path);
  if (found.kind == EntryKind::kOutside) RaiseError(kFileNotFound);
  return {found.path.drive, found.host, found.dos};
}

std::unique_ptr<InputFile> Dos::OpenForReading(std::string_view path) {
  if (path.empty()) RaiseError(kBadFileName);
  const Found found = Find(path);
  switch (found.kind) {
    case EntryKind::kFile:
      return dos::OpenHostFile(found.real);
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

std::unique_ptr<OutputFile> Dos::CreateForWriting(std::string_view path) {
  return Create(path, dos::Durability::kOnDisk);
}

std::unique_ptr<OutputFile> Dos::Create(std::string_view path, dos::Durability durability) {
  if (path.empty()) RaiseError(kBadFileName);
  const Found found = Find(path);
  mode_t mode = 0;
  if (found.kind == EntryKind::kMissing) {
    mode = NewFileMode();
  } else if (found.kind == EntryKind::kFile) {
    struct stat st {};
    if (::stat(found.real.c_str(), &st) != 0) RaiseError(ErrorNumberFor(errno, DosOperation::kCreate));
    if (ReadOnly(st)) RaiseError(kPermissionDenied);
    if (::access(found.real.c_str(), W_OK) != 0) RaiseError(ErrorNumberFor(errno, DosOperation::kCreate));
    mode = st.st_mode & 07777;
  } else {
    // A directory, a device, or a link that leads out of the drive.
    RaiseError(kPathFileAccessError);
  }
  return dos::CreateHostFile(found.real, mode, write_failure_, durability);
}

void Dos::DeleteFile(std::string_view path) {
  if (path.empty()) RaiseError(kBadFileName);
  const Found found = Find(path);
  if (found.kind == EntryKind::kMissing || found.kind == EntryKind::kOutside) RaiseError(kFileNotFound);
  if (found.kind != EntryKind::kFile) RaiseError(kPathFileAccessError);
  struct stat st {};
  if (::stat(found.real.c_str(), &st) == 0 && ReadOnly(st)) RaiseError(kPathFileAccessError);
  if (::unlink(found.host.c_str()) != 0) RaiseError(ErrorNumberFor(errno, DosOperation::kDelete));
}

void Dos::ChangeDirectory(std::string_view path) {
  if (path.empty()) RaiseError(kPathNotFound);
  auto lookup = Lookup(path);
  if (const auto* failure = std::get_if<ErrorNumber>(&lookup)) {
    RaiseError(*failure == kPathFileAccessError ? kPathFileAccessError : kPathNotFound);
  }
  const auto* found = std::get_if<Found>(&lookup);
  if (found->kind != EntryKind::kDirectory) RaiseError(kPathNotFound);
  if (::access(found->real.c_str(), X_OK) != 0) RaiseError(ErrorNumberFor(errno, DosOperation::kChangeDir));
  current_dirs_[found->path.drive] = dos::JoinAbsolute(found->spelled);
}

std::string Dos::CurrentDirectory(char drive) const {
  const auto it = current_dirs_.find(UpperChar(drive));
  return it == current_dirs_.end() ? "\\" : it->second;
}

ErrorNumber ErrorNumberFor(int host_errno, DosOperation operation) {
  const bool read_write = operation == DosOperation::kReadWrite;
  switch (host_errno) {
    case ENOENT:
      if (operation == DosOperation::kOpenRead || operation == DosOperation::kDelete) return kFileNotFound;
      return read_write ? kDeviceIoError : kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      if (operation == DosOperation::kCreate || operation == DosOperation::kOpenRead)
        return kPermissionDenied;
      return read_write ? kDeviceIoError : kPathFileAccessError;
    case ENOSPC:
    case EDQUOT:
      // No room for a new file is DOS's "no free directory entry"; running
      // out while writing is a full disk.
      return operation == DosOperation::kCreate ? kTooManyFiles : kDiskFull;
    case EFBIG:  // past the file-size limit: as far as the program can tell, the disk is full
      return kDiskFull;
    case EMFILE:
    case ENFILE:
      return kTooManyFiles;
    case EIO:
      return kDeviceIoError;
    case ENAMETOOLONG:
      return kBadFileName;
    case ENOTDIR:
    case ELOOP:
      return kPathNotFound;
    case EISDIR:
      return kPathFileAccessError;
    default:
      return read_write ? kDeviceIoError : kPathFileAccessError;
  }
}

}  // namespace mirvadex::platform
