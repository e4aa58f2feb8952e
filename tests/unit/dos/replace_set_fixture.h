// A set's folder C:\ACAD\LAYERS to replace, over host files with a fault to
// plant.
#pragma once

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos_fixture.h"
#include "platform/dos/set_swap.h"
#include "support/faulty_files.h"

namespace mirvadex::platform::testing {

using test_support::FaultyFiles;
using test_support::PlantedFault;

class ReplaceSetTest : public DosTest {
 protected:
  ReplaceSetTest() {
    Put(c_ / "ACAD/LAYERS/0001.SCR", "old set");
    auto host = std::make_unique<FaultyFiles>(PlantedFault{});
    files_ = host.get();
    faulty_.emplace(Drives(c_, d_), std::move(host));
    script_.emplace(faulty_->ResolveForWriting("C:\\ACAD\\LAYERS.SCR"));
    batch_.emplace(faulty_->ResolveForWriting("C:\\DUDU.BAT"));
  }
  std::unique_ptr<SetSwap> Replace() {
    const SetRules rules{[](const FolderView&) { return true; },
                         [](const FolderView& folder, std::string_view) {
                           return std::ranges::count(folder.names(), "NEW.SET") == 1;
                         },
                         [](std::string_view) { return false; }};
    return faulty_->ReplaceSet("C:\\ACAD\\LAYERS", *script_, "NEW", rules);
  }
  // Everything in \ACAD, hidden entries included.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(c_ / "ACAD"))
      names.push_back(fs::relative(entry.path(), c_ / "ACAD").generic_string());
    std::sort(names.begin(), names.end());
    return names;
  }

  FaultyFiles* files_ = nullptr;
  std::optional<Dos> faulty_;
  std::optional<WriteTarget> script_;
  std::optional<WriteTarget> batch_;
};

}  // namespace mirvadex::platform::testing
