#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "dos_fixture.h"
#include "platform/dos/posix/posix_files.h"
#include "support/failing_files.h"

namespace mirvadex::platform::testing {
namespace {

class FileTest : public DosTest {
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

TEST_F(FileTest, ReadsByteByByteWithPeekAndPhysicalEnd) {
  Put(c_ / "$$$.DTA", std::string("A\r\n\x1A\xFF", 5));
  const auto file = dos.OpenForReading("c:\\$$$.dta");
  std::vector<int> bytes;
  while (file->Peek() >= 0) {
    const int peeked = file->Peek();
    EXPECT_EQ(file->Get(), peeked);
    bytes.push_back(peeked);
  }
  EXPECT_EQ(bytes, (std::vector<int>{'A', '\r', '\n', 0x1A, 0xFF}));
  EXPECT_EQ(file->Get(), -1);
}

TEST_F(FileTest, ReadsAcrossBufferRefills) {
  std::string big(200000, 'x');
  big.back() = 'y';
  Put(c_ / "BIG.TXT", big);
  const auto file = dos.OpenForReading("BIG.TXT");
  std::size_t count = 0;
  int last = 0;
  for (int byte = file->Get(); byte >= 0; byte = file->Get()) ++count, last = byte;
  EXPECT_EQ(count, big.size());
  EXPECT_EQ(last, 'y');
}

TEST_F(FileTest, OpenForReadingErrors) {
  fs::create_directories(c_ / "ACAD");
  Put(outside_ / "secret.txt", "secret");
  fs::create_symlink(outside_ / "secret.txt", c_ / "LEAK.TXT");
  const std::pair<std::string, int> cases[] = {
      {"C:\\$$$.DTA", 53},  {"C:\\NOPE\\$$$.DTA", 76}, {"C:\\ACAD", 75}, {"C:\\ACAD\\", 75},
      {"C:\\LEAK.TXT", 53}, {"C:\\A*.DTA", 64},        {"", 64},
  };
  for (const auto& [path, error] : cases) {
    EXPECT_EQ(ErrorOf([&] { dos.OpenForReading(path); }), error) << path;
  }
}

TEST_F(FileTest, CreateReplacesTheTargetWholeOnClose) {
  Put(c_ / "ACAD/LAYERS.SCR", "an older and much longer script\r\n");
  fs::permissions(c_ / "ACAD/LAYERS.SCR", fs::perms::owner_read | fs::perms::owner_write);
  auto file = dos.CreateForWriting("c:\\acad\\layers.scr");
  file->WriteLine("2");
  file->Write("0");
  EXPECT_EQ(Read(c_ / "ACAD/LAYERS.SCR"),
            "an older and much longer script\r\n");  // nothing shows before Close
  file->Close();
  EXPECT_EQ(Read(c_ / "ACAD/LAYERS.SCR"), "2\r\n0");
  EXPECT_EQ(Perms(c_ / "ACAD/LAYERS.SCR"), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(Names(c_ / "ACAD"), std::vector<std::string>{"LAYERS.SCR"});
}

TEST_F(FileTest, NewFileGetsTheTypedNameAndTheUsualMode) {
  const mode_t mask = ::umask(022);
  auto file = dos.CreateForWriting("C:\\dudu.bat");
  file->WriteLine("echo off");
  file->Close();
  ::umask(mask);
  EXPECT_EQ(Read(c_ / "dudu.bat"), "echo off\r\n");
  EXPECT_EQ(Perms(c_ / "dudu.bat"),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

TEST_F(FileTest, AFileNotClosedLeavesTheOldTargetAndNoTemporary) {
  Put(c_ / "DUDU.BAT", "old");
  {
    auto file = dos.CreateForWriting("C:\\DUDU.BAT");
    file->Write(std::string(100000, 'n'));  // past the buffer, so the temporary holds data
  }
  EXPECT_EQ(Read(c_ / "DUDU.BAT"), "old");
  EXPECT_EQ(Names(c_), std::vector<std::string>{"DUDU.BAT"});
}

TEST_F(FileTest, WriteFailuresRaiseTheirNumberAndKeepTheOldTarget) {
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

TEST_F(FileTest, AFullDiskShowsDuringLongWritesToo) {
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
TEST_F(FileTest, AModeTheFileSystemCannotKeepDoesNotFailTheWrite) {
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
TEST_F(FileTest, TemporariesOfRunsThatAreGoneAreRemovedBeforeTheNextWrite) {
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
TEST_F(FileTest, ATargetAtTheHostsPathLimitCanBeReplaced) {
  // "deep/X.SCR" is 4091 characters, within the limit; no temporary name
  // would be, spelled out in full.
  const std::size_t length = PATH_MAX - 11;
  fs::path deep = scratch_ / "deep";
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

TEST_F(FileTest, CreateErrorsAreRaisedBeforeAnythingIsWritten) {
  Put(c_ / "READONLY.BAT", "keep");
  fs::permissions(c_ / "READONLY.BAT", fs::perms::owner_read | fs::perms::group_read);
  fs::create_directories(c_ / "ACAD");
  Put(outside_ / "victim.txt", "outside");
  fs::create_symlink(outside_ / "victim.txt", c_ / "LEAK.SCR");
  fs::create_symlink(c_ / "NOWHERE", c_ / "DANGLE.SCR");
  const std::pair<std::string, int> cases[] = {
      {"C:\\READONLY.BAT", 70},
      {"C:\\NOPE\\X.SCR", 76},
      {"C:\\ACAD", 75},
      {"C:\\X?.SCR", 64},
      {"C:\\LEAK.SCR", 75},
      {"C:\\DANGLE.SCR", 75},
      {"F:\\X.SCR", 76},
      {"", 64},
      // DOS would open the device, whatever the extension
      {"C:\\ACAD\\CON.SCR", 64},
      {"c:\\acad\\nul.scr", 64},
      {"C:\\PRN", 64},
      {"C:\\AUX.SCR", 64},
      {"C:\\COM1.SCR", 64},
      {"C:\\lpt3.scr", 64},
      {"C:\\CLOCK$.BAT", 64},
      {"C:\\ACAD\\EMMXXXX0.SCR", 64},  // DOSBox's EMS driver
      {"c:\\mscd001.scr", 64},         // and its CD-ROM driver
  };
  for (const auto& [path, error] : cases) {
    EXPECT_EQ(ErrorOf([&] { dos.CreateForWriting(path); }), error) << path;
  }
  EXPECT_EQ(Read(c_ / "READONLY.BAT"), "keep");
  EXPECT_EQ(Read(outside_ / "victim.txt"), "outside");
  EXPECT_EQ(Names(c_), (std::vector<std::string>{"ACAD", "DANGLE.SCR", "LEAK.SCR", "READONLY.BAT"}));
  EXPECT_TRUE(Names(c_ / "ACAD").empty());
}

TEST_F(FileTest, ALinkInsideTheDriveIsWrittenThrough) {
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
TEST_F(FileTest, AResolvedFileIsWrittenWhereItWasResolved) {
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
TEST_F(FileTest, AResolvedNameIsReplacedOnlyWhileItHoldsWhatWasLookedAt) {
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

// Several files made ready, then renamed in one after another; one dropped
// before its rename leaves its target and no temporary.
TEST_F(FileTest, PreparedFilesTakeTheirNamesOnlyWhenCommitted) {
  Put(c_ / "A.SCR", "old a");
  Put(c_ / "B.BAT", "old b");
  auto a = dos.CreateForWriting("C:\\A.SCR");
  auto b = dos.CreateForWriting("C:\\B.BAT");
  auto c = dos.CreateForWriting("C:\\C.TXT");
  for (auto* file : {&a, &b, &c}) {
    (*file)->Write("new");
    (*file)->Prepare();
  }
  EXPECT_EQ(ErrorOf([&] { a->Write("late"); }), 52);
  EXPECT_EQ(Read(c_ / "A.SCR"), "old a");
  EXPECT_EQ(Read(c_ / "B.BAT"), "old b");
  a->Commit();
  b->Commit();
  c.reset();
  EXPECT_EQ(Read(c_ / "A.SCR"), "new");
  EXPECT_EQ(Read(c_ / "B.BAT"), "new");
  EXPECT_EQ(Names(c_), (std::vector<std::string>{"A.SCR", "B.BAT"}));
  EXPECT_EQ(ErrorOf([&] { a->Commit(); }), 52);
}

// A fifo never blocks a read: not where a file is resolved, not put there
// since, not when a file is opened by its path.
TEST_F(FileTest, AFifoIsRefusedAndNeverWaitedOn) {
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

TEST_F(FileTest, DeleteFile) {
  Put(c_ / "$$$.DTA", "listing");
  Put(c_ / "KEEP.TXT", "keep");
  fs::permissions(c_ / "KEEP.TXT", fs::perms::owner_read);
  fs::create_directories(c_ / "ACAD");
  dos.DeleteFile("c:\\$$$.dta");
  EXPECT_FALSE(fs::exists(c_ / "$$$.DTA"));
  const std::pair<std::string, int> cases[] = {
      {"C:\\$$$.DTA", 53}, {"C:\\NOPE\\X", 76}, {"C:\\ACAD", 75}, {"C:\\KEEP.TXT", 75}, {"C:\\*.*", 64}};
  for (const auto& [path, error] : cases) {
    EXPECT_EQ(ErrorOf([&] { dos.DeleteFile(path); }), error) << path;
  }
  EXPECT_TRUE(fs::exists(c_ / "KEEP.TXT"));
}

// As REN does: within the file's directory, never over a name DOS finds,
// whatever its case, and keeping the file's bytes.
TEST_F(FileTest, RenameFile) {
  Put(c_ / "ACAD/LAYERS/0001.DON", "marker");
  Put(c_ / "ACAD/LAYERS/0002.DON", "marker 2");
  Put(c_ / "ACAD/LAYERS/0002.tdo", "taken");
  dos.RenameFile("c:\\acad\\layers\\0001.don", "0001.TDO");
  EXPECT_EQ(Read(c_ / "ACAD/LAYERS/0001.TDO"), "marker");
  EXPECT_FALSE(fs::exists(c_ / "ACAD/LAYERS/0001.DON"));
  const std::pair<std::string, std::string> renames[] = {{"C:\\ACAD\\LAYERS\\0002.DON", "0002.TDO"},
                                                         {"C:\\ACAD\\LAYERS\\0003.DON", "0003.TDO"},
                                                         {"C:\\ACAD\\LAYERS", "X"},
                                                         {"C:\\ACAD\\LAYERS\\0002.DON", "A*.TDO"},
                                                         {"C:\\ACAD\\LAYERS\\0002.DON", "NUL"}};
  const int errors[] = {58, 53, 75, 64, 64};
  for (std::size_t i = 0; i < std::size(errors); ++i) {
    EXPECT_EQ(ErrorOf([&] { dos.RenameFile(renames[i].first, renames[i].second); }), errors[i])
        << renames[i].first << " " << renames[i].second;
  }
  EXPECT_EQ(Read(c_ / "ACAD/LAYERS/0002.DON"), "marker 2");
  EXPECT_EQ(Read(c_ / "ACAD/LAYERS/0002.tdo"), "taken");
}

TEST_F(FileTest, WriteAfterCloseIsRefused) {
  auto file = dos.CreateForWriting("C:\\X.SCR");
  file->Close();
  EXPECT_EQ(ErrorOf([&] { file->Write("late"); }), 52);
  EXPECT_EQ(Read(c_ / "X.SCR"), "");
}

}  // namespace
}  // namespace mirvadex::platform::testing
