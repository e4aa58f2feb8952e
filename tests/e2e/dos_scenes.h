// The scenes of the batch run in DOS. A scene lays out its own drives and
// runs the real mirvadex on them (prepare), then says which DOS command lines
// run on those drives and what must hold afterwards (its passes). The DOS is
// the test's parameter: every scene runs in each DOS that is here, and the
// scenes of one pass share one start of it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dos_support.h"
#include "mirvadex_fixture.h"

namespace mirvadex::e2e {

// One scene's drives: C and D as mirvadex and DOS see them, and Y, where
// DOS writes what the scene's lines report.
struct SceneDrives {
  ScratchDrive c;
  ScratchDrive d;
  ScratchDrive y;
  DosKind dos = DosKind::kDosBox;  // the DOS the scene runs in

  ScratchDrive& On(char letter) { return letter == 'D' ? d : c; }
  // A file by its DOS path on C or D ("C:\ACAD\LAYERS.SCR").
  std::optional<std::string> ReadDos(const std::string& dos_path) const;
  std::map<std::string, std::string> Env() const;
  // mirvadex with one argument (--check, --redo-unsaved), without a terminal.
  Ran Mirvadex(const std::string& arg) const;
  // C, D and Y, for a DosSession.
  std::vector<std::pair<char, std::filesystem::path>> Drives() const;
};

class DosScenes;

struct ScenePass {
  std::vector<std::string> lines;  // run with the scene's C, D and Y mounted
  // What must hold once DOS has run the lines; also what a user does on the
  // host before the next pass.
  std::function<void(SceneDrives&)> check;
  // When not empty, the lines never end on purpose (a program that hangs):
  // the pass runs in a start of its own, DOS is ended once these hold on the
  // scene's drives (DosOptions::hung), and `check` sees the drives as DOS
  // left them then.
  std::vector<DosFileHolds> hung{};
};

struct Scene {
  std::string name;
  std::function<::testing::AssertionResult(DosScenes&, SceneDrives&)> prepare;
  std::vector<ScenePass> passes;
  bool needs_acad_com = false;  // runs tests/e2e/dos/acad.asm as AutoCAD
};

// The scenes of the whole run's batch file and of --per-drawing.
std::vector<Scene> WholeRunScenes();
std::vector<Scene> PerDrawingScenes();

// The answers of one dialogue, from the menu to the closing message.
struct Answers {
  std::vector<std::string> args;  // mirvadex's arguments
  std::string layers = "WALLS,DOORS";
  std::string dir;      // typed at the directory prompt; empty for the default
  std::string pattern;  // the same at the pattern prompt
  std::string end = "e";
  std::string script;  // typed at the script prompt; empty for the default
};

class DosScenes : public MirvadexTest, public ::testing::WithParamInterface<DosKind> {
 public:
  // Runs mirvadex on the scene's drives through the dialogue, and leaves it
  // ended with status 0. `at_end`, when given, looks at the closing screen.
  ::testing::AssertionResult Dialogue(SceneDrives& drives, const Answers& answers,
                                      const std::function<void(Session&)>& at_end = {});

 protected:
  void SetUp() override;
};

}  // namespace mirvadex::e2e
