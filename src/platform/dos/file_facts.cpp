#include "platform/dos/file_facts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/run_time_error.h"

namespace mirvadex::platform {

namespace {

std::string ReadHead(int fd, std::size_t count) {
  std::string head(count, '\0');
  std::size_t got = 0;
  while (got < count) {
    const ssize_t n = ::read(fd, head.data() + got, count - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  head.resize(got);
  return head;
}

FileFacts::Kind WhyNotFound(const Dos& dos, std::string_view path, ErrorNumber number) {
  if (number == ErrorNumber::kBadFileName) return FileFacts::Kind::kBadName;
  if (number == ErrorNumber::kFileNotFound) return FileFacts::Kind::kMissing;  // a link out of the drive
  const char drive = path.size() >= 2 && path[1] == ':' ? path[0] : dos.current_drive();
  try {
    dos.Resolve(std::string(1, drive) + ":\\");
  } catch (const RunTimeError&) {
    return FileFacts::Kind::kNoDrive;
  }
  return FileFacts::Kind::kNoDirectory;
}

void ExamineHost(const std::filesystem::path& host, std::size_t head_bytes, FileFacts& facts) {
  struct stat st {};
  if (::stat(host.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    facts.kind = FileFacts::Kind::kDirectory;
    return;
  }
  if (!S_ISREG(st.st_mode)) {
    facts.kind = FileFacts::Kind::kOther;
    return;
  }
  facts.kind = FileFacts::Kind::kFile;
  facts.read_only = (st.st_mode & S_IWUSR) == 0 || ::access(host.c_str(), W_OK) != 0;
  const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return;
  facts.readable = true;
  facts.head = ReadHead(fd, head_bytes);
  ::close(fd);
}

}  // namespace

FileFacts Examine(const Dos& dos, std::string_view path, std::size_t head_bytes) {
  FileFacts facts;
  Dos::Resolved resolved;
  try {
    if (path.empty()) RaiseError(ErrorNumber::kBadFileName);
    resolved = dos.Resolve(path);
  } catch (const RunTimeError& error) {
    facts.kind = WhyNotFound(dos, path, error.number());
    return facts;
  }
  ExamineHost(resolved.host, head_bytes, facts);
  return facts;
}

}  // namespace mirvadex::platform
