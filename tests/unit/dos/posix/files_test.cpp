// The POSIX host's files: modes, the failing writes of a full disk or of a
// file system without modes, killed runs' temporaries, the host's path limit,
// links, a held directory renamed, hard links and fifos.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "../dos_fixture.h"
#include "platform/dos/posix/posix_files.h"
#include "support/failing_files.h"

namespace mirvadex::platform::testing {
namespace {

class PosixFileTest : public DosTest {
 protected:
  PosixHostFiles host_files_;
};

std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

fs::perms Perms(const fs::path& path) { return fs::status(path).permissions() & fs::perms::all; }

std::string ReadAll(std::unique_ptr<InputFile> file) {
  std::string text;
  for (int byte = file->Get(); byte >= 0; byte = file->Get()) text.push_back(static_cast<char>(byte));
  return text;
}

TEST_F(PosixFileTest, NewFileGetsTheTypedNameAndTheUsualMode) {
  const mode_t mask = ::umask(022);
  auto file = dos.CreateForWriting("C:\\dudu.bat");
  file->WriteLine("echo off");
  file->Close();
  ::umask(mask);
  EXPECT_EQ(Read(c_ / "dudu.bat"), "echo off\r\n");
  EXPECT_EQ(Perms(c_ / "dudu.bat"),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

TEST_F(PosixFileTest, WriteFailuresRaiseTheirNumberAndKeepTheOldTarget) {
  const std::pair<int, int> cases[] = {{ENOSPC, 61}, {EDQUOT, 61}, {EIO, 57}};
  for (const auto& [host_errno, error] : cases) {
    Put(c_ / "LAYERS.SCR", "old");
    Dos failing(Drives(c_, d_), test_support::FailWrites({10, host_errno}));
    auto file = failing.CreateForWriting("C:\\LAYERS.SCR");
    file->Write("0123456789abc");
    EXPECT_EQ(ErrorOf([&] { file->Close(); }), error) << host_errno;
    EXPECT_EQ(Read(c_ / "LAYERS.SCR"), "old");
    EXPECT_EQ(Names(c_), std::vector<std::string>{"LAYERS.SCR"});
  }
}

TEST_F(PosixFileTest, AFullDiskShowsDuringLongWritesToo) {
  Dos full(Drives(c_, d_), test_support::FailWrites({1000, ENOSPC}));
  auto file = full.CreateForWriting("C:\\BIG.SCR");
  EXPECT_EQ(ErrorOf([&] {
              for (int i = 0; i < 100000; ++i) file->WriteLine("line");
            }),
            61);
  file.reset();
  EXPECT_TRUE(Names(c_).empty());
}

// FAT keeps no modes: fusefat answers ENOSYS, vfat EPERM. A refusal that is
// about permission still fails the write and keeps the old file.
TEST_F(PosixFileTest, AModeTheFileSystemCannotKeepDoesNotFailTheWrite) {
  const std::pair<int, int> cases[] = {{ENOSYS, 0}, {EPERM, 0}, {EOPNOTSUPP, 0}, {EACCES, 70}, {EROFS, 70}};
  for (const auto& [mode_errno, error] : cases) {
    SCOPED_TRACE(mode_errno);
    Put(c_ / "DUDU.BAT", "old");
    Dos fat(Drives(c_, d_), test_support::FailWrites({SIZE_MAX, 0, mode_errno}));
    auto file = fat.CreateForWriting("C:\\DUDU.BAT");
    file->Write("new");
    EXPECT_EQ(ErrorOf([&] { file->Close(); }), error);
    EXPECT_EQ(Read(c_ / "DUDU.BAT"), error == 0 ? "new" : "old");
    EXPECT_EQ(Names(c_), std::vector<std::string>{"DUDU.BAT"});
  }
}

// A killed run's temporary has no lock on it any more; a live run's has.
TEST_F(PosixFileTest, TemporariesOfRunsThatAreGoneAreRemovedBeforeTheNextWrite) {
  fs::create_directories(c_ / "ACAD");
  auto live = dos.CreateForWriting("C:\\ACAD\\OTHER.SCR");
  live->Write("live");
  for (const char* name : {".mirvadexAb12", ".mirvadex-AbC123", ".mirvadexTOOLONG", ".other-AbC123"}) {
    Put(c_ / "ACAD" / name, "left over");
  }
  fs::create_directory(c_ / "ACAD/.mirvadexDir1");
  std::vector<std::string> kept = {".mirvadexDir1", ".mirvadexTOOLONG", ".other-AbC123"};
  if (::geteuid() == 0) {  // another user's file of that form is not this program's to remove
    Put(c_ / "ACAD/.mirvadexUsr2", "someone else's");
    ASSERT_EQ(::chown((c_ / "ACAD/.mirvadexUsr2").c_str(), 65534, 65534), 0);
    kept.insert(kept.begin() + 2, ".mirvadexUsr2");
  }

  auto file = dos.CreateForWriting("C:\\ACAD\\LAYERS.SCR");
  const auto names = Names(c_ / "ACAD");
  EXPECT_EQ(names.size(), kept.size() + 2);  // and the live temporary and the new one
  EXPECT_EQ(std::count(names.begin(), names.end(), ".mirvadexAb12"), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), ".mirvadex-AbC123"), 0);
  file->Write("new");
  file->Close();
  live->Close();
  EXPECT_EQ(Read(c_ / "ACAD/OTHER.SCR"), "live");
  kept.insert(kept.end(), {"LAYERS.SCR", "OTHER.SCR"});
  EXPECT_EQ(Names(c_ / "ACAD"), kept);
}

// The temporary lies in the target's directory and is named relative to it:
// a target whose host path is as long as the host allows can be replaced.
TEST_F(PosixFileTest, ATargetAtTheHostsPathLimitCanBeReplaced) {
  // "deep/X.SCR" is 4091 characters, within the limit; no temporary name
  // would be, spelled out in full.
  const std::size_t length = PATH_MAX - 11;
  fs::path deep = scratch_.root() / "deep";
  while (deep.native().size() + 1 + 255 < length) deep /= std::string(200, 'd');
  deep /= std::string(length - deep.native().size() - 1, 'e');
  ASSERT_EQ(deep.native().size(), length);
  fs::create_directories(deep);
  Dos far(Drives(deep, d_));
  for (const std::string_view content : {"old", "new"}) {
    auto file = far.CreateForWriting("C:\\X.SCR");
    file->Write(content);
    file->Close();
  }
  EXPECT_EQ(Read(deep / "X.SCR"), "new");
  EXPECT_EQ(Names(deep), std::vector<std::string>{"X.SCR"});
}

TEST_F(PosixFileTest, ALinkInsideTheDriveIsWrittenThrough) {
  Put(c_ / "ACAD/REAL.SCR", "old");
  fs::create_symlink(c_ / "ACAD/REAL.SCR", c_ / "LINK.SCR");
  auto file = dos.CreateForWriting("C:\\LINK.SCR");
  file->Write("new");
  file->Close();
  EXPECT_EQ(Read(c_ / "ACAD/REAL.SCR"), "new");
  EXPECT_TRUE(fs::is_symlink(c_ / "LINK.SCR"));
}

// A file resolved once is written where it was resolved: its directory is
// held, so neither a link flipped nor a directory renamed since leads the
// write elsewhere.
TEST_F(PosixFileTest, AResolvedFileIsWrittenWhereItWasResolved) {
  Put(c_ / "ACAD/REAL.SCR", "old");
  Put(c_ / "ACAD/OTHER.SCR", "other");
  fs::create_symlink(c_ / "ACAD/REAL.SCR", c_ / "LINK.SCR");
  const WriteTarget link = dos.ResolveForWriting("C:\\LINK.SCR");
  EXPECT_EQ(link.real_name(), "REAL.SCR");
  EXPECT_EQ(link.given_name(), "LINK.SCR");
  fs::remove(c_ / "LINK.SCR");
  fs::create_symlink(c_ / "ACAD/OTHER.SCR", c_ / "LINK.SCR");
  const WriteTarget moved = dos.ResolveForWriting("C:\\ACAD\\NEW.SCR");
  fs::rename(c_ / "ACAD", c_ / "ACAD.OLD");
  fs::create_directory(c_ / "ACAD");
  for (const WriteTarget* target : {&link, &moved}) {
    auto file = dos.CreateForWriting(*target);
    file->Write("new");
    file->Close();
  }
  EXPECT_EQ(Read(c_ / "ACAD.OLD/REAL.SCR"), "new");
  EXPECT_EQ(Read(c_ / "ACAD.OLD/OTHER.SCR"), "other");
  EXPECT_EQ(Read(c_ / "ACAD.OLD/NEW.SCR"), "new");
  EXPECT_TRUE(fs::is_empty(c_ / "ACAD"));
  EXPECT_EQ(ReadAll(dos.OpenForReading(link)), "new");
}

// The name is replaced only while it holds the file that was looked at, or
// nothing: a file put there since was never checked (70), and keeps it.
TEST_F(PosixFileTest, AResolvedNameIsReplacedOnlyWhileItHoldsWhatWasLookedAt) {
  struct Case {
    const char* what;
    bool existed;
    void (*meanwhile)(const fs::path& file, const fs::path& other);
    int error;
  };
  const Case cases[] = {
      {"unchanged", true, [](const fs::path&, const fs::path&) {}, 0},
      {"another file renamed over it", true, [](const fs::path& f, const fs::path& o) { fs::rename(o, f); },
       70},
      {"a file made where none was", false, [](const fs::path& f, const fs::path& o) { fs::rename(o, f); },
       70},
      {"removed since", true, [](const fs::path& f, const fs::path&) { fs::remove(f); }, 0},
      {"a second name of it added", true,
       [](const fs::path& f, const fs::path&) { fs::create_hard_link(f, f.parent_path() / "TWIN.SCR"); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(c_ / "TWIN.SCR");
    fs::remove(c_ / "X.SCR");
    if (c.existed) Put(c_ / "X.SCR", "old");
    Put(c_ / "OTHER", "other");
    const WriteTarget target = dos.ResolveForWriting("C:\\X.SCR");
    EXPECT_EQ(target.exists(), c.existed);
    auto file = dos.CreateForWriting(target);
    file->Write("new");
    file->Prepare();
    c.meanwhile(c_ / "X.SCR", c_ / "OTHER");
    EXPECT_EQ(ErrorOf([&] { file->Commit(); }), c.error);
    EXPECT_EQ(Read(c_ / "X.SCR"), c.error == 0 ? "new" : "other");
    fs::remove(c_ / "OTHER");
    std::vector<std::string> names = Names(c_);
    std::erase(names, "TWIN.SCR");
    EXPECT_EQ(names, std::vector<std::string>{"X.SCR"});
  }
}

// A place reads and renames only the file that was looked at: another file
// renamed over its name since is not read (""), nor renamed (70); and a
// rename never takes a name in use (58).
TEST_F(PosixFileTest, APlaceReadsAndRenamesOnlyTheFileThatWasLookedAt) {
  Put(c_ / "X.SCR", "AC1009 old");
  Put(c_ / "TAKEN.SCR", "taken");
  const WriteTarget target = dos.ResolveForWriting("C:\\X.SCR");
  EXPECT_EQ(target.Head(6), "AC1009");
  EXPECT_EQ(ErrorOf([&] { target.place().RenameTo("TAKEN.SCR"); }), 58);
  Put(c_ / "OTHER", "AC1009 other");
  fs::rename(c_ / "OTHER", c_ / "X.SCR");
  EXPECT_EQ(target.Head(6), "");
  EXPECT_EQ(ErrorOf([&] { target.place().RenameTo("ASIDE.SCR"); }), 70);
  EXPECT_EQ(Names(c_), (std::vector<std::string>{"TAKEN.SCR", "X.SCR"}));
  EXPECT_EQ(Read(c_ / "X.SCR"), "AC1009 other");
  EXPECT_EQ(Read(c_ / "TAKEN.SCR"), "taken");
}

// A second name of a file is that file to the guards that keep the run's
// files apart; a file elsewhere, or none yet, is not.
TEST_F(PosixFileTest, TwoNamesOfOneFileAreOneFile) {
  Put(c_ / "DUDU.BAT", "batch");
  Put(c_ / "OTHER.SCR", "other");
  fs::create_hard_link(c_ / "DUDU.BAT", c_ / "TWIN.SCR");
  const WriteTarget batch = dos.ResolveForWriting("C:\\DUDU.BAT");
  EXPECT_TRUE(dos.SameFile(dos.ResolveForWriting("C:\\TWIN.SCR"), batch));
  EXPECT_FALSE(dos.SameFile(dos.ResolveForWriting("C:\\OTHER.SCR"), batch));
  EXPECT_FALSE(dos.SameFile(dos.ResolveForWriting("C:\\NEW.SCR"), batch));
}

// A fifo never blocks a read: not where a file is resolved, not put there
// since, not when a file is opened by its path.
TEST_F(PosixFileTest, AFifoIsRefusedAndNeverWaitedOn) {
  Put(c_ / "X.SCR", "AC1009 x");
  const WriteTarget target = dos.ResolveForWriting("C:\\X.SCR");
  EXPECT_EQ(target.Head(6), "AC1009");
  fs::remove(c_ / "X.SCR");
  ASSERT_EQ(::mkfifo((c_ / "X.SCR").c_str(), 0600), 0);
  EXPECT_EQ(target.Head(6), "");
  EXPECT_EQ(ErrorOf([&] { dos.OpenForReading(target); }), 75);
  EXPECT_EQ(ErrorOf([&] { dos.OpenForReading("C:\\X.SCR"); }), 75);
  EXPECT_EQ(ErrorOf([&] { dos.ResolveForWriting("C:\\X.SCR"); }), 75);
  EXPECT_EQ(ErrorOf([&] { host_files_.OpenForReading(c_ / "X.SCR"); }), 75);
}

// Links are written through where they stay on the drive, refused where
// they lead off it or nowhere.
TEST_F(PosixFileTest, ALinkOffTheDriveOrNowhereIsRefusedBeforeAnythingIsWritten) {
  Put(outside_ / "secret.txt", "secret");
  fs::create_symlink(outside_ / "secret.txt", c_ / "LEAK.TXT");
  EXPECT_EQ(ErrorOf([&] { dos.OpenForReading("C:\\LEAK.TXT"); }), 53);
  Put(outside_ / "victim.txt", "outside");
  fs::create_symlink(outside_ / "victim.txt", c_ / "LEAK.SCR");
  fs::create_symlink(c_ / "NOWHERE", c_ / "DANGLE.SCR");
  for (const char* path : {"C:\\LEAK.SCR", "C:\\DANGLE.SCR"}) {
    EXPECT_EQ(ErrorOf([&] { dos.CreateForWriting(path); }), 75) << path;
  }
  EXPECT_EQ(Read(outside_ / "victim.txt"), "outside");
  EXPECT_EQ(Names(c_), (std::vector<std::string>{"DANGLE.SCR", "LEAK.SCR", "LEAK.TXT"}));
}

// A replaced file keeps its mode.
TEST_F(PosixFileTest, AReplacedFileKeepsItsMode) {
  Put(c_ / "LAYERS.SCR", "old");
  fs::permissions(c_ / "LAYERS.SCR", fs::perms::owner_read | fs::perms::owner_write);
  auto file = dos.CreateForWriting("C:\\LAYERS.SCR");
  file->Write("new");
  file->Close();
  EXPECT_EQ(Read(c_ / "LAYERS.SCR"), "new");
  EXPECT_EQ(Perms(c_ / "LAYERS.SCR"), fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
}  // namespace mirvadex::platform::testing
