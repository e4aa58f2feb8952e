/*
 * Guards a drive with an exclusive flock on its host root directory, held for as long as the
 * DriveLock keeps the descriptor open. TryLockDrive gives nothing when another holder is in the
 * way, LockDrive waits. Where the root cannot be opened or locked, both return a default DriveLock
 * and the caller goes on without one.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/dos/dos.h"

namespace mirvadex::platform {

namespace {

int OpenRoot(const DriveMap& drives, char drive) {
  const auto root = drives.Root(drive);
  if (!root) return -1;
  // Close-on-exec matters: a started program that inherited the descriptor would keep the lock
  // alive.
  return ::open(root->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

DriveLock::DriveLock(DriveLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

DriveLock& DriveLock::operator=(DriveLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

DriveLock::~DriveLock() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<DriveLock> Dos::TryLockDrive(char drive) const {
  const int fd = OpenRoot(drives_, drive);
  if (fd < 0) return DriveLock();
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return DriveLock(fd);
  // Saved first, as close may change errno.
  const int lock_errno = errno;
  ::close(fd);
  if (lock_errno == EWOULDBLOCK) return std::nullopt;
  return DriveLock();  // a host without locks: nothing to wait for
}

DriveLock Dos::LockDrive(char drive) const {
  const int fd = OpenRoot(drives_, drive);
  if (fd < 0) return DriveLock();
  int locked = 0;
  do {
    locked = ::flock(fd, LOCK_EX);
  } while (locked != 0 && errno == EINTR);
  if (locked == 0) return DriveLock(fd);
  ::close(fd);
  return DriveLock();
}

}  // namespace mirvadex::platform
