// The files of the DOS services, on every host: read byte by byte, written
// whole through a temporary and renamed in, refused before anything is
// written, deleted and renamed as DOS does.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "dos_fixture.h"

namespace mirvadex::platform::testing {
namespace {

using FileTest = DosTest;

std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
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
  const std::pair<std::string, int> cases[] = {
      {"C:\\$$$.DTA", 53}, {"C:\\NOPE\\$$$.DTA", 76}, {"C:\\ACAD", 75},
      {"C:\\ACAD\\", 75},  {"C:\\A*.DTA", 64},        {"", 64},
  };
  for (const auto& [path, error] : cases) {
    EXPECT_EQ(ErrorOf([&] { dos.OpenForReading(path); }), error) << path;
  }
}

TEST_F(FileTest, CreateReplacesTheTargetWholeOnClose) {
  Put(c_ / "ACAD/LAYERS.SCR", "an older and much longer script\r\n");
  auto file = dos.CreateForWriting("c:\\acad\\layers.scr");
  file->WriteLine("2");
  file->Write("0");
  EXPECT_EQ(Read(c_ / "ACAD/LAYERS.SCR"),
            "an older and much longer script\r\n");  // nothing shows before Close
  file->Close();
  EXPECT_EQ(Read(c_ / "ACAD/LAYERS.SCR"), "2\r\n0");
  EXPECT_EQ(Names(c_ / "ACAD"), std::vector<std::string>{"LAYERS.SCR"});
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

TEST_F(FileTest, CreateErrorsAreRaisedBeforeAnythingIsWritten) {
  Put(c_ / "READONLY.BAT", "keep");
  fs::permissions(c_ / "READONLY.BAT", fs::perms::owner_read | fs::perms::group_read);
  fs::create_directories(c_ / "ACAD");
  const std::pair<std::string, int> cases[] = {
      {"C:\\READONLY.BAT", 70},
      {"C:\\NOPE\\X.SCR", 76},
      {"C:\\ACAD", 75},
      {"C:\\X?.SCR", 64},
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
  EXPECT_EQ(Names(c_), (std::vector<std::string>{"ACAD", "READONLY.BAT"}));
  EXPECT_TRUE(Names(c_ / "ACAD").empty());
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
