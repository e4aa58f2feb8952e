// A set's folder, script and batch file replaced together: killed at each of
// the replacement's writes, flushes, renames and removals in turn, or failing
// there, and then put right by the next run's recovery. Whatever the point,
// the drive ends with the old set or the new one, whole, and nothing hidden;
// and until the recovery, the journal tells that the two may not match.
#include "platform/dos/set_swap.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "../dos_fixture.h"
#include "support/child_process.h"
#include "support/faulty_files.h"

namespace mirvadex::platform::testing {
namespace {

using test_support::FaultyFiles;
using test_support::FileOp;
using test_support::PlantedFault;
using test_support::TracedCall;

std::string ReadHost(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A set is a folder with its stamp, "<ID>.SET"; the batch file runs the set
// whose ID it holds.
SetRules Rules(const fs::path& batch) {
  const auto stamped = [](const FolderView& folder, std::string_view id) {
    return std::ranges::any_of(folder.names(),
                               [&](const std::string& name) { return name == std::string(id) + ".SET"; });
  };
  return SetRules{[=](const FolderView& folder) {
                    return std::ranges::any_of(
                        folder.names(), [](const std::string& name) { return name.ends_with(".SET"); });
                  },
                  stamped,
                  [=](std::string_view id) { return ReadHost(batch) == "batch " + std::string(id); }};
}

class SetSwapTest : public DosTest {
 protected:
  using State = std::map<std::string, std::string>;

  SetSwapTest() {
    Put(c_ / "ACAD/LAYERS/0001.SCR", "old 1");
    Put(c_ / "ACAD/LAYERS/0001.DON", "done");
    Put(c_ / "ACAD/LAYERS/OLDID.SET", "stamp");
    Put(c_ / "ACAD/LAYERS.SCR", "old script");
    Put(c_ / "DUDU.BAT", "batch OLDID");
    old_ = Snapshot();
  }

  // The run's replacement of the set, over host files with `fault` planted.
  void Swap(PlantedFault fault, int* count = nullptr, std::vector<TracedCall>* trace = nullptr) {
    auto host = std::make_unique<FaultyFiles>(fault);
    host->trace = trace;
    const FaultyFiles& files = *host;
    Dos faulty(Drives(c_, d_), std::move(host));
    const WriteTarget script = faulty.ResolveForWriting("C:\\ACAD\\LAYERS.SCR");
    const WriteTarget batch = faulty.ResolveForWriting("C:\\DUDU.BAT");
    {
      const auto swap = faulty.ReplaceSet("C:\\ACAD\\LAYERS", script, "NEWID", Rules(c_ / "DUDU.BAT"));
      swap->Add("0001.SCR", "new 1");
      swap->Add("0002.SCR", "new 2");
      swap->Add("NEWID.SET", "stamp");
      const auto new_script = faulty.CreateForWriting(script);
      new_script->Write("new script");
      const auto new_batch = faulty.CreateForWriting(batch);
      new_batch->Write("batch NEWID");
      swap->PutInPlace(*new_script, *new_batch);
    }
    if (count != nullptr) *count = files.count();
  }

  // Everything on drive C but the temporaries of files written whole, which
  // a later write in their directory removes, and the rename probe's
  // directories, which a later run removes once they are old.
  State Snapshot() const {
    State state;
    for (auto entry = fs::recursive_directory_iterator(c_); entry != fs::recursive_directory_iterator();
         ++entry) {
      const std::string name = entry->path().filename().string();
      if (IsHiddenDirectoryName(name)) {
        entry.disable_recursion_pending();
        continue;
      }
      if (name.size() == 13 && name.starts_with(".mirvadex") && name.find('-') == std::string::npos) continue;
      state[fs::relative(entry->path(), c_).generic_string()] =
          entry->is_directory() ? "<dir>" : Read(entry->path());
    }
    return state;
  }
  void Reset() {
    fs::remove_all(c_);
    for (const auto& [rel, bytes] : old_) {
      if (bytes == "<dir>") {
        fs::create_directories(c_ / rel);
      } else {
        Put(c_ / rel, bytes);
      }
    }
  }
  // The next run's first step, with files that fail nowhere.
  void Recover() { dos.RecoverSwaps("C:\\ACAD", Rules(c_ / "DUDU.BAT")); }
  bool Interrupted() const { return !dos.InterruptedSwaps("C:\\ACAD").empty(); }

  State old_;
  const State new_ = {{"ACAD", "<dir>"},
                      {"ACAD/LAYERS", "<dir>"},
                      {"ACAD/LAYERS/0001.SCR", "new 1"},
                      {"ACAD/LAYERS/0002.SCR", "new 2"},
                      {"ACAD/LAYERS/NEWID.SET", "stamp"},
                      {"ACAD/LAYERS.SCR", "new script"},
                      {"DUDU.BAT", "batch NEWID"}};
};

TEST_F(SetSwapTest, ARunThatCompletesLeavesTheNewSetAndNothingHidden) {
  int count = 0;
  Swap({}, &count);
  EXPECT_EQ(Snapshot(), new_);
  EXPECT_FALSE(Interrupted());
  EXPECT_GT(count, 15);
}

// Kill points × the replacement's steps: the child dies before its n-th
// write, flush, rename or removal, for every n of a whole replacement.
TEST_F(SetSwapTest, KilledAtAnyStepTheNextRunFindsTheOldSetOrTheNewOneWhole) {
  int steps = 0;
  Swap({}, &steps);
  int torn = 0;  // kill points that left the set half replaced
  for (int n = 1; n <= steps; ++n) {
    SCOPED_TRACE("killed before step " + std::to_string(n));
    Reset();
    ASSERT_EQ(test_support::RunInChild([&] { Swap(test_support::DieAt(n)); }), test_support::kDiedStatus);
    const State left = Snapshot();
    // Until the recovery, a batch file and a folder that may not match are
    // told by the journal.
    const bool whole = left == old_ || left == new_;
    std::vector<std::string> hidden;
    for (const auto& [rel, bytes] : left) {
      if (rel.find("/.mirvadex") != std::string::npos || rel.starts_with(".mirvadex")) hidden.push_back(rel);
    }
    if (!whole) {
      ++torn;
      EXPECT_TRUE(Interrupted() || !hidden.empty());
    }
    if (left.at("DUDU.BAT") == "batch OLDID") {
      // The old set's progress is never the only copy that is removed.
      EXPECT_TRUE(left.contains("ACAD/LAYERS/0001.DON") ||
                  left.contains("ACAD/.mirvadex-old-LAYERS/0001.DON"));
    }
    Recover();
    const State after = Snapshot();
    EXPECT_TRUE(after == old_ || after == new_) << ::testing::PrintToString(after);
    EXPECT_EQ(after == new_, left.at("DUDU.BAT") == "batch NEWID") << ::testing::PrintToString(left);
    EXPECT_FALSE(Interrupted());
  }
  EXPECT_GT(torn, steps / 2);
}

// The same steps failing instead, with the errors a disk gives: the run
// reports the failure, and the old set is still the old one, or, when only
// the removal of the old one failed, the new set stands and the next run
// removes what was left.
TEST_F(SetSwapTest, AFailureAtAnyStepLeavesTheOldSetOrTheNewOneWhole) {
  int steps = 0;
  Swap({}, &steps);
  for (const ErrorNumber error :
       {ErrorNumber::kDeviceIoError, ErrorNumber::kPathFileAccessError, ErrorNumber::kDiskFull}) {
    for (int n = 1; n <= steps; ++n) {
      SCOPED_TRACE("error " + std::to_string(ToInt(error)) + " at step " + std::to_string(n));
      Reset();
      const int raised = ErrorOf([&] { Swap(test_support::FailAt(error, n)); });
      const State left = Snapshot();
      if (raised != 0) {
        EXPECT_EQ(raised, ToInt(error));
        EXPECT_EQ(left, old_);
      } else {
        EXPECT_EQ(left.at("DUDU.BAT"), "batch NEWID");
      }
      Recover();
      EXPECT_EQ(Snapshot(), raised != 0 ? old_ : new_);
    }
  }
}

// A kill tells nothing of what a lost power leaves: there, only what was
// flushed stays. So each rename reaches the disk before the next begins, the
// journal before the first of them, and the removals of what waited aside
// before the journal goes, both when the new set stands and when a failure
// puts the old one back.
TEST_F(SetSwapTest, EachStepReachesTheDiskBeforeTheNextBegins) {
  const auto is = [](const TracedCall& call, FileOp op, std::string_view name) {
    return call.op == op && call.entry.filename() == name;
  };
  const auto flush_of = [](const TracedCall& call, const fs::path& dir) {
    return call.op == FileOp::kFlush && fs::equivalent(call.entry, dir);
  };
  const auto flushed_after = [&](const std::vector<TracedCall>& trace, std::size_t i) {
    return i + 1 < trace.size() && flush_of(trace[i + 1], trace[i].entry.parent_path());
  };
  const auto journal_goes_flushed = [&](const std::vector<TracedCall>& trace) {
    const auto gone = std::ranges::find_if(
        trace, [&](const TracedCall& call) { return is(call, FileOp::kRemove, ".mirvadex-swap-LAYERS"); });
    ASSERT_NE(gone, trace.end());
    ASSERT_NE(gone, trace.begin());
    EXPECT_TRUE(flush_of(*(gone - 1), c_ / "ACAD")) << "what went before the journal";
    EXPECT_TRUE(flushed_after(trace, static_cast<std::size_t>(gone - trace.begin()))) << "the journal";
  };
  std::vector<TracedCall> trace;
  Swap({}, nullptr, &trace);
  ASSERT_EQ(Snapshot(), new_);
  for (const TracedCall& call : trace) EXPECT_FALSE(call.scratch) << call.entry;
  const auto journal = std::ranges::find_if(
      trace, [&](const TracedCall& call) { return is(call, FileOp::kRename, ".mirvadex-swap-LAYERS"); });
  ASSERT_NE(journal, trace.end());
  std::vector<std::size_t> renames;
  for (auto call = journal + 1; call != trace.end(); ++call) {
    if (call->op == FileOp::kRename) renames.push_back(static_cast<std::size_t>(call - trace.begin()));
  }
  // F aside, the new F in, S aside, then the new S and B, whose commits
  // flush their directory themselves.
  ASSERT_EQ(renames.size(), 5u);
  for (std::size_t i = 0; i + 2 < renames.size(); ++i)
    EXPECT_TRUE(flushed_after(trace, renames[i])) << trace[renames[i]].entry;
  journal_goes_flushed(trace);

  Reset();
  trace.clear();
  EXPECT_EQ(ErrorOf([&] {
              Swap(test_support::FailAt(ErrorNumber::kDeviceIoError, 1, FileOp::kRename, "DUDU.BAT"), nullptr,
                   &trace);
            }),
            57);
  ASSERT_EQ(Snapshot(), old_);
  journal_goes_flushed(trace);
}

// A folder whose place another folder took since the run was killed is not
// the new set: it is left alone, and so is the old set waiting aside. An
// empty folder too, which a rename would take without a word.
TEST_F(SetSwapTest, AFolderThatTookTheSetsPlaceIsNeverRemoved) {
  int steps = 0;
  Swap({}, &steps);
  // Killed with the old folder aside and the new one not yet in its place.
  int n = 1;
  for (; n <= steps; ++n) {
    Reset();
    ASSERT_EQ(test_support::RunInChild([&] { Swap(test_support::DieAt(n)); }), test_support::kDiedStatus);
    if (fs::exists(c_ / "ACAD/.mirvadex-old-LAYERS") && !fs::exists(c_ / "ACAD/LAYERS")) break;
  }
  for (const bool empty : {false, true}) {
    SCOPED_TRACE(empty ? "an empty folder" : "a folder of the user's");
    Reset();
    ASSERT_EQ(test_support::RunInChild([&] { Swap(test_support::DieAt(n)); }), test_support::kDiedStatus);
    ASSERT_TRUE(fs::exists(c_ / "ACAD/.mirvadex-old-LAYERS"));
    if (empty) {
      fs::create_directory(c_ / "ACAD/LAYERS");
    } else {
      Put(c_ / "ACAD/LAYERS/MINE.DWG", "the user's");
    }
    EXPECT_EQ(ErrorOf([&] { Recover(); }), 58);
    EXPECT_EQ(fs::is_empty(c_ / "ACAD/LAYERS"), empty);
    if (!empty) {
      EXPECT_EQ(Read(c_ / "ACAD/LAYERS/MINE.DWG"), "the user's");
    }
    EXPECT_EQ(Read(c_ / "ACAD/.mirvadex-old-LAYERS/0001.DON"), "done");
    EXPECT_TRUE(Interrupted());
  }
}

// Where there was no script, the new one is what the set's undoing removes,
// in the run that failed and in the next run after a kill, by what the
// journal tells.
TEST_F(SetSwapTest, WithoutAnOldScriptTheUndoneSetLeavesNone) {
  fs::remove(c_ / "ACAD/LAYERS.SCR");
  old_ = Snapshot();
  const auto at_batch = [](std::optional<ErrorNumber> error) {
    return PlantedFault{FileOp::kRename, 1, error, "DUDU.BAT"};
  };
  EXPECT_EQ(ErrorOf([&] { Swap(at_batch(ErrorNumber::kDeviceIoError)); }), 57);
  EXPECT_EQ(Snapshot(), old_);
  ASSERT_EQ(test_support::RunInChild([&] { Swap(at_batch(std::nullopt)); }), test_support::kDiedStatus);
  EXPECT_EQ(Read(c_ / "ACAD/LAYERS.SCR"), "new script");
  Recover();
  EXPECT_EQ(Snapshot(), old_);
}

// A journal's name on a file that this program did not write is no journal:
// nothing it names is touched, the new folder beside it neither, and it is
// not told as an interrupted swap.
TEST_F(SetSwapTest, AJournalThisProgramDidNotWriteIsLeftAlone) {
  Put(c_ / "ACAD/.mirvadex-swap-LAYERS",
      "another program\nid NEWID\nfolder 1\nscript 0\nat .\nname LAYERS.SCR\n");
  Put(c_ / "ACAD/.mirvadex-new-LAYERS/0001.SCR", "new 1");
  const State before = Snapshot();
  EXPECT_FALSE(Interrupted());
  Recover();
  EXPECT_EQ(Snapshot(), before);
}

// What a recovery could not put right is never built over: a journal or an
// old folder still waiting refuses the next replacement (58) before it
// changes anything.
TEST_F(SetSwapTest, AReplacementIsNotStartedOverWhatWaitsForRecovery) {
  for (const char* waiting : {".mirvadex-swap-LAYERS", ".mirvadex-old-LAYERS/0001.DON"}) {
    SCOPED_TRACE(waiting);
    Reset();
    Put(c_ / "ACAD" / waiting, "waiting");
    const State before = Snapshot();
    EXPECT_EQ(ErrorOf([&] { Swap({}); }), 58);
    EXPECT_EQ(Snapshot(), before);
  }
}

}  // namespace
}  // namespace mirvadex::platform::testing
