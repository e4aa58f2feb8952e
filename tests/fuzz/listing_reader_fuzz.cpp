// The listing reader over arbitrary file contents. Whatever the command
// interpreter or another program left in the listing file, reading it item by
// item must end in error 62, take at least one byte a read, never look past a
// Ctrl-Z, and give items made only of bytes of the input, in order. The read
// loop on the same bytes stores only base names of at most eight characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "batch/listing_reader.h"
#include "batch/variables.h"
#include "platform/dos/dos.h"
#include "platform/run_time_error.h"
#include "support/memory_file.h"

namespace {

using mirvadex::platform::MemoryInputFile;

using mirvadex::batch::ListingReader;
using mirvadex::platform::RunTimeError;

void Require(bool holds) {
  if (!holds) std::abort();
}

bool IsSubsequence(std::string_view item, std::string_view of) {
  std::size_t at = 0;
  for (const char c : item) {
    at = of.find(c, at);
    if (at == std::string_view::npos) return false;
    ++at;
  }
  return true;
}

void CheckPlainItem(const std::string& item) {
  Require(item.find_first_of(std::string_view(",\r\n\0", 4)) == std::string::npos);
  if (item.empty()) return;
  Require(item.front() != ' ' && item.front() != '\t');
  Require(item.back() != ' ');
}

// Reads items until the reader gives up, checking each read against the bytes
// it took.
void CheckItems(std::string_view bytes, std::string_view readable) {
  MemoryInputFile file{std::string(bytes)};
  ListingReader reader(file);
  // Every read takes a byte, so more reads than bytes would mean a hang.
  for (std::size_t reads = 0; reads <= readable.size(); ++reads) {
    const std::size_t before = file.position();
    const std::string_view rest = readable.substr(before);
    Require(reader.AtEnd() == rest.empty());
    Require(file.position() == before);
    std::string item;
    try {
      item = reader.ReadItem();
    } catch (const RunTimeError& e) {
      Require(e.number() == mirvadex::platform::ErrorNumber::kInputPastEndOfFile);
      Require(rest.find_first_not_of(' ') == std::string_view::npos);
      return;
    }
    const std::size_t after = file.position();
    Require(after > before && after <= readable.size());
    const std::string_view taken = readable.substr(before, after - before);
    Require(IsSubsequence(item, taken));
    const std::size_t first = taken.find_first_not_of(' ');
    if (taken[first] == '"') {
      Require(item.find('"') == std::string::npos);
    } else {
      CheckPlainItem(item);
    }
  }
  std::abort();  // no error 62 after the last byte was taken
}

void CheckReadLoop(std::string_view bytes) {
  MemoryInputFile file{std::string(bytes)};
  std::vector<std::string> names;
  try {
    names = mirvadex::batch::ReadDrawingList(file);
  } catch (const RunTimeError& e) {
    Require(e.number() == mirvadex::platform::ErrorNumber::kInputPastEndOfFile);
  }
  for (const std::string& name : names) {
    Require(name.size() <= 8);
    Require(name.empty() || name.back() != ' ');
  }
  // With subfolders: the base name after the folders taken from the headers.
  MemoryInputFile tree{std::string(bytes)};
  try {
    names = mirvadex::batch::ReadDrawingTree(tree, 1);
  } catch (const RunTimeError& e) {
    Require(e.number() == mirvadex::platform::ErrorNumber::kInputPastEndOfFile);
    names.clear();
  }
  for (const std::string& path : names) {
    const std::string_view name = std::string_view(path).substr(path.rfind('\\') + 1);
    Require(name.size() <= 8);
    Require(name.empty() || name.back() != ' ');
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string_view readable = bytes.substr(0, bytes.find('\x1a'));
  CheckItems(bytes, readable);
  CheckReadLoop(bytes);
  return 0;
}
