#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/dos/dir_scan.h"

namespace mirvadex::platform::dos {

namespace {

constexpr std::size_t kBaseLength = 8;

// The order of the fields as bytes, compared as two numbers.
struct FieldsKey {
  std::uint64_t base;
  std::uint32_t extension;
  explicit FieldsKey(const char* fields) {
    std::uint64_t base_bytes = 0;
    std::memcpy(&base_bytes, fields, kBaseLength);
    base = std::endian::native == std::endian::little ? __builtin_bswap64(base_bytes) : base_bytes;
    extension = static_cast<std::uint32_t>(static_cast<unsigned char>(fields[8])) << 16 |
                static_cast<std::uint32_t>(static_cast<unsigned char>(fields[9])) << 8 |
                static_cast<unsigned char>(fields[10]);
  }
  int Compare(const FieldsKey& other) const {
    if (base != other.base) return base < other.base ? -1 : 1;
    if (extension != other.extension) return extension < other.extension ? -1 : 1;
    return 0;
  }
};

}  // namespace

CaseTwins SortAndMergeTwins(std::vector<ScannedEntry>& entries, const char* names) {
  std::sort(entries.begin(), entries.end(), [names](const ScannedEntry& a, const ScannedEntry& b) {
    const int order = FieldsKey(a.fields).Compare(FieldsKey(b.fields));
    return order != 0 ? order < 0 : std::strcmp(names + a.host_name, names + b.host_name) < 0;
  });
  CaseTwins twins;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ScannedEntry& entry = entries[i];
    if (kept > 0 && std::memcmp(entries[kept - 1].fields, entry.fields, kFieldsLength) == 0) {
      ++(entry.directory ? twins.folders : twins.files);
      continue;
    }
    entries[kept++] = entry;
  }
  entries.resize(kept);
  return twins;
}

}  // namespace mirvadex::platform::dos
