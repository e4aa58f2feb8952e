// --redo-unsaved changes only markers of the set it reads, whatever its
// report or the drive says by the time it acts.
#include "batch/redo_unsaved.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "batch/check_report.h"
#include "batch/file_formats.h"
#include "set_fixture.h"

namespace mirvadex::batch {
namespace {

namespace fs = std::filesystem;

class RedoUnsavedTest : public SetTest {};

// Drawing 1 finished without saving, drawing 2 saved, as the check found
// them; then its report or the drive is changed before --redo-unsaved acts.
// Each case passes every guard but one.
TEST_F(RedoUnsavedTest, ChangesNothingButAMarkerOfTheSetItRead) {
  struct Case {
    std::string what;
    std::function<void(RedoUnsavedTest&, PreflightReport&)> change;
    std::string left;  // the line that says what was left
  };
  const auto marker_at = [](std::string path) {
    return [path](RedoUnsavedTest& t, PreflightReport& report) {
      t.Put(path, kMarkerText);
      report.progress[0].marker = "C:\\" + path;
      for (char& c : report.progress[0].marker) c = c == '/' ? '\\' : c;
    };
  };
  for (const Case& c : {
           Case{"a file of the marker's bytes in another folder", marker_at("ACAD/PROJECTS/0001.DON"),
                "C:\\ACAD\\PROJECTS\\0001.DON: left alone: not in the set's folder C:\\ACAD\\LAYERS"},
           Case{"another drawing's marker, done and saved", marker_at("ACAD/LAYERS/0002.DON"),
                "C:\\ACAD\\LAYERS\\0002.DON: left alone: not the marker of drawing 0001"},
           Case{"a directory in the marker's place",
                [](RedoUnsavedTest&t, PreflightReport&) {
                  fs::remove(t.Host("ACAD/LAYERS/0001.DON"));
                  fs::create_directory(t.Host("ACAD/LAYERS/0001.DON"));
                },
                "C:\\ACAD\\LAYERS\\0001.DON: left alone: a directory, not a marker"},
           Case{"a link in the marker's place, to a file of the marker's bytes",
                [](RedoUnsavedTest&t, PreflightReport&) {
                  t.Put("ACAD/OTHER.TXT", kMarkerText);
                  fs::remove(t.Host("ACAD/LAYERS/0001.DON"));
                  if (!MakeLink(t.Host("ACAD/OTHER.TXT"), t.Host("ACAD/LAYERS/0001.DON")))
                    GTEST_SKIP() << "the host makes no links";
                },
                "C:\\ACAD\\LAYERS\\0001.DON: left alone: a link, not a marker"},
           Case{"a drawing's bytes in the marker's place",
                [](RedoUnsavedTest&t, PreflightReport&) { t.Put("ACAD/LAYERS/0001.DON", "AC1009 drawing"); },
                "C:\\ACAD\\LAYERS\\0001.DON: left alone: other bytes than a marker"},
       }) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Host("ACAD/LAYERS"));  // a folder the last case spoilt is no set to replace
    WriteSet();
    Mark(0, Marker::kDone);
    Mark(1, Marker::kDone);
    Put(Drawing("PLAN2"), "AC1004 saved");
    PreflightReport report = Check();
    ASSERT_EQ(report.progress.size(), 2u);
    ASSERT_EQ(report.progress[0].state, DrawingProgress::State::kNotSaved);
    c.change(*this, report);
    if (IsSkipped()) return;
    const auto before = Snapshot();
    const RedoOutcome redo = Redo(report);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(redo.status, 1);
    EXPECT_EQ(redo.out, (std::vector<std::string>{
                            c.left, "1 marker not changed: C:\\DUDU does not start that drawing again"}));
  }
}

// The earlier form's "done" marker, as its ECHO wrote it, is removed for a
// drawing not saved, and only for that one.
TEST_F(RedoUnsavedTest, TheEarlierFormsDoneMarkerIsRemoved) {
  WriteEarlierSet();
  Put(Set(0, ".DON"), kEarlierDoneText);
  Put(Set(1, ".DON"), kEarlierDoneText);
  Put(Drawing("PLAN2"), "AC1004 saved");
  const RedoOutcome redo = Redo();
  EXPECT_EQ(redo.status, 0);
  EXPECT_EQ(redo.out,
            (std::vector<std::string>{"run again: c:\\acad\\projects\\PLAN1.DWG",
                                      "1 marker removed: C:\\DUDU in DOS starts that drawing again"}));
  EXPECT_FALSE(Exists(Set(0, ".DON")));
  EXPECT_EQ(Read(Set(1, ".DON")), kEarlierDoneText);
}

TEST_F(RedoUnsavedTest, WithoutABatchFileItSaysWhatToDoAndWhereDriveCIs) {
  const RedoOutcome redo = Redo();
  EXPECT_EQ(redo.status, 1);
  EXPECT_TRUE(redo.out.empty());
  EXPECT_EQ(redo.errors,
            (std::vector<std::string>{
                "mirvadex: there is no C:\\DUDU.BAT: prepare a run with mirvadex --per-drawing, or "
                "point MIRVADEX_DRIVE_C at the folder DOSBox mounts as C",
                "mirvadex: note: drive C is " + HostPathText(root_) + " (MIRVADEX_DRIVE_C)"}));

  Put("DUDU.BAT", WholeRunBatch("C:\\ACAD\\LAYERS.SCR"));
  EXPECT_EQ(Redo().errors,
            std::vector<std::string>{
                "mirvadex: C:\\DUDU.BAT is not a per-drawing run (see mirvadex --per-drawing)"});
}

}  // namespace
}  // namespace mirvadex::batch
