// Every scene in every DOS that is here: Debian's DOSBox 0.74, and the
// DOSBox and DOSBox-X of `emulators`. A DOS that is missing skips with its
// reason. The scenes of one pass run in one start of DOS, since each start
// costs seconds; a scene that hangs on purpose has a start of its own.
#include "dos_scenes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace mirvadex::e2e {

using namespace std::chrono_literals;

std::optional<std::string> SceneDrives::ReadDos(const std::string& dos_path) const {
  const ScratchDrive& on = dos_path[0] == 'D' || dos_path[0] == 'd' ? d : c;
  return on.ReadFile(dos_path.substr(3));
}

std::map<std::string, std::string> SceneDrives::Env() const {
  return {{"MIRVADEX_DRIVE_C", c.root().string()}, {"MIRVADEX_DRIVE_D", d.root().string()}};
}

Ran SceneDrives::Mirvadex(const std::string& arg) const {
  return RunProgram({MIRVADEX_BINARY, arg}, Env(), c.root(), 30s);
}

std::vector<std::pair<char, std::filesystem::path>> SceneDrives::Drives() const {
  return {{'C', c.root()}, {'D', d.root()}, {'Y', y.root()}};
}

void DosScenes::SetUp() {
  if (auto why = WhyMissing(GetParam())) GTEST_SKIP() << DosName(GetParam()) << ": " << *why;
}

::testing::AssertionResult DosScenes::Dialogue(SceneDrives& drives, const Answers& answers,
                                               const std::function<void(Session&)>& at_end) {
  LaunchOptions options = Options();
  options.drive_c = drives.c.root();
  options.cwd = drives.c.root();
  options.env = drives.Env();
  options.args = answers.args;
  Start(options);
  if (auto ok = ChooseLayers("f", answers.layers); !ok) return ok;
  if (auto ok = AnswerDirectoryAndPattern(answers.dir, answers.pattern); !ok) return ok;
  if (auto ok = AnswerEndOptionAndScript(answers.end, answers.script); !ok) return ok;
  if (auto ok = s().WaitForText(18, 4, kComplete); !ok) return ok;
  if (at_end) at_end(s());
  s().Type("x");
  if (const int status = s().WaitForExit(); status != 0) {
    return ::testing::AssertionFailure() << "mirvadex ended with " << status;
  }
  return ::testing::AssertionSuccess();
}

namespace {

struct Staged {
  const Scene* scene;
  std::unique_ptr<SceneDrives> drives;
};

// A hang is seen within this, or the pass fails.
constexpr auto kHangSeen = 60s;

// Runs pass `pass` of every scene that has one: those that end together in
// one start, each that hangs in one of its own; adds the emulator faults
// seen to `faults`. A start that does not end as it should fails the test
// and checks nothing.
void RunPass(DosKind dos, std::vector<Staged>& staged, std::size_t pass, int& faults) {
  std::vector<DosSession> together;
  std::vector<Staged*> checked;
  for (auto& one : staged) {
    if (pass >= one.scene->passes.size()) continue;
    const ScenePass& p = one.scene->passes[pass];
    const DosSession session{one.drives->Drives(), p.lines};
    checked.push_back(&one);
    if (p.hung.empty()) {
      together.push_back(session);
      continue;
    }
    DosOptions options;
    options.timeout = kHangSeen;
    options.hung = p.hung;
    const DosRun run = RunInDos(dos, {session}, options);
    faults += run.faults;
    if (run.end == DosRun::End::kCannotStart) GTEST_SKIP() << run.out;
    ASSERT_EQ(run.end, DosRun::End::kStopped) << one.scene->name << ": " << EndName(run.end) << "\n"
                                              << run.out;
  }
  if (!together.empty()) {
    const DosRun run = RunInDos(dos, together);
    faults += run.faults;
    if (run.end == DosRun::End::kCannotStart) GTEST_SKIP() << run.out;
    ASSERT_EQ(run.end, DosRun::End::kDone) << "pass " << pass + 1 << ": " << EndName(run.end) << "\n"
                                           << run.out;
  }
  for (Staged* one : checked) {
    SCOPED_TRACE(one->scene->name + ", pass " + std::to_string(pass + 1));
    one->scene->passes[pass].check(*one->drives);
  }
}

TEST_P(DosScenes, EverySceneRunsAsItShould) {
  const DosKind dos = GetParam();
  std::vector<Scene> scenes = WholeRunScenes();
  for (Scene& scene : PerDrawingScenes()) scenes.push_back(std::move(scene));

  std::vector<Staged> staged;
  std::size_t passes = 0;
  for (const Scene& scene : scenes) {
    if (scene.needs_acad_com && std::string_view(MIRVADEX_ACAD_COM).empty()) {
      std::cout << scene.name
                << " left out: nasm is not installed (Debian package nasm), no stand-in for AutoCAD\n";
      continue;
    }
    auto drives = std::make_unique<SceneDrives>();
    drives->dos = dos;
    ASSERT_TRUE(scene.prepare(*this, *drives)) << scene.name;
    staged.push_back({&scene, std::move(drives)});
    passes = std::max(passes, scene.passes.size());
  }
  int faults = 0;
  for (std::size_t pass = 0; pass < passes && !HasFatalFailure() && !IsSkipped(); ++pass) {
    RunPass(dos, staged, pass, faults);
  }
  RecordProperty("emulator_faults", faults);
  if (faults > 0) std::cout << DosName(dos) << ": " << faults << " emulator fault(s), each run again\n";
}

INSTANTIATE_TEST_SUITE_P(Dos, DosScenes, ::testing::ValuesIn(kEveryDos),
                         [](const ::testing::TestParamInfo<DosKind>& param) {
                           return std::string(DosTestName(param.param));
                         });

}  // namespace
}  // namespace mirvadex::e2e
