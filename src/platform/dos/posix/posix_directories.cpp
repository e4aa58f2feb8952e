// The POSIX host's directories held open by descriptor: read with getdents
// or readdir on the descriptor, and the folders in them entered by openat
// relative to it, never by their paths again.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <variant>

#include "platform/dos/paths.h"
#include "platform/dos/posix/descriptor.h"
#include "platform/dos/posix/dir_scan.h"
#include "platform/dos/posix/posix_files.h"

namespace mirvadex::platform {

namespace fs = std::filesystem;

namespace {

using dos::IdentityFrom;
using enum ErrorNumber;

class PosixHeldDirectory final : public HeldDirectory {
 public:
  PosixHeldDirectory(int fd, fs::path real, FileIdentity identity)
      : HeldDirectory(std::move(real), identity), fd_(fd) {}
  ~PosixHeldDirectory() override { ::close(fd_); }

  int fd() const { return fd_; }

 private:
  int fd_;
};

// Every held directory of this host is one of these.
int FdOf(const HeldDirectory& dir) { return static_cast<const PosixHeldDirectory&>(dir).fd(); }

// Takes the descriptor: held, or closed with the error. A directory that
// may be read but not entered is refused, since its entries could be named
// but never stat'ed nor opened.
Outcome<std::unique_ptr<HeldDirectory>> Held(int fd, fs::path real) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || ::faccessat(fd, ".", X_OK, AT_EACCESS) != 0) {
    const int error = errno;
    ::close(fd);
    return ErrorNumberFor(error, DosOperation::kChangeDir);
  }
  return std::make_unique<PosixHeldDirectory>(fd, std::move(real), IdentityFrom(st));
}

constexpr int kDirectoryOnly = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The directory at the real path `real`, which lies in `top`, entered from
// `top` one directory at a time, none of them through a link: whatever was
// swapped for a link on the way since `real` was found makes it fail.
Outcome<std::unique_ptr<HeldDirectory>> EnterFromTop(const HeldDirectory& top, const fs::path& real) {
  // A descriptor of its own, with its own place in the directory's entries.
  int fd = ::openat(FdOf(top), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return ErrorNumberFor(errno, DosOperation::kChangeDir);
  for (const fs::path& part : real.lexically_relative(top.real())) {
    if (part == ".") continue;
    const int next = ::openat(fd, part.c_str(), kDirectoryOnly);
    const int error = errno;
    ::close(fd);
    if (next < 0) return ErrorNumberFor(error, DosOperation::kChangeDir);
    fd = next;
  }
  return Held(fd, real);
}

}  // namespace

std::optional<FileIdentity> PosixHostFiles::IdentityOf(const fs::path& path) const {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return IdentityFrom(st);
}

std::unique_ptr<HeldDirectory> PosixHostFiles::HoldDirectory(const fs::path& path) const {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) RaiseError(ErrorNumberFor(errno, DosOperation::kChangeDir));
  return ValueOrRaise(Held(fd, path));
}

Outcome<std::unique_ptr<HeldDirectory>> PosixHostFiles::EnterFolder(const HeldDirectory& parent,
                                                                    std::string_view host_name,
                                                                    const HeldDirectory& top) const {
  const std::string name(host_name);
  const fs::path path = parent.real() / name;
  const int fd = ::openat(FdOf(parent), name.c_str(), kDirectoryOnly);
  if (fd >= 0) return Held(fd, path);
  const int open_errno = errno;
  struct stat st {};
  if (::fstatat(FdOf(parent), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) {
    return ErrorNumberFor(open_errno, DosOperation::kChangeDir);
  }
  auto followed = RealPath(path);
  const auto* real = std::get_if<fs::path>(&followed);
  if (real == nullptr || !Inside(*real, top.real())) return kPathNotFound;
  return EnterFromTop(top, *real);
}

dos::Scan PosixHostFiles::ScanDirectory(const HeldDirectory& held, const fs::path& drive_real,
                                        const dos::DosPattern& pattern, const UnnamedEntry& unnamed) const {
  const fs::path& dir = held.real();
  // A plain entry needs one stat relative to the open directory; only a link
  // is followed, and then checked to stay on the drive.
  std::vector<std::string> links;
  const auto follow = [&](std::string_view host_name) -> std::optional<struct stat> {
    fs::path real;
    const dos::EntryKind kind = dos::ClassifyEntry(*this, dir / host_name, drive_real, real);
    if (kind != dos::EntryKind::kFile && kind != dos::EntryKind::kDirectory) return std::nullopt;
    struct stat st {};
    if (::stat(real.c_str(), &st) != 0) return std::nullopt;
    if (kind == dos::EntryKind::kFile) links.emplace_back(host_name);
    return st;
  };
  dos::DescriptorScan read = dos::ScanDirectory(FdOf(held), pattern, follow, unnamed);
  // A directory the listing may not read is an error of its own, never a
  // listing without files.
  if (read.read_errno != 0) RaiseError(ErrorNumberFor(read.read_errno, DosOperation::kChangeDir));
  read.scan.links = std::move(links);
  return std::move(read.scan);
}

}  // namespace mirvadex::platform
