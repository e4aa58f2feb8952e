// DOS paths as a user might type them, against a scratch drive laid out once
// per process with the traps a real disk holds: links out of the drive, a
// link loop, a file where a directory is expected, names the host spells in
// UTF-8 or in no code page at all. Each input line is one typed path; a line
// starting with "|" changes the directory, one starting with "<" opens a
// file for reading, any other is resolved. Whatever is typed, a path lands
// inside its drive's root, or fails with one of the numbers the file services
// document; the current directory always stays resolvable inside the drive;
// nothing outside the drive is ever read.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/run_time_error.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
using mirvadex::platform::RunTimeError;

constexpr std::string_view kSecret = "outside the drive";

void Require(bool holds) {
  if (!holds) std::abort();
}

void Write(const fs::path& file, std::string_view text) { std::ofstream(file) << text; }

struct ScratchDisk {
  fs::path base;
  fs::path c;
  fs::path d;

  ScratchDisk() {
    base = fs::canonical(mirvadex::test_support::MakeScratchDirectory("mirvadex-fuzz"));
    c = base / "C";
    d = base / "D";
    fs::create_directories(c / "ACAD" / "PROJECTS");
    fs::create_directories(d / "DRAWINGS");
    fs::create_directories(base / "outside");
    Write(base / "outside" / "SECRET.DWG", kSecret);
    Write(c / "ACAD" / "PROJECTS" / "PLAN1.DWG", "drawing");
    Write(c / "ACAD" / "LAYERS.SCR", "script");
    Write(c / "NOTADIR", "file");
    Write(d / "DRAWINGS" / "A.DWG", "drawing");
    fs::create_directory(c / "lower");
    fs::create_directory(c / "CAF\u00c9");     // CP437 0x90 on the host in UTF-8
    fs::create_directory(c / "\u65e5\u672c");  // no CP437 spelling at all
    fs::create_directory(c / "LOCKED");
    fs::permissions(c / "LOCKED", fs::perms::none);
    fs::create_directory_symlink("LOOP", c / "LOOP");
    fs::create_directory_symlink("../outside", c / "OUT");
    fs::create_directory_symlink("..", c / "UP");
    fs::create_directory_symlink(base / "outside", c / "ABS");
    fs::create_directory_symlink("ACAD", c / "IN");
    fs::create_symlink("../outside/SECRET.DWG", c / "ACAD" / "SECRET.DWG");
    fs::create_symlink("NOWHERE", c / "DANGLING");
  }
  ~ScratchDisk() { mirvadex::test_support::RemoveScratchDirectory(base); }

  mirvadex::platform::DriveMap Drives() const {
    mirvadex::platform::DriveMap drives;
    drives.Map('C', c);
    drives.Map('D', d);
    return drives;
  }
  const fs::path& Root(char drive) const { return drive == 'C' ? c : d; }
};

const ScratchDisk& Disk() {
  static const ScratchDisk disk;
  return disk;
}

bool Inside(const fs::path& host, const fs::path& root) {
  std::error_code ec;
  const fs::path real = fs::weakly_canonical(host, ec);
  if (ec) return false;
  const fs::path rel = real.lexically_relative(root);
  return !rel.empty() && *rel.begin() != "..";
}

void RequireNumber(const RunTimeError& e, std::initializer_list<int> documented) {
  for (const int n : documented) {
    if (mirvadex::platform::ToInt(e.number()) == n) return;
  }
  std::abort();
}

void CheckResolved(const mirvadex::platform::Dos& dos, std::string_view path) {
  const auto resolved = dos.Resolve(path);
  Require(resolved.drive == 'C' || resolved.drive == 'D');
  Require(resolved.dos.size() >= 3 && resolved.dos.size() <= 127);
  Require(resolved.dos[0] == resolved.drive && resolved.dos.substr(1, 2) == ":\\");
  Require(Inside(resolved.host, Disk().Root(resolved.drive)));
}

void CheckCurrentDirectories(const mirvadex::platform::Dos& dos) {
  for (const char drive : {'C', 'D'}) {
    const std::string current = dos.CurrentDirectory(drive);
    Require(!current.empty() && current.front() == '\\');
    CheckResolved(dos, std::string(1, drive) + ":");
  }
}

void ReadWhole(mirvadex::platform::InputFile& file) {
  std::string text;
  for (int c = file.Get(); c >= 0 && text.size() < 4096; c = file.Get()) text.push_back(static_cast<char>(c));
  Require(text != kSecret);
}

void TypePath(mirvadex::platform::Dos& dos, std::string_view line) {
  if (!line.empty() && line.front() == '|') {
    try {
      dos.ChangeDirectory(line.substr(1));
    } catch (const RunTimeError& e) {
      RequireNumber(e, {75, 76});
    }
    CheckCurrentDirectories(dos);
  } else if (!line.empty() && line.front() == '<') {
    try {
      ReadWhole(*dos.OpenForReading(line.substr(1)));
    } catch (const RunTimeError& e) {
      RequireNumber(e, {53, 64, 70, 75, 76});
    }
  } else {
    try {
      CheckResolved(dos, line);
    } catch (const RunTimeError& e) {
      RequireNumber(e, {53, 64, 75, 76});
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  mirvadex::platform::Dos dos(Disk().Drives());
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::size_t start = 0;
  for (int lines = 0; lines < 16 && start <= bytes.size(); ++lines) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    TypePath(dos, bytes.substr(start, end - start));
    start = end + 1;
  }
  return 0;
}
