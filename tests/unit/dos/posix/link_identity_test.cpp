// What the command interpreter's link guard takes for one file, over a host
// link, which the portable tests cannot make (std::filesystem makes none on
// Windows), with the host's answers of identity changed.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../dos_fixture.h"
#include "support/faulty_files.h"

namespace mirvadex::platform::testing {
namespace {

using test_support::FaultyFiles;
using test_support::PlantedFault;

class LinkIdentityTest : public DosTest {
 protected:
  LinkIdentityTest() {
    auto host = std::make_unique<FaultyFiles>(PlantedFault{});
    files_ = host.get();
    faulty_.emplace(Drives(c_, d_), std::move(host));
  }

  FaultyFiles* files_ = nullptr;
  std::optional<Dos> faulty_;
};

// A file is the same as another only on the same device with the same
// inode: a listed link whose target has the script's inode number on
// another device leads elsewhere, and so does a folder.
TEST_F(LinkIdentityTest, ALinkOnAnotherDeviceWithTheSameInodeIsNotTheSameFile) {
  Put(c_ / "ACAD/PROJECTS/PLAN1.DWG", "drawing");
  Put(c_ / "ACAD/LAYERS.SCR", "old script");
  Put(c_ / "ACAD/P2.DAT", "drawing 2");
  fs::create_symlink(c_ / "ACAD/P2.DAT", c_ / "ACAD/PROJECTS/PLAN2.DWG");
  faulty_->RunCommand("dir C:\\ACAD\\PROJECTS\\*.DWG > C:\\$$$.DTA");
  const WriteTarget script = faulty_->ResolveForWriting("C:\\ACAD\\LAYERS.SCR");
  const WriteTarget beside = faulty_->ResolveForWriting("C:\\ACAD\\PROJECTS\\PLAN1.SCR");
  for (const bool same_device : {true, false}) {
    SCOPED_TRACE(same_device ? "same device" : "another device");
    files_->identity_of = [&](const fs::path& path, std::optional<FileIdentity> identity) {
      const auto as = [&](const FileIdentity& other) {
        return FileIdentity{other.device + (same_device ? 0 : 1), other.file};
      };
      if (path.filename() == "PLAN2.DWG") return std::optional(as(*script.place().facts().file));
      if (path.filename() == "PROJECTS") return std::optional(as(beside.place().facts().directory));
      return identity;
    };
    const auto expected = same_device ? std::vector<std::string>{"PLAN2.DWG"} : std::vector<std::string>{};
    EXPECT_EQ(faulty_->ListedAs(script), expected);
    EXPECT_EQ(faulty_->ListedAs(beside),
              same_device ? std::vector<std::string>{"PLAN1.SCR"} : std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace mirvadex::platform::testing
