// The one table of host errors as DOS numbers, from errno: each error's
// number for each kind of operation, and the table of docs/architecture.md is
// the program's. POSIX only: errno values, and the checkout read by its path.
#include "platform/dos/host_errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos/posix/posix_files.h"

namespace mirvadex::platform {
namespace {

constexpr DosOperation kOperations[] = {DosOperation::kOpenRead, DosOperation::kCreate,
                                        DosOperation::kReadWrite, DosOperation::kDelete,
                                        DosOperation::kChangeDir};

struct MappingCase {
  int host_errno;
  int open_read, create, read_write, remove, change_dir;
};

TEST(ErrorNumberForTest, MapsHostErrorsPerOperation) {
  const MappingCase cases[] = {
      {ENOENT, 53, 76, 57, 53, 76}, {EACCES, 70, 70, 57, 75, 75},       {EPERM, 70, 70, 57, 75, 75},
      {EROFS, 70, 70, 57, 75, 75},  {ENOSPC, 61, 67, 61, 61, 61},       {EDQUOT, 61, 67, 61, 61, 61},
      {EFBIG, 61, 61, 61, 61, 61},  {EMFILE, 67, 67, 67, 67, 67},       {ENFILE, 67, 67, 67, 67, 67},
      {EIO, 57, 57, 57, 57, 57},    {ENAMETOOLONG, 64, 64, 64, 64, 64}, {ENOTDIR, 76, 76, 76, 76, 76},
      {EISDIR, 75, 75, 75, 75, 75}, {ELOOP, 76, 76, 76, 76, 76},        {EEXIST, 58, 58, 58, 58, 58},
      {EBUSY, 75, 75, 57, 75, 75},  {EINVAL, 75, 75, 57, 75, 75},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host_errno);
    const int expected[] = {c.open_read, c.create, c.read_write, c.remove, c.change_dir};
    for (std::size_t i = 0; i < std::size(kOperations); ++i) {
      EXPECT_EQ(ToInt(ErrorNumberFor(c.host_errno, kOperations[i])), expected[i]) << i;
    }
  }
  // std::filesystem's errors are errno values on POSIX.
  EXPECT_EQ(FaultOf(std::make_error_code(std::errc::no_space_on_device)), HostFault::kNoRoom);
}

// The rows of the table in docs/architecture.md: | `kNoFile` | ... | 53 | 76 | 57 | 53 | 76 |
std::map<std::string, std::vector<int>> DocumentedTable() {
  std::ifstream in(std::string(MIRVADEX_SOURCE_DIR) + "/docs/architecture.md");
  EXPECT_TRUE(in) << "docs/architecture.md cannot be read";
  const std::regex row(R"(\| `(k\w+)` \| [^|]+ \| (\d+) \| (\d+) \| (\d+) \| (\d+) \| (\d+) \|)");
  std::map<std::string, std::vector<int>> table;
  std::smatch match;
  for (std::string line; std::getline(in, line);) {
    if (!std::regex_match(line, match, row)) continue;
    for (std::size_t column = 2; column < match.size(); ++column)
      table[match[1]].push_back(std::stoi(match[column]));
  }
  return table;
}

TEST(HostErrorTable, TheDocumentedTableIsTheProgramsOwn) {
  const char* const kFaults[] = {"kNoFile",      "kNoDirectory", "kRefused",      "kNoRoom",
                                 "kTooLarge",    "kTooManyOpen", "kDeviceFailed", "kBadName",
                                 "kIsDirectory", "kExists",      "kNotReady",     "kOther"};
  static_assert(std::size(kFaults) == static_cast<std::size_t>(HostFault::kOther) + 1);
  std::map<std::string, std::vector<int>> program;
  for (std::size_t fault = 0; fault < std::size(kFaults); ++fault) {
    for (const DosOperation operation : kOperations)
      program[kFaults[fault]].push_back(ToInt(DosErrorFor(static_cast<HostFault>(fault), operation)));
  }
  EXPECT_EQ(DocumentedTable(), program);
}

}  // namespace
}  // namespace mirvadex::platform
