#include "platform/dos/dir_walk.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>

#include "platform/dos/dir_listing.h"
#include "platform/dos/entry_writer.h"
#include "platform/run_time_error.h"

namespace mirvadex::platform::dos {

namespace fs = std::filesystem;

namespace {

// Threads that read folders at once; each read may stat with threads of its
// own.
constexpr std::size_t kMaxReaders = 8;
// The most folders read ahead of their turn, and so held at once: enough
// that starting the threads costs little beside the reads.
constexpr std::size_t kMaxReadAhead = 64;

ScannedEntry EntryFromStatus(std::string_view name, const EntryStatus& status) {
  ScannedEntry entry;
  const std::string fields = Fields83(name);
  std::copy_n(fields.data(), kFieldsLength, entry.fields);
  entry.directory = status.kind == EntryStatus::Kind::kDirectory;
  entry.size = status.size;
  entry.modified = EpochSeconds(status.modified);
  return entry;
}

std::string_view FieldsOf(const ScannedEntry& entry) { return {entry.fields, kFieldsLength}; }

bool IsDirectory(const HostFiles& host, const fs::path& path) {
  const auto status = host.StatusOf(path, true);
  return status && status->kind == EntryStatus::Kind::kDirectory;
}

// Runs work(0) ... work(count - 1) on a few threads at once: a project
// drive's folders are small, too small for the stat threads of one folder,
// and one stat after another leaves the disk idle.
template <typename Work>
void InParallel(std::size_t count, const Work& work) {
  std::atomic<std::size_t> next{0};
  const auto worker = [&] {
    for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;) work(i);
  };
  const std::size_t threads =
      std::min<std::size_t>({count, kMaxReaders, std::max(1u, std::thread::hardware_concurrency())});
  std::vector<std::thread> helpers;
  helpers.reserve(threads);
  for (std::size_t i = 1; i < threads; ++i) {
    try {
      helpers.emplace_back(worker);
    } catch (const std::system_error&) {
      break;  // no more threads to be had: this one does the rest
    }
  }
  worker();
  for (auto& helper : helpers) helper.join();
}

// A folder's entries read ahead of its turn, by one of several threads: the
// names DOS cannot hold are counted, and an error raised, only at its turn.
struct ReadAhead {
  std::shared_ptr<const HeldDirectory> held;  // the folders below are entered from it
  Scan scan;
  std::vector<std::string> unnamed;
  std::exception_ptr error;
  bool left_out = false;  // not entered or not read, or not what was looked at
};

// A folder still to list: where it is on the host and how dir shows it.
struct Folder {
  // Where it is entered from, the folder above, until it is read; nothing
  // for the top.
  std::shared_ptr<const HeldDirectory> parent;
  std::string host_name;  // its name in `parent`
  FileIdentity identity;  // what was looked at, before it was entered
  std::string dos;        // "\ACAD\PROJECTS\JOB1"
  std::string below;      // "JOB1\", its path below the top
  bool too_deep = false;
  std::unique_ptr<ReadAhead> read;  // nothing until it is read
};

class Walk {
 public:
  Walk(OutputFile& output, const HostFiles& host, const Found& top, const DosPattern& pattern,
       bool cp437_names, LeftOut& left_out, std::vector<ListedFolder>& listed)
      : output_(output),
        host_(host),
        top_(top),
        pattern_(pattern),
        cp437_names_(cp437_names),
        left_out_(left_out),
        listed_(listed) {}

  void Run();

 private:
  void Read(Folder& folder) const;
  std::shared_ptr<const HeldDirectory> Enter(const Folder& folder, ReadAhead& read) const;
  void ReadNext();
  void ListFolder(Folder& folder);
  void CountUnnamed(const fs::path& dir, std::string_view host_name);
  void WriteBlock(const Folder& folder, const std::vector<ScannedEntry>& dots,
                  const std::vector<const ScannedEntry*>& listed);
  std::vector<Folder> Below(const Folder& folder, const ReadAhead& read);

  OutputFile& output_;
  const HostFiles& host_;
  const Found& top_;
  const DosPattern& pattern_;
  const bool cp437_names_;
  LeftOut& left_out_;
  std::vector<ListedFolder>& listed_;
  const DosPattern everything_ = *DosPattern::Parse("*.*");
  std::shared_ptr<const HeldDirectory> top_held_;  // what every link below is entered from
  std::vector<Folder> pending_;                    // the folders still to list, the next at the back
  std::set<fs::path> entered_;                     // real paths, so that no folder is listed twice
  std::size_t total_entries_ = 0;
  std::uintmax_t total_bytes_ = 0;
};

void Walk::Run() {
  output_.Write(VolumeHeader(top_.path.drive));
  const std::string top_dos = UpperCase(JoinAbsolute(top_.spelled));
  top_held_ = host_.HoldDirectory(top_.real);
  entered_.insert(top_.real);
  pending_.push_back({nullptr, {}, top_held_->identity(), top_dos, {}, false, nullptr});
  while (!pending_.empty()) {
    if (!pending_.back().read) ReadNext();
    Folder folder = std::move(pending_.back());
    pending_.pop_back();
    ListFolder(folder);
  }
  if (total_entries_ == 0) {
    output_.Write(DirectoryHeader(top_.path.drive, top_dos));
    output_.Write(kNothingFound);
    return;
  }
  output_.Write(TotalsSummary(total_entries_, total_bytes_, host_.BytesFree(top_.real)));
}

// A folder below is entered from the one above it, and only as what was
// looked at: one swapped for a link, or for another folder, since is left out.
std::shared_ptr<const HeldDirectory> Walk::Enter(const Folder& folder, ReadAhead& read) const {
  if (!folder.parent) return top_held_;
  auto entered = host_.EnterFolder(*folder.parent, folder.host_name, *top_held_);
  auto* held = std::get_if<std::unique_ptr<HeldDirectory>>(&entered);
  if (held == nullptr || (*held)->identity() != folder.identity) {
    read.left_out = true;
    return nullptr;
  }
  return std::move(*held);
}

void Walk::Read(Folder& folder) const {
  auto read = std::make_unique<ReadAhead>();
  try {
    read->held = Enter(folder, *read);
    if (read->held) {
      read->scan =
          host_.ScanDirectory(*read->held, top_.drive_real, everything_,
                              [&](std::string_view host_name) { read->unnamed.emplace_back(host_name); });
      // Held until its turn: without the room a scan takes for its directory's size.
      read->scan.entries.shrink_to_fit();
      read->scan.names.shrink_to_fit();
    }
  } catch (const RunTimeError&) {
    read->error = std::current_exception();
    read->left_out = true;
  } catch (...) {
    read->error = std::current_exception();
  }
  folder.parent.reset();  // entered: the folder above need not stay open for it
  folder.read = std::move(read);
}

// The next folder and the few after it are read at once; no more are held
// read ahead of their turn.
void Walk::ReadNext() {
  std::vector<Folder*> next;
  for (auto it = pending_.rbegin(); it != pending_.rend() && next.size() < kMaxReadAhead && !it->read; ++it) {
    next.push_back(&*it);
  }
  InParallel(next.size(), [&](std::size_t i) { Read(*next[i]); });
}

void Walk::CountUnnamed(const fs::path& dir, std::string_view host_name) {
  if (IsDirectory(host_, dir / Utf8Path(host_name))) {
    ++left_out_.folders;
  } else if (LeftOutFile(host_, dir, host_name, pattern_)) {
    ++left_out_.unnamed;
  }
}

void Walk::ListFolder(Folder& folder) {
  ReadAhead& read = *folder.read;
  if (read.left_out && !folder.below.empty()) {
    // A folder below that may not be read or entered is left out, as DOS
    // has no such folders; the listed directory itself is the listing's error.
    ++left_out_.folders;
    return;
  }
  if (read.error) std::rethrow_exception(read.error);
  const fs::path& real = read.held->real();
  Scan& scan = read.scan;
  for (const auto& host_name : read.unnamed) CountUnnamed(real, host_name);
  for (const std::uint32_t link : scan.links_left_out) {
    if (IsDirectory(host_, real / Utf8Path(scan.names.data() + link))) ++left_out_.folders;
  }
  // DOS holds one folder of a name, whatever its case: the drawings below
  // the others are out of its reach.
  left_out_.folders += scan.folder_twins;
  std::vector<const ScannedEntry*> listed;
  for (const auto& entry : scan.entries) {
    if (!pattern_.MatchesFields(std::string_view(entry.fields, kFieldsLength))) continue;
    if (!cp437_names_ && !folder.too_deep && !entry.directory && OutsideAscii(FieldsOf(entry))) {
      ++left_out_.outside_ascii;  // a script line naming it would name no file in DOSBox
      continue;
    }
    listed.push_back(&entry);
  }
  if (folder.too_deep) {
    left_out_.long_paths += static_cast<std::size_t>(
        std::count_if(listed.begin(), listed.end(), [](const ScannedEntry* e) { return !e->directory; }));
    left_out_.folders += static_cast<std::size_t>(std::count_if(
        scan.entries.begin(), scan.entries.end(), [](const ScannedEntry& e) { return e.directory; }));
    return;
  }
  // DOS holds one file of a name, whatever its case. The scan counted the
  // second spellings of every name; those of matching ones are what was left
  // out, which a read by the pattern tells (seldom needed).
  if (scan.case_twins > 0) {
    left_out_.unnamed +=
        host_.ScanDirectory(*read.held, top_.drive_real, pattern_, [](std::string_view) {}).case_twins;
  }
  const bool root = folder.dos == "\\";
  WriteBlock(folder, DotEntries(host_, real, root, pattern_), listed);
  listed_.push_back({real, folder.below, std::move(read.scan.links)});
  std::vector<Folder> below = Below(folder, read);
  folder.read.reset();  // its entries are written: only the ones read ahead stay
  // Depth-first, in DOS order: the first folder below is listed next.
  std::move(below.rbegin(), below.rend(), std::back_inserter(pending_));
}

std::vector<Folder> Walk::Below(const Folder& folder, const ReadAhead& read) {
  struct Candidate {
    Folder folder;
    fs::path path;
  };
  const Scan& scan = read.scan;
  std::vector<Candidate> candidates;
  for (const auto& entry : scan.entries) {
    if (!entry.directory) continue;
    if (!cp437_names_ && OutsideAscii(FieldsOf(entry))) {
      ++left_out_.folders;  // no path through it names a file in DOSBox
      continue;
    }
    std::string dos = folder.dos == "\\" ? std::string() : folder.dos;
    const std::string name = NameOfFields(FieldsOf(entry));
    dos.append("\\").append(name);
    const bool too_deep = dos.size() > kMaxDirectoryLength;
    const std::string host_name = scan.names.data() + entry.host_name;
    candidates.push_back(
        {{read.held, host_name, {}, std::move(dos), folder.below + name + "\\", too_deep, nullptr},
         read.held->real() / Utf8Path(host_name)});
  }
  // Where each leads, links followed, so that none is entered twice, and
  // what stands there, which it must still be when it is entered.
  std::vector<Outcome<fs::path>> reals(candidates.size(), ErrorNumber::kPathNotFound);
  std::vector<std::optional<FileIdentity>> identities(candidates.size());
  InParallel(candidates.size(), [&](std::size_t i) {
    reals[i] = host_.RealPath(candidates[i].path);
    if (const auto* real = std::get_if<fs::path>(&reals[i])) identities[i] = host_.IdentityOf(*real);
  });
  std::vector<Folder> below;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    auto* path = std::get_if<fs::path>(&reals[i]);
    // A link that leads out of the listed directory would bring in drawings
    // the user did not choose; one back to a folder listed, a loop.
    if (path == nullptr || !identities[i] || !host_.Inside(*path, top_.real) ||
        !entered_.insert(*path).second) {
      ++left_out_.folders;
      continue;
    }
    candidates[i].folder.identity = *identities[i];
    below.push_back(std::move(candidates[i].folder));
  }
  return below;
}

void Walk::WriteBlock(const Folder& folder, const std::vector<ScannedEntry>& dots,
                      const std::vector<const ScannedEntry*>& listed) {
  if (dots.empty() && listed.empty()) return;
  EntryWriter writer(output_);
  writer.Append(DirectoryHeader(top_.path.drive, folder.dos));
  for (const auto& entry : dots) writer.Add(entry);
  for (const auto* entry : listed) writer.Add(*entry);
  const std::size_t count = dots.size() + listed.size();
  writer.Append(FolderSummary(count, writer.bytes()));
  writer.Append("\r\n");
  writer.Flush();
  total_entries_ += count;
  total_bytes_ += writer.bytes();
}

}  // namespace

std::string LeftOutNotice(const LeftOut& left_out) {
  const std::size_t files = left_out.unnamed + left_out.outside_ascii + left_out.long_paths;
  const std::string file_count = std::to_string(files) + " matching file(s)";
  if (left_out.folders > 0) {
    const std::string folder_count = std::to_string(left_out.folders) + " folder(s)";
    if (files == 0) return folder_count + " left out: hidden, links, or names DOS cannot hold";
    return file_count + ", " + folder_count + " left out: DOS cannot reach them";
  }
  struct Why {
    std::size_t count;
    std::string_view alone;   // when it is the only reason
    std::string_view beside;  // among others, its count after it in parentheses
  };
  const Why whys[] = {{left_out.unnamed, "names DOS cannot hold", "names DOS cannot hold"},
                      {left_out.outside_ascii, "names outside ASCII", "outside ASCII"},
                      {left_out.long_paths, "paths too long for DOS", "paths too long"}};
  if (files == 0) return {};
  std::string notice = file_count + " left out: ";
  const auto reasons = std::ranges::count_if(whys, [](const Why& why) { return why.count > 0; });
  for (const Why& why : whys) {
    if (why.count == 0) continue;
    if (reasons == 1) return notice.append(why.alone);
    if (!notice.ends_with(": ")) notice.append(", ");
    notice.append(why.beside).append(" (").append(std::to_string(why.count)).append(")");
  }
  return notice;
}

bool LeftOutFile(const HostFiles& host, const fs::path& dir, std::string_view host_name,
                 const DosPattern& pattern) {
  if (host_name.starts_with('.') || !pattern.MatchesHostName(host_name)) return false;
  const auto status = host.StatusOf(dir / Utf8Path(host_name), true);
  return status && status->kind == EntryStatus::Kind::kFile;
}

std::vector<ScannedEntry> DotEntries(const HostFiles& host, const fs::path& real, bool root,
                                     const DosPattern& pattern) {
  std::vector<ScannedEntry> dots;
  if (root) return dots;
  for (const std::string_view name : {".", ".."}) {
    if (!pattern.Matches(name)) continue;
    if (const auto status = host.StatusOf(real / name, true)) dots.push_back(EntryFromStatus(name, *status));
  }
  return dots;
}

void WriteSubfolderListing(OutputFile& output, const HostFiles& host, const Found& top,
                           const DosPattern& pattern, bool cp437_names, LeftOut& left_out,
                           std::vector<ListedFolder>& listed) {
  Walk(output, host, top, pattern, cp437_names, left_out, listed).Run();
}

}  // namespace mirvadex::platform::dos
