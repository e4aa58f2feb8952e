#include "platform/dos/posix/dir_scan.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <span>
#include <system_error>
#include <thread>

#include "platform/dos/posix/dir_read.h"
#include "platform/text.h"

namespace mirvadex::platform::dos {

namespace {

// Below this many entries a thread costs more than it saves.
constexpr std::size_t kEntriesPerThread = 2048;
constexpr unsigned kMaxThreads = 8;
constexpr std::size_t kStatBatch = 256;
// A directory that claims to be larger is taken to be this large.
constexpr std::size_t kMaxReserved = std::size_t{32} << 20;

// What a stat found out about an entry.
enum class Seen : std::uint8_t { kListed, kLink, kLeftOut };

struct Collected {
  std::vector<ScannedEntry> entries;
  std::vector<Seen> seen;
  std::string names;  // host names, each ended by a NUL
  int read_errno = 0;
  std::vector<std::uint32_t> links_left_out;
};

void Collect(int dir_fd, const DosPattern& pattern, const UnnamedEntry& unnamed, Collected& out) {
  DirectoryNames names(dir_fd);
  std::string_view host_name;
  bool never_listed = false;
  while (names.Next(host_name, never_listed)) {
    if (host_name == "." || host_name == ".." || never_listed) continue;
    ScannedEntry entry;
    char name[kMaxNameLength];
    if (!HostNameFields(host_name, entry.fields) ||
        IsDeviceName(NameOfFields(std::string_view(entry.fields, kFieldsLength), name))) {
      unnamed(host_name);
      continue;
    }
    if (!pattern.MatchesFields(std::string_view(entry.fields, kFieldsLength))) continue;
    entry.host_name = static_cast<std::uint32_t>(out.names.size());
    out.names.append(host_name);
    out.names.push_back('\0');
    out.entries.push_back(entry);
  }
  out.read_errno = names.error();
}

Seen Judge(mode_t mode) {
  if (S_ISLNK(mode)) return Seen::kLink;
  return S_ISREG(mode) || S_ISDIR(mode) ? Seen::kListed : Seen::kLeftOut;
}

// An entry that cannot be stat'ed is handed to the link follower, which
// finds out what is wrong.
Seen StatEntry(int dir_fd, const char* host_name, ScannedEntry& entry) {
  EntryStat st;
  if (!StatEntryAt(dir_fd, host_name, st)) return Seen::kLink;
  entry.directory = S_ISDIR(st.mode);
  entry.size = st.size;
  entry.modified = st.modified;
  return Judge(st.mode);
}

unsigned StatThreads(std::size_t entries) {
  const std::size_t wanted = entries / kEntriesPerThread;
  return static_cast<unsigned>(
      std::clamp<std::size_t>(wanted, 1, std::min(ProcessorsAvailable(), kMaxThreads)));
}

void StatAll(int dir_fd, Collected& c) {
  const std::size_t count = c.entries.size();
  c.seen.assign(count, Seen::kLeftOut);
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (;;) {
      const std::size_t begin = next.fetch_add(kStatBatch, std::memory_order_relaxed);
      if (begin >= count) return;
      for (std::size_t i = begin; i < std::min(count, begin + kStatBatch); ++i) {
        c.seen[i] = StatEntry(dir_fd, c.names.data() + c.entries[i].host_name, c.entries[i]);
      }
    }
  };
  const unsigned threads = StatThreads(count);
  std::vector<std::thread> helpers;
  helpers.reserve(threads);  // no allocation between one thread's start and the next
  for (unsigned i = 1; i < threads; ++i) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // no more threads to be had: this one does the rest
    }
  }
  work();
  for (auto& helper : helpers) helper.join();
}

void FollowLinks(Collected& c, const LinkFollower& follow) {
  for (std::size_t i = 0; i < c.entries.size(); ++i) {
    if (c.seen[i] != Seen::kLink) continue;
    ScannedEntry& entry = c.entries[i];
    const auto st = follow(c.names.data() + entry.host_name);
    if (!st) {
      c.seen[i] = Seen::kLeftOut;
      c.links_left_out.push_back(entry.host_name);
      continue;
    }
    entry.directory = S_ISDIR(st->st_mode);
    entry.size = static_cast<std::uint64_t>(st->st_size);
    entry.modified = st->st_mtime;
    c.seen[i] = Seen::kListed;
  }
}

CaseTwins SortAndMerge(Collected& c) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < c.entries.size(); ++i) {
    if (c.seen[i] == Seen::kListed) c.entries[kept++] = c.entries[i];
  }
  c.entries.resize(kept);
  return SortAndMergeTwins(c.entries, c.names.data());
}

// Room for the entries a directory of this size can hold, taken from the
// start, so that growing never holds two copies at once. Pages never written
// cost no memory.
void Reserve(int dir_fd, Collected& c) {
  struct stat st {};
  if (::fstat(dir_fd, &st) != 0 || st.st_size <= 0) return;
  const std::size_t bytes = std::min<std::size_t>(static_cast<std::size_t>(st.st_size), kMaxReserved);
  // A directory never shrinks on some file systems: where the room cannot be
  // had, the lists grow as they go.
  try {
    c.entries.reserve(bytes / 8);
    c.names.reserve(bytes);
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace

DescriptorScan ScanDirectory(int dir_fd, const DosPattern& pattern, const LinkFollower& follow,
                             const UnnamedEntry& unnamed) {
  Collected c;
  Reserve(dir_fd, c);
  Collect(dir_fd, pattern, unnamed, c);
  StatAll(dir_fd, c);
  FollowLinks(c, follow);
  const CaseTwins twins = SortAndMerge(c);
  DescriptorScan read;
  read.scan.entries = std::move(c.entries);
  read.scan.case_twins = twins.files;
  read.scan.folder_twins = twins.folders;
  read.scan.names = std::move(c.names);
  read.scan.links_left_out = std::move(c.links_left_out);
  read.read_errno = c.read_errno;
  return read;
}

}  // namespace mirvadex::platform::dos
