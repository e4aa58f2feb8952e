// The host's files with one fault planted: the n-th write, flush, rename or
// removal fails with a DOS error, or the process dies there (std::_Exit, so
// that no destructor runs and nothing is put right, as with a kill). Every
// other call passes to the host's own files. Counted are the calls that
// change the disk: a new file or hidden directory, and an output file's
// content reaching it (writes); a directory's flush (flushes); a rename and
// an output file taking its name (renames); a file's or a directory's
// removal (removals). A test may also have every counted call traced, in
// order, to see that each step reaches the disk before the next begins.
#pragma once

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/dir_scan.h"
#include "platform/dos/host_files.h"
#include "platform/run_time_error.h"

namespace mirvadex::test_support {

enum class FileOp { kWrite, kFlush, kRename, kRemove };

struct PlantedFault {
  std::optional<FileOp> op;  // the kind counted; nothing counts every kind
  int nth = 0;               // from 1; 0 plants nothing and only counts
  // What the n-th does: fail with this number, or, when nothing, die.
  std::optional<platform::ErrorNumber> error;
  // Only calls on an entry of this name count; every call when empty.
  std::string name;
};

// The n-th call (of the kind `op`, on entries named `name`, when given)
// fails with `error`, or the process dies there.
inline PlantedFault FailAt(platform::ErrorNumber error, int nth, std::optional<FileOp> op = std::nullopt,
                           std::string name = {}) {
  return {op, nth, error, std::move(name)};
}
inline PlantedFault DieAt(int nth, std::optional<FileOp> op = std::nullopt, std::string name = {}) {
  return {op, nth, std::nullopt, std::move(name)};
}

// One counted call: its kind and the entry it changes (for a flush, the
// directory). An output file that does not reach the disk before it takes
// its name (Durability::kScratch) has `scratch` set on its write and rename.
struct TracedCall {
  FileOp op;
  std::filesystem::path entry;
  bool scratch = false;
};

// The exit status of a process that died at its planted fault.
inline constexpr int kDiedStatus = 86;

class FaultyFiles final : public platform::HostFiles {
 public:
  explicit FaultyFiles(PlantedFault fault, std::unique_ptr<HostFiles> host = platform::MakeHostFiles())
      : fault_(fault), host_(std::move(host)) {}

  // How many calls of the counted kind have been made.
  int count() const { return count_; }
  // Plants another fault, counted from here.
  void Plant(PlantedFault fault) {
    fault_ = fault;
    count_ = 0;
  }
  // Answers IdentityOf in place of the host, given the host's answer: for
  // files that a test says are elsewhere than they are.
  std::function<std::optional<platform::FileIdentity>(const std::filesystem::path&,
                                                      std::optional<platform::FileIdentity>)>
      identity_of;
  // Where every counted call is traced, when a test gives one.
  std::vector<TracedCall>* trace = nullptr;

  // Counts one call of `op` on the entry `name`: fails or dies when it is
  // the planted one.
  void Count(FileOp op, const std::filesystem::path& name, bool scratch = false) const {
    if (trace != nullptr) trace->push_back({op, name, scratch});
    if (fault_.op && *fault_.op != op) return;
    if (!fault_.name.empty() && name.filename() != platform::Utf8Path(fault_.name)) return;
    if (++count_ != fault_.nth) return;
    if (!fault_.error) std::_Exit(kDiedStatus);
    platform::RaiseError(*fault_.error);
  }

  std::optional<platform::EntryStatus> StatusOf(const std::filesystem::path& path,
                                                bool follow) const override {
    return host_->StatusOf(path, follow);
  }
  platform::Outcome<std::filesystem::path> RealPath(const std::filesystem::path& path) const override {
    return host_->RealPath(path);
  }
  bool Inside(const std::filesystem::path& real, const std::filesystem::path& root) const override {
    return host_->Inside(real, root);
  }
  bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) const override {
    return host_->SameFile(a, b);
  }
  std::optional<platform::FileIdentity> IdentityOf(const std::filesystem::path& path) const override {
    const auto identity = host_->IdentityOf(path);
    return identity_of ? identity_of(path, identity) : identity;
  }
  std::vector<std::string> Names(const std::filesystem::path& dir) const override {
    return host_->Names(dir);
  }
  std::unique_ptr<platform::HeldDirectory> HoldDirectory(const std::filesystem::path& path) const override {
    return host_->HoldDirectory(path);
  }
  platform::Outcome<std::unique_ptr<platform::HeldDirectory>> EnterFolder(
      const platform::HeldDirectory& parent, std::string_view host_name,
      const platform::HeldDirectory& top) const override {
    return host_->EnterFolder(parent, host_name, top);
  }
  platform::dos::Scan ScanDirectory(const platform::HeldDirectory& dir,
                                    const std::filesystem::path& drive_real,
                                    const platform::dos::DosPattern& pattern,
                                    const platform::UnnamedEntry& unnamed) const override {
    return host_->ScanDirectory(dir, drive_real, pattern, unnamed);
  }
  std::uintmax_t BytesFree(const std::filesystem::path& dir) const override { return host_->BytesFree(dir); }
  void CheckEnter(const std::filesystem::path& dir) const override { host_->CheckEnter(dir); }
  bool WriteRefused(const std::filesystem::path& file) const override { return host_->WriteRefused(file); }
  std::optional<std::string> SpellingIn(const std::filesystem::path& dir,
                                        std::string_view name) const override {
    return host_->SpellingIn(dir, name);
  }
  std::optional<std::vector<NamedEntry>> ReadEntries(const std::filesystem::path& dir) const override {
    return host_->ReadEntries(dir);
  }
  std::unique_ptr<platform::InputFile> OpenForReading(const std::filesystem::path& file) const override {
    return host_->OpenForReading(file);
  }
  std::unique_ptr<platform::FilePlace> Place(const std::filesystem::path& file) const override {
    return std::make_unique<CountedPlace>(*this, host_->Place(file));
  }
  void Delete(const std::filesystem::path& entry, const std::filesystem::path& real) const override {
    Count(FileOp::kRemove, entry);
    host_->Delete(entry, real);
  }
  std::optional<platform::DriveLock> LockRoot(const std::filesystem::path& root, bool wait) const override {
    return host_->LockRoot(root, wait);
  }
  std::filesystem::path MakeHiddenDirectory(const std::filesystem::path& parent) const override {
    Count(FileOp::kWrite, parent / ".mirvadex-set");
    return host_->MakeHiddenDirectory(parent);
  }
  void WriteNewFile(const std::filesystem::path& file, std::string_view bytes) const override {
    Count(FileOp::kWrite, file);
    host_->WriteNewFile(file, bytes);
  }
  void MakeDirectory(const std::filesystem::path& dir) const override {
    Count(FileOp::kWrite, dir);
    host_->MakeDirectory(dir);
  }
  void SyncContents(const std::filesystem::path& dir) const override {
    Count(FileOp::kFlush, dir);
    host_->SyncContents(dir);
  }
  void SyncDirectory(const std::filesystem::path& dir) const override {
    Count(FileOp::kFlush, dir);
    host_->SyncDirectory(dir);
  }
  void Rename(const std::filesystem::path& from, const std::filesystem::path& to) const override {
    Count(FileOp::kRename, from);
    host_->Rename(from, to);
  }
  void RemoveDirectory(const std::filesystem::path& dir) const override {
    Count(FileOp::kRemove, dir);
    host_->RemoveDirectory(dir);
  }

 private:
  class CountedOutput final : public platform::OutputFile {
   public:
    CountedOutput(const FaultyFiles& files, std::filesystem::path name, bool scratch,
                  std::unique_ptr<OutputFile> file)
        : files_(files), name_(std::move(name)), scratch_(scratch), file_(std::move(file)) {}
    void Write(std::string_view bytes) override { file_->Write(bytes); }
    void Prepare() override {
      if (prepared_) return;
      files_.Count(FileOp::kWrite, name_, scratch_);
      file_->Prepare();
      prepared_ = true;
    }
    void Commit() override {
      Prepare();
      files_.Count(FileOp::kRename, name_, scratch_);
      file_->Commit();
    }

   private:
    const FaultyFiles& files_;
    std::filesystem::path name_;
    bool scratch_;
    std::unique_ptr<OutputFile> file_;
    bool prepared_ = false;
  };

  class CountedPlace final : public platform::FilePlace {
   public:
    CountedPlace(const FaultyFiles& files, std::unique_ptr<FilePlace> place)
        : FilePlace(place->facts()), files_(files), place_(std::move(place)) {}
    std::string Head(std::size_t count) const override { return place_->Head(count); }
    std::unique_ptr<platform::InputFile> OpenForReading() const override { return place_->OpenForReading(); }
    std::vector<std::string> Names() const override { return place_->Names(); }
    void RenameTo(std::string_view name) const override {
      files_.Count(FileOp::kRename, Named());
      place_->RenameTo(name);
    }
    std::unique_ptr<platform::OutputFile> Replace(platform::dos::Durability durability) const override {
      return std::make_unique<CountedOutput>(
          files_, Named(), durability == platform::dos::Durability::kScratch, place_->Replace(durability));
    }

   private:
    std::filesystem::path Named() const { return facts().directory_path / platform::Utf8Path(facts().name); }

    const FaultyFiles& files_;
    std::unique_ptr<FilePlace> place_;
  };

  PlantedFault fault_;
  std::unique_ptr<HostFiles> host_;
  mutable int count_ = 0;
};

}  // namespace mirvadex::test_support
