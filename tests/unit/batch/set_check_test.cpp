// What --check tells of a per-drawing set, and what --redo-unsaved then
// changes: every state of a drawing, on a drive set up by the real writers.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "batch/check_report.h"
#include "batch/file_formats.h"
#include "batch/preflight.h"
#include "batch/redo_unsaved.h"
#include "platform/dos/file_facts.h"
#include "platform/dos/host_files.h"
#include "set_fixture.h"
#include "support/printers.h"

namespace mirvadex::batch {
namespace {

namespace fs = std::filesystem;
using State = DrawingProgress::State;

std::string Replaced(std::string text, std::string_view what, std::string_view with) {
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

// What stands where one of a drawing's markers would.
enum class Stands { kMarker, kDirectory, kLink, kOtherBytes };
struct Entry {
  Marker marker;
  Stands stands = Stands::kMarker;
};
// The drawing's own file, against its script's time.
enum class Drawing { kOld, kSaved, kSameTime, kReadOnly, kGone, kNoScript };

struct Row {
  std::string_view what;
  std::vector<Entry> entries;
  Drawing drawing;
  State state;
  // The progress line: {drawing} for the drawing's path, # for its number.
  std::string line;
  // The drawing's marker extensions after --redo-unsaved.
  std::string after;
};

const std::string kDirectoryText = "is a directory, not a marker: ";

const std::vector<Row> kStates = {
    {"to do", {{Marker::kToDo}}, Drawing::kOld, State::kNotStarted, "{drawing}: not started", ".TDO"},
    {"started, the set not marked running",
     {{Marker::kRunning}},
     Drawing::kOld,
     State::kStopped,
     "{drawing}: started, AutoCAD did not return (hung, killed or reset)",
     ".TDO"},
    {"stopped part-way",
     {{Marker::kStopped}},
     Drawing::kOld,
     State::kStopped,
     "{drawing}: started, AutoCAD did not return (hung, killed or reset)",
     ".TDO"},
    {"done and saved",
     {{Marker::kDone}},
     Drawing::kSaved,
     State::kSaved,
     "{drawing}: finished and saved",
     ".DON"},
    {"done, not saved",
     {{Marker::kDone}},
     Drawing::kOld,
     State::kNotSaved,
     "{drawing}: finished but not saved",
     ".TDO"},
    {"done, the drawing's time its script's",
     {{Marker::kDone}},
     Drawing::kSameTime,
     State::kNotSaved,
     "{drawing}: finished but not saved",
     ".TDO"},
    {"done, read-only",
     {{Marker::kDone}},
     Drawing::kReadOnly,
     State::kNotSaved,
     "{drawing}: finished but not saved (read-only: saving it fails)",
     ".TDO"},
    {"no marker",
     {},
     Drawing::kOld,
     State::kNoMarker,
     "{drawing}: no marker (C:\\ACAD\\LAYERS\\#.TDO or another state): C:\\DUDU skips it",
     ""},
    {"done, the drawing gone",
     {{Marker::kDone}},
     Drawing::kGone,
     State::kFinding,
     "{drawing}: marked done, but not found (missing: DOS finds no such file)",
     ".DON"},
    {"stopped, the drawing gone",
     {{Marker::kStopped}},
     Drawing::kGone,
     State::kFinding,
     "{drawing}: marked stopped part-way, but not found (missing: DOS finds no such file)",
     ".STP"},
    {"to do, a directory",
     {{Marker::kToDo, Stands::kDirectory}},
     Drawing::kOld,
     State::kFinding,
     "{drawing}: C:\\ACAD\\LAYERS\\#.TDO " + kDirectoryText +
         "DOSBox 0.74 and Staging take it for one and start the drawing, MS-DOS and DOSBox-X skip it",
     ".TDO"},
    {"done, a directory",
     {{Marker::kDone, Stands::kDirectory}},
     Drawing::kOld,
     State::kFinding,
     "{drawing}: C:\\ACAD\\LAYERS\\#.DON " + kDirectoryText + "C:\\DUDU skips the drawing on every DOS",
     ".DON"},
    {"done, other bytes",
     {{Marker::kDone, Stands::kOtherBytes}},
     Drawing::kOld,
     State::kFinding,
     "{drawing}: C:\\ACAD\\LAYERS\\#.DON holds other bytes than a marker: DOS takes it for one, mirvadex "
     "leaves it alone",
     ".DON"},
    {"two markers",
     {{Marker::kToDo}, {Marker::kDone}},
     Drawing::kOld,
     State::kFinding,
     "{drawing}: more than one marker in C:\\ACAD\\LAYERS (#.TDO, #.DON): its state cannot be told; remove "
     "all but one",
     ".DON.TDO"},
    {"its script gone",
     {{Marker::kDone}},
     Drawing::kNoScript,
     State::kFinding,
     "C:\\ACAD\\LAYERS\\#.SCR: missing: DOS finds no such file",
     ".DON"},
};

class SetCheckTest : public SetTest {
 protected:
  // Lays out drawing `index` as `row` says.
  void Arrange(std::size_t index, const Row& row) {
    for (const Marker marker : kMarkers) fs::remove(Host(Set(index, ExtensionOf(marker))));
    for (const Entry& entry : row.entries) {
      const std::string rel = Set(index, ExtensionOf(entry.marker));
      switch (entry.stands) {
        case Stands::kMarker:
          Put(rel, kMarkerText);
          break;
        case Stands::kDirectory:
          fs::create_directories(Host(rel));
          break;
        case Stands::kLink:
          Put("ACAD/MARKER.TXT", kMarkerText);
          MakeLink(Host("ACAD/MARKER.TXT"), Host(rel));  // the test skips itself without one
          break;
        case Stands::kOtherBytes:
          Put(rel, "AC1009 drawing");
          break;
      }
    }
    const std::string drawing = Drawing(v.DrawingList[index]);
    switch (row.drawing) {
      case Drawing::kOld:
        break;
      case Drawing::kSaved:
        Put(drawing, "AC1004 saved");
        break;
      case Drawing::kSameTime:
        fs::last_write_time(Host(drawing), fs::last_write_time(Host(Set(index, kDrawingScriptExtension))));
        break;
      case Drawing::kReadOnly:
        fs::permissions(Host(drawing), fs::perms::owner_read);
        break;
      case Drawing::kGone:
        fs::remove(Host(drawing));
        break;
      case Drawing::kNoScript:
        fs::remove(Host(Set(index, kDrawingScriptExtension)));
        break;
    }
  }
  std::string Expected(std::size_t index, const std::string& line) const {
    return Replaced(Replaced(line, "{drawing}", "c:\\acad\\projects\\" + v.DrawingList[index] + ".DWG"), "#",
                    DrawingNumber(index, v.DrawingList.size()));
  }
  // The extensions of the drawing's markers as they stand, in name order.
  std::string MarkersOf(std::size_t index) const {
    std::string extensions;
    for (const char* extension : {".DON", ".RUN", ".STP", ".TDO"}) {
      if (Exists(Set(index, extension))) extensions += extension;
    }
    return extensions;
  }
  // Lays out every row of `rows`, one drawing each.
  void WriteRows(const std::vector<Row>& rows) {
    v.DrawingList.clear();
    for (std::size_t i = 0; i < rows.size(); ++i) v.DrawingList.push_back("PLAN" + std::to_string(i + 1));
    WriteSet();
    for (std::size_t i = 0; i < rows.size(); ++i) Arrange(i, rows[i]);
  }
};

TEST_F(SetCheckTest, EachStateIsToldCountedOnceAndRedoneOrLeftAsItsOwn) {
  WriteRows(kStates);
  const PreflightReport report = Check();
  ASSERT_TRUE(report.set_found);
  ASSERT_EQ(report.progress.size(), kStates.size());
  for (std::size_t i = 0; i < kStates.size(); ++i) {
    EXPECT_EQ(report.progress[i].state, kStates[i].state) << kStates[i].what;
    EXPECT_EQ(ProgressLine(report.progress[i]), Expected(i, kStates[i].line)) << kStates[i].what;
  }
  EXPECT_TRUE(report.findings.empty()) << report.findings[0];
  EXPECT_EQ(ProgressSummary(report),
            (std::vector<std::string>{
                "1 of 15 done, 3 not saved, 2 stopped, 1 without a marker, 1 not started, 7 with findings",
                "to run again only the 3 drawings not saved and the 2 stopped: mirvadex --redo-unsaved, then "
                "C:\\DUDU in DOS",
                "C:\\DUDU in DOS goes on with the 1 drawing not started"}));
  // Only the drawing still to do is checked for what would stop AutoCAD.
  EXPECT_EQ(SummaryLine(report), "1 drawing not started checked, 7 findings");
  EXPECT_EQ(CheckStatus(report), 1);
  // A file was not found: the note says where drive C is.
  EXPECT_EQ(report.drive_notes,
            (std::vector<std::string>{"drive C is " + HostPathText(root_) + " (MIRVADEX_DRIVE_C)"}));

  auto before = Snapshot();
  const RedoOutcome redo = Redo(report);
  EXPECT_EQ(redo.status, 1) << "drawings whose state could not be told were left";
  for (std::size_t i = 0; i < kStates.size(); ++i)
    EXPECT_EQ(MarkersOf(i), kStates[i].after) << kStates[i].what;
  auto after = Snapshot();
  for (std::size_t i = 0; i < kStates.size(); ++i) {
    for (const char* extension : {".DON", ".RUN", ".STP", ".TDO"}) {
      before.erase(Set(i, extension));
      after.erase(Set(i, extension));
    }
  }
  EXPECT_EQ(after, before) << "only markers change";
  const auto& out = redo.out;
  EXPECT_EQ(std::ranges::count_if(out, [](const std::string& l) { return l.starts_with("run again: "); }), 5);
  EXPECT_EQ(std::ranges::count_if(out, [](const std::string& l) { return l.starts_with("left alone: "); }),
            7);
  EXPECT_EQ(std::vector<std::string>(out.end() - 2, out.end()),
            (std::vector<std::string>{
                "5 markers set back to do: C:\\DUDU in DOS starts those drawings again",
                "7 drawings left as they are: how far C:\\DUDU got with them cannot be told (see above)"}));
  EXPECT_NE(std::ranges::find(out, "note: drive C is " + HostPathText(root_) + " (MIRVADEX_DRIVE_C)"),
            out.end());
}

TEST_F(SetCheckTest, AMarkerThatIsALinkIsAFindingAndStays) {
  WriteRows({{"done, a link", {{Marker::kDone, Stands::kLink}}, Drawing::kOld, State::kFinding, "", ".DON"}});
  if (!fs::is_symlink(Host(Set(0, ".DON")))) GTEST_SKIP() << "the host makes no links";
  const PreflightReport report = Check();
  ASSERT_EQ(report.progress.size(), 1u);
  EXPECT_EQ(ProgressLine(report.progress[0]),
            "c:\\acad\\projects\\PLAN1.DWG: C:\\ACAD\\LAYERS\\0001.DON is a link, not a marker: DOS takes it "
            "for the file it leads to; mirvadex leaves it alone");
  EXPECT_EQ(Redo(report).status, 1);
  EXPECT_TRUE(fs::is_symlink(Host(Set(0, ".DON"))));
  EXPECT_EQ(Read("ACAD/MARKER.TXT"), kMarkerText);
}

// DOS marks the set running at its start: a drawing started then has not
// returned yet, or DOS was stopped; --redo-unsaved leaves it to DOS.
TEST_F(SetCheckTest, AStartedDrawingOfASetMarkedRunningIsRunning) {
  WriteRows({{"started", {{Marker::kRunning}}, Drawing::kOld, State::kRunning, "", ".RUN"},
             {"not saved", {{Marker::kDone}}, Drawing::kOld, State::kNotSaved, "", ".TDO"}});
  Put("ACAD/LAYERS/RUNNING.NOW", kRunningText);
  const std::string since = platform::LocalTimeText(fs::last_write_time(Host("ACAD/LAYERS/RUNNING.NOW")));
  const PreflightReport report = Check();
  ASSERT_EQ(report.progress.size(), 2u);
  EXPECT_EQ(report.progress[0].state, State::kRunning);
  EXPECT_EQ(
      ProgressLine(report.progress[0]),
      "c:\\acad\\projects\\PLAN1.DWG: started, AutoCAD has not returned yet (C:\\DUDU marked running since " +
          since + "; if DOS was stopped, its next start marks it stopped)");
  EXPECT_EQ(ProgressSummary(report)[0], "0 of 2 done, 1 not saved, 1 running, 0 not started");
  const RedoOutcome redo = Redo(report);
  EXPECT_EQ(redo.status, 0);
  EXPECT_EQ(redo.out,
            (std::vector<std::string>{
                "left alone: c:\\acad\\projects\\PLAN1.DWG: started, AutoCAD has not returned yet",
                "run again: c:\\acad\\projects\\PLAN2.DWG",
                "1 marker set back to do: C:\\DUDU in DOS starts that drawing again",
                "1 drawing left to DOS, which marked the set running at " + since +
                    ": after a reset, C:\\DUDU marks it stopped at its next start, and --redo-unsaved "
                    "then takes it in"}));
  EXPECT_EQ(MarkersOf(0), ".RUN");
}

// The scenario of a night on drive D, done and saved, checked once the
// variable is gone: nothing is called unsaved, and nothing is set back.
TEST_F(SetCheckTest, ADrawingOnADriveWithoutItsVariableIsAFindingNeverNotSaved) {
  fs::create_directories(Host("D"));
  drives_.Map('D', Host("D"));
  v.DrawingDir = "D:\\";
  for (const auto& name : v.DrawingList) Put("D/" + name + ".DWG", "AC1004 drawing");
  WriteRun();
  Mark(0, Marker::kDone);
  Mark(1, Marker::kDone);
  drives_ = platform::DriveMap();
  drives_.Map('C', root_);
  const auto before = Snapshot();
  const PreflightReport report = Check();
  ASSERT_EQ(report.progress.size(), 2u);
  const std::string missing = "marked done, but not found (missing: " + platform::NoDriveText('D') + ")";
  EXPECT_EQ(ProgressLine(report.progress[0]), "D:\\PLAN1.DWG: " + missing);
  EXPECT_EQ(ProgressLine(report.progress[1]), "D:\\PLAN2.DWG: " + missing);
  EXPECT_EQ(ProgressSummary(report),
            std::vector<std::string>{"0 of 2 done, 0 not saved, 0 not started, 2 with findings"});
  EXPECT_EQ(SummaryLine(report), "no drawing left to start, 2 findings");
  EXPECT_EQ(report.drive_notes,
            (std::vector<std::string>{"drive C is " + HostPathText(root_) + " (MIRVADEX_DRIVE_C)"}));
  const RedoOutcome redo = Redo(report);
  EXPECT_EQ(redo.status, 1);
  EXPECT_NE(std::ranges::find(redo.out, "note: drive C is " + HostPathText(root_) + " (MIRVADEX_DRIVE_C)"),
            redo.out.end());
  EXPECT_NE(std::ranges::find(redo.out,
                              "2 drawings left as they are: how far C:\\DUDU got with them cannot be "
                              "told (see above)"),
            redo.out.end());
  EXPECT_EQ(Snapshot(), before);
}

// A stamp that mirvadex did not write lets DOS run the set, but the folder
// may be anyone's: nothing in it is told or changed.
TEST_F(SetCheckTest, AFolderWithoutItsOwnStampIsNeitherToldNorChanged) {
  WriteSet();
  Mark(0, Marker::kDone);
  const auto set = ReadSetBatch(Read("DUDU.BAT"));
  ASSERT_TRUE(set);
  const std::string stamp = "ACAD/LAYERS/" + StampName(set->id);
  for (const std::string_view bytes : {std::string_view("a user's notes\r\n"), std::string_view()}) {
    Put(stamp, bytes.empty() ? StampText("A0000000") : bytes);
    const auto before = Snapshot();
    const PreflightReport report = Check();
    EXPECT_FALSE(report.set_found);
    EXPECT_TRUE(report.progress.empty());
    EXPECT_EQ(report.findings,
              std::vector<std::string>{"C:\\ACAD\\LAYERS\\" + StampName(set->id) +
                                       ": not the stamp mirvadex wrote: DOS takes it for one, yet "
                                       "the folder may not be this set; run mirvadex "
                                       "--per-drawing again"});
    const RedoOutcome redo = Redo(report);
    EXPECT_EQ(redo.status, 1);
    EXPECT_EQ(redo.out, report.findings);
    EXPECT_EQ(redo.errors,
              std::vector<std::string>{
                  "mirvadex: no marker changed: the set C:\\DUDU.BAT names cannot be read (see above)"});
    EXPECT_EQ(Snapshot(), before);
  }
}

TEST_F(SetCheckTest, ADrawingScriptThatIsNotOneIsAFinding) {
  WriteSet();
  Put("ACAD/LAYERS/0001.SCR", "not a script\r\n");
  const PreflightReport report = Check();
  ASSERT_EQ(report.progress.size(), 2u);
  EXPECT_EQ(ProgressLine(report.progress[0]),
            "C:\\ACAD\\LAYERS\\0001.SCR: should hold one drawing's block and the closing line \"0\"");
  EXPECT_EQ(ProgressSummary(report)[0], "0 of 2 done, 0 not saved, 1 not started, 1 with a finding");
  EXPECT_EQ(report.finding_count, 1);

  // Without its folder, or its stamp, the batch file stops before any
  // drawing.
  const auto set = ReadSetBatch(Read("DUDU.BAT"));
  ASSERT_TRUE(set);
  fs::remove_all(Host("ACAD/LAYERS"));
  EXPECT_EQ(Check().findings,
            (std::vector<std::string>{"C:\\ACAD\\LAYERS\\" + StampName(set->id) +
                                      ": missing: DOS finds no directory C:\\ACAD\\LAYERS\\: C:\\DUDU stops "
                                      "before the first drawing; run mirvadex --per-drawing again"}));
}

// DOS takes ACAD.COM, then ACAD.EXE, then ACAD.BAT from the directory the
// batch file changed to. The per-drawing batch file starts nothing without
// one of the first two; its earlier form would run one drawing only from a
// batch file, which does not return to it; the whole run needs nothing
// more, and with none of the three only the PATH can help.
TEST_F(SetCheckTest, TheAutoCadProgramOfEachFormOfBatchFile) {
  const std::string earlier =
      "echo off\r\ncls\r\necho Mirvadex in Progress, Standby...\r\nCD\\ACAD\r\n"
      "IF NOT EXIST C:\\ACAD\\LAYERS\\0001.DON ACAD ACAD C:\\ACAD\\LAYERS\\0001.SCR\r\n"
      "ECHO done>C:\\ACAD\\LAYERS\\0001.DON\r\n";
  struct Case {
    std::string_view form;
    std::string_view program;  // what C:\ACAD holds
    std::string finding;       // none when empty
  };
  const std::string none_stamped = "C:\\ACAD: no ACAD.COM or ACAD.EXE: C:\\DUDU starts no drawing";
  for (const Case& c : {
           Case{"stamped", "ACAD.COM", ""},
           Case{"stamped", "ACAD.EXE", ""},
           Case{"stamped", "ACAD.BAT",
                none_stamped + " (it does not take ACAD.BAT, which would not return to it)"},
           Case{"stamped", "", none_stamped},
           Case{"earlier", "ACAD.COM", ""},
           Case{"earlier", "ACAD.EXE", ""},
           Case{"earlier", "ACAD.BAT",
                "C:\\ACAD\\ACAD.BAT: starts AutoCAD as a batch file, which does not return to C:\\DUDU: only "
                "the "
                "first drawing would run"},
           Case{"whole", "ACAD.COM", ""},
           Case{"whole", "ACAD.EXE", ""},
           Case{"whole", "ACAD.BAT", ""},
           Case{"whole", "",
                "C:\\ACAD: no ACAD.COM, ACAD.EXE or ACAD.BAT: only DOS's PATH can start AutoCAD"},
       }) {
    SCOPED_TRACE(std::string(c.form) + " " + std::string(c.program));
    WriteSet();
    if (c.form == "earlier") Put("DUDU.BAT", earlier);
    if (c.form == "whole") Put("DUDU.BAT", WholeRunBatch("C:\\ACAD\\LAYERS.SCR"));
    for (const char* program : {"ACAD.COM", "ACAD.EXE", "ACAD.BAT"})
      fs::remove(Host(std::string("ACAD/") + program));
    if (!c.program.empty()) Put("ACAD/" + std::string(c.program), "MZ");
    const PreflightReport report = Check();
    EXPECT_EQ(report.findings,
              c.finding.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.finding});
  }
}

// A night begun before the markers moved: its batch file marks a drawing
// done after AutoCAD returns, and has no stamp.
TEST_F(SetCheckTest, TheEarlierFormIsStillTold) {
  WriteEarlierSet();
  Put("ACAD/LAYERS/0001.DON", kEarlierDoneText);
  Put("ACAD/PROJECTS/PLAN1.DWG", "AC1004 saved");
  PreflightReport report = Check();
  EXPECT_EQ(report.set_form, SetForm::kEarlier);
  ASSERT_EQ(report.progress.size(), 2u);
  EXPECT_EQ(ProgressLine(report.progress[0]), "c:\\acad\\projects\\PLAN1.DWG: finished and saved");
  EXPECT_EQ(ProgressLine(report.progress[1]), "c:\\acad\\projects\\PLAN2.DWG: not started");
  EXPECT_EQ(report.progress[1].marker, "C:\\ACAD\\LAYERS\\0002.DON");
  EXPECT_TRUE(report.findings.empty()) << report.findings[0];

  // Its marker is what the batch file's ECHO wrote, or it is not one; a
  // directory there is found by DOSBox's IF NOT EXIST and skipped.
  Put("ACAD/LAYERS/0001.DON", "done \r\n");
  fs::create_directories(Host("ACAD/LAYERS/0002.DON"));
  report = Check();
  ASSERT_EQ(report.progress.size(), 2u);
  EXPECT_EQ(report.progress[0].state, State::kFinding);
  EXPECT_EQ(ProgressLine(report.progress[1]),
            "c:\\acad\\projects\\PLAN2.DWG: C:\\ACAD\\LAYERS\\0002.DON " + kDirectoryText +
                "DOSBox 0.74 and Staging take it for one and skip the drawing, MS-DOS and DOSBox-X start it");
}

// With /S each drawing's script names it below the directory, and its
// progress is told by that path.
TEST_F(SetCheckTest, DrawingsInSubfoldersEachHaveTheirScriptAndProgress) {
  v.DrawingList = {"PLAN1", "JOB1\\PLAN2", "JOB1\\SITE\\PLAN1"};
  for (const char* host : {"PLAN1.DWG", "JOB1/PLAN2.DWG", "JOB1/SITE/PLAN1.DWG"}) {
    Put(std::string("ACAD/PROJECTS/") + host, "AC1004 drawing");
  }
  WriteRun();
  for (const auto& [script, path] : std::initializer_list<std::pair<const char*, const char*>>{
           {"ACAD/LAYERS/0001.SCR", "c:\\acad\\projects\\PLAN1\r\n"},
           {"ACAD/LAYERS/0002.SCR", "c:\\acad\\projects\\JOB1\\PLAN2\r\n"},
           {"ACAD/LAYERS/0003.SCR", "c:\\acad\\projects\\JOB1\\SITE\\PLAN1\r\n"}}) {
    EXPECT_NE(Read(script).find(path), std::string::npos) << script;
  }
  Age("ACAD/LAYERS/0003.SCR", -1);
  Mark(2, Marker::kDone);
  Put("ACAD/PROJECTS/JOB1/SITE/PLAN1.DWG", "AC1004 saved");
  const PreflightReport report = Check();
  ASSERT_EQ(report.progress.size(), 3u);
  EXPECT_EQ(ProgressLine(report.progress[1]), "c:\\acad\\projects\\JOB1\\PLAN2.DWG: not started");
  EXPECT_EQ(ProgressLine(report.progress[2]),
            "c:\\acad\\projects\\JOB1\\SITE\\PLAN1.DWG: finished and saved");
  EXPECT_TRUE(report.findings.empty()) << report.findings[0];
  EXPECT_EQ(SummaryLine(report), "2 drawings not started checked, no findings");
}

TEST(RedoActionOf, OnlyTheDrawingsNotSavedOrStoppedAreRunAgain) {
  struct Case {
    State state;
    RedoAction stamped;
    RedoAction earlier;
  };
  for (const Case& c : {
           Case{State::kNotStarted, RedoAction::kLeave, RedoAction::kLeave},
           Case{State::kRunning, RedoAction::kLeaveRunning, RedoAction::kLeaveRunning},
           Case{State::kStopped, RedoAction::kSetBack, RedoAction::kLeave},
           Case{State::kSaved, RedoAction::kLeave, RedoAction::kLeave},
           Case{State::kNotSaved, RedoAction::kSetBack, RedoAction::kRemove},
           Case{State::kNoMarker, RedoAction::kLeave, RedoAction::kLeave},
           Case{State::kFinding, RedoAction::kLeaveFinding, RedoAction::kLeaveFinding},
       }) {
    EXPECT_EQ(RedoActionOf(c.state, SetForm::kStamped), c.stamped) << static_cast<int>(c.state);
    EXPECT_EQ(RedoActionOf(c.state, SetForm::kEarlier), c.earlier) << static_cast<int>(c.state);
  }
}

}  // namespace
}  // namespace mirvadex::batch
