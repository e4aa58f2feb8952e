// A file's place on a POSIX host: the directory held open as a descriptor,
// and everything done to the name relative to it (openat, fstatat,
// renameat), so that a link or a directory changed on the way after the place
// was resolved cannot lead a read or a write anywhere else. Files are
// replaced whole through a locked temporary beside the target.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/posix/descriptor.h"
#include "platform/dos/posix/dir_read.h"
#include "platform/dos/posix/posix_files.h"
#include "platform/run_time_error.h"

namespace mirvadex::platform {

namespace dos {

namespace {

using enum ErrorNumber;

constexpr std::size_t kBufferSize = 64 * 1024;

// Whether `name` in `dir` is still the file open as `fd`.
bool StillNamed(int dir, const std::string& name, int fd) {
  struct stat named {};
  struct stat open {};
  return ::fstatat(dir, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &open) == 0 &&
         IdentityFrom(named) == IdentityFrom(open);
}

// Whether `name` in `dir` holds `expected`, or nothing at all: either way no
// file that was not looked at loses the name.
bool HoldsOrFree(int dir, const std::string& name, const std::optional<FileIdentity>& expected) {
  struct stat st {};
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  return expected == IdentityFrom(st);
}

}  // namespace

class PosixOutputFile final : public OutputFile {
 public:
  PosixOutputFile(const PosixHostFiles& host, Descriptor dir, std::string target, std::string temporary,
                  int fd, mode_t mode, Durability durability, std::optional<FileIdentity> expected)
      : host_(host),
        dir_(std::move(dir)),
        target_(std::move(target)),
        temporary_(std::move(temporary)),
        fd_(fd),
        mode_(mode),
        durability_(durability),
        expected_(expected) {}
  ~PosixOutputFile() override { Abandon(); }
  PosixOutputFile(const PosixOutputFile&) = delete;
  PosixOutputFile& operator=(const PosixOutputFile&) = delete;

  void Write(std::string_view bytes) override {
    if (fd_ < 0 || prepared_) RaiseError(kBadFileNameOrNumber);
    buffer_.append(bytes);
    if (buffer_.size() >= kBufferSize) Flush();
  }

  void Prepare() override {
    if (fd_ < 0) RaiseError(kBadFileNameOrNumber);
    if (prepared_) return;
    try {
      Flush();
      CopyMode();
      if (durability_ == Durability::kOnDisk && ::fsync(fd_) != 0)
        RaiseHostError(errno, DosOperation::kReadWrite);
    } catch (...) {
      Abandon();
      throw;
    }
    prepared_ = true;
  }

  void Commit() override {
    Prepare();
    try {
      if (!HoldsOrFree(dir_.get(), target_, expected_)) RaiseError(kPermissionDenied);
      // Renamed while still open: the temporary's lock, which tells later
      // runs that it is not left over, lasts until it has the target's name.
      if (::renameat(dir_.get(), temporary_.c_str(), dir_.get(), target_.c_str()) != 0)
        RaiseHostError(errno, DosOperation::kCreate);
      temporary_.clear();
      const int fd = std::exchange(fd_, -1);
      if (::close(fd) != 0) RaiseHostError(errno, DosOperation::kReadWrite);
    } catch (...) {
      Abandon();
      throw;
    }
    if (durability_ == Durability::kOnDisk) SyncDirectory();
  }

 private:
  // The old file's mode is carried over where the file system keeps modes;
  // FAT keeps none (fusefat answers ENOSYS, vfat EPERM for some modes).
  void CopyMode() {
    const int mode_errno = host_.ChangeMode(fd_, mode_) != 0 ? errno : 0;
    if (mode_errno == 0 || mode_errno == ENOSYS || mode_errno == EPERM || mode_errno == ENOTSUP ||
        mode_errno == EOPNOTSUPP)
      return;
    RaiseHostError(mode_errno, DosOperation::kCreate);
  }

  void Flush() {
    std::size_t done = 0;
    while (done < buffer_.size()) {
      const ssize_t wrote = host_.WriteSome(fd_, buffer_.data() + done, buffer_.size() - done);
      if (wrote < 0) {
        if (errno == EINTR) continue;
        RaiseHostError(errno, DosOperation::kReadWrite);
      }
      done += static_cast<std::size_t>(wrote);
    }
    buffer_.clear();
  }

  // The rename is only durable once the directory entry is on the disk too.
  void SyncDirectory() const { SyncOpenDirectory(dir_.get()); }

  void Abandon() noexcept {
    if (!temporary_.empty()) ::unlinkat(dir_.get(), temporary_.c_str(), 0);
    temporary_.clear();
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  }

  const PosixHostFiles& host_;
  Descriptor dir_;
  std::string target_;     // names within dir_
  std::string temporary_;  // empty once renamed or removed
  int fd_;
  mode_t mode_;
  Durability durability_;
  std::optional<FileIdentity> expected_;  // what the target's name held when it was resolved
  bool prepared_ = false;
  std::string buffer_;
};

namespace {

constexpr std::string_view kNameCharacters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
// Earlier builds named their temporaries ".mirvadex-" and six characters.
constexpr std::string_view kEarlierPrefix = ".mirvadex-";
constexpr std::size_t kEarlierLength = 16;

bool OwnTemporaryName(std::string_view name) {
  const bool current = name.size() == kTemporaryLength && name.starts_with(kTemporaryPrefix);
  const bool earlier = name.size() == kEarlierLength && name.starts_with(kEarlierPrefix);
  if (!current && !earlier) return false;
  const auto random = name.substr(current ? kTemporaryPrefix.size() : kEarlierPrefix.size());
  return random.find_first_not_of(kNameCharacters) == std::string_view::npos;
}

// A temporary of a run that is gone: ours by its name and owner, and no
// process holds its lock (a live writer holds it from creation to rename).
void RemoveIfLeftOver(int dir, const std::string& name) {
  const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
      ::flock(fd, LOCK_EX | LOCK_NB) == 0 && StillNamed(dir, name, fd)) {
    ::unlinkat(dir, name.c_str(), 0);
  }
  ::close(fd);
}

// The names of `dir` held open as a descriptor; the descriptor stays open.
std::vector<std::string> NamesIn(int dir) {
  std::vector<std::string> names;
  DirectoryNames read(dir);
  std::string_view name;
  bool never_listed = false;
  while (read.Next(name, never_listed)) {
    if (name != "." && name != "..") names.emplace_back(name);
  }
  return names;
}

void RemoveLeftovers(int dir) {
  for (const auto& name : NamesIn(dir)) {
    if (OwnTemporaryName(name)) RemoveIfLeftOver(dir, name);
  }
}

std::string RandomTemporaryName() {
  static std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, kNameCharacters.size() - 1);
  std::string name(kTemporaryPrefix);
  while (name.size() < kTemporaryLength) name += kNameCharacters[pick(random)];
  return name;
}

// Locked from the start, so that no later run takes it for a leftover. Where
// a cleaner got the lock first, or removed the name meanwhile, it is not ours.
bool ClaimTemporary(int dir, const std::string& name, int fd) {
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK || errno == EINTR) return false;
    return true;  // no locks on this file system: no cleaner can lock it either
  }
  return StillNamed(dir, name, fd);
}

mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

class PosixPlace final : public FilePlace {
 public:
  PosixPlace(const PosixHostFiles& host, Facts facts, Descriptor dir, mode_t mode)
      : FilePlace(std::move(facts)), host_(host), dir_(std::move(dir)), mode_(mode) {}

  std::string Head(std::size_t count) const override {
    const Descriptor fd = OpenNamed();
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        facts().file != IdentityFrom(st))
      return {};
    std::string head(count, '\0');
    std::size_t got = 0;
    while (got < count) {
      const ssize_t n = ::pread(fd.get(), head.data() + got, count - got, static_cast<off_t>(got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    head.resize(got);
    return head;
  }

  std::unique_ptr<InputFile> OpenForReading() const override {
    Descriptor fd = OpenNamed();
    if (!fd.valid()) {
      if (errno == ENOENT) RaiseError(kFileNotFound);
      RaiseError(kPathFileAccessError);  // a link put there (ELOOP), or refused
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) RaiseError(kPathFileAccessError);
    return ReadingFile(std::move(fd));
  }

  std::vector<std::string> Names() const override { return NamesIn(dir_.get()); }

  void RenameTo(std::string_view name) const override {
    const std::string to(name);
    struct stat st {};
    if (::fstatat(dir_.get(), to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) RaiseError(kFileAlreadyExists);
    if (::fstatat(dir_.get(), facts().name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        facts().file != IdentityFrom(st))
      RaiseError(kPermissionDenied);
    if (::renameat(dir_.get(), facts().name.c_str(), dir_.get(), to.c_str()) != 0)
      RaiseHostError(errno, DosOperation::kCreate);
  }

  std::unique_ptr<OutputFile> Replace(Durability durability) const override {
    if (facts().read_only) RaiseError(kPermissionDenied);
    Descriptor dir(::fcntl(dir_.get(), F_DUPFD_CLOEXEC, 0));
    if (!dir.valid()) RaiseHostError(errno, DosOperation::kCreate);
    RemoveLeftovers(dir.get());
    constexpr int kAttempts = 100;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      std::string name = RandomTemporaryName();
      const int fd = ::openat(dir.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd < 0) {
        if (errno == EEXIST) continue;
        RaiseHostError(errno, DosOperation::kCreate);
      }
      if (!ClaimTemporary(dir.get(), name, fd)) {
        ::close(fd);
        continue;
      }
      return std::make_unique<PosixOutputFile>(host_, std::move(dir), facts().name, std::move(name), fd,
                                               mode_, durability, facts().file);
    }
    RaiseError(ErrorNumberFor(EEXIST, DosOperation::kCreate));
  }

 private:
  // What the name holds now, neither following a link nor waiting for a
  // fifo's writer.
  Descriptor OpenNamed() const {
    return Descriptor(
        ::openat(dir_.get(), facts().name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  }

  const PosixHostFiles& host_;
  Descriptor dir_;
  mode_t mode_;  // of the file it replaces, or of a new file
};

}  // namespace dos

std::unique_ptr<FilePlace> PosixHostFiles::Place(const std::filesystem::path& file) const {
  dos::Descriptor dir(::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) dos::RaiseHostError(errno, DosOperation::kCreate);
  struct stat dir_st {};
  if (::fstat(dir.get(), &dir_st) != 0) dos::RaiseHostError(errno, DosOperation::kCreate);
  FilePlace::Facts facts{dos::IdentityFrom(dir_st), file.parent_path(), file.filename().native(),
                         std::nullopt, false};
  mode_t mode = dos::NewFileMode();
  struct stat st {};
  if (::fstatat(dir.get(), facts.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!S_ISREG(st.st_mode)) RaiseError(ErrorNumber::kPathFileAccessError);
    facts.file = dos::IdentityFrom(st);
    facts.read_only = dos::WriteRefused(dir.get(), facts.name.c_str(), st);
    mode = st.st_mode & 07777;
  } else if (errno != ENOENT) {
    dos::RaiseHostError(errno, DosOperation::kCreate);
  }
  return std::make_unique<dos::PosixPlace>(*this, std::move(facts), std::move(dir), mode);
}

}  // namespace mirvadex::platform
