// Every batch file and script the program writes obeys the strictest of the
// DOSes users run it in: what MS-DOS's COMMAND.COM would do with it is what
// DOSBox does.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "batch/batch.h"
#include "batch/dos_text_rules.h"
#include "batch/file_formats.h"
#include "batch/generation.h"
#include "platform/dos/file_facts.h"
#include "support/error_of.h"
#include "support/finished_dialogue.h"
#include "support/memory_pc.h"
#include "support/printers.h"
#include "support/scratch.h"

namespace mirvadex::batch {
namespace {

namespace fs = std::filesystem;

// The length of the longest path `write` takes ("C:\\AAA..."): it refuses a
// longer one rather than write a line DOS cuts short.
template <typename Write>
std::size_t LongestAccepted(Write&& write) {
  std::string path = "C:\\";
  while (test_support::ErrorOf([&] { write(path + "A"); }) == 0) path += "A";
  return path.size();
}

// A script path of `length` characters as DOS names go: folders of eight.
std::string ScriptPathOf(std::size_t length) {
  std::string path = "C:";
  for (int i = 10; path.size() + 9 + 7 <= length; ++i) path += "\\FOLDER" + std::to_string(i);
  return path + "\\" + std::string(length - path.size() - 5, 'S') + ".SCR";
}

struct Written {
  std::string name;
  RunForm form;
  EndForm end;
  std::string script;  // ScriptPath
};

class WrittenFiles : public testing::Test {
 protected:
  std::string Read(const fs::path& file) const {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  // The run's files on a fresh drive C, each with its kind.
  std::vector<std::pair<fs::path, DosText>> Write(const Written& run) {
    fs::remove_all(root_);
    fs::create_directories(root_ / "ACAD" / "PROJECTS");
    platform::DriveMap drives;
    drives.Map('C', root_);
    platform::Dos dos(drives);
    dos.ChangeDirectory("C:\\");
    // The script's directory, "C:\\A\\B" made as root_/A/B.
    std::string folder = run.script.substr(3, run.script.rfind('\\') - 3);
    std::ranges::replace(folder, '\\', '/');
    fs::create_directories(root_ / folder);
    std::ofstream(root_ / "$$$.DTA") << "listing\r\n";
    Variables v = test_support::FinishedDialogue(run.end);
    v.ScriptPath = run.script;
    v.Form = run.form;
    Generation generation(console_, dos, v);
    generation.WriteScriptFile();
    generation.WriteBatchFile();
    std::vector<std::pair<fs::path, DosText>> files = {{root_ / "DUDU.BAT", DosText::kBatch},
                                                       {dos.Resolve(v.ScriptPath).host, DosText::kScript}};
    if (run.form == RunForm::kPerDrawing) {
      // The drawings' scripts; the markers and the stamp are DOS text too.
      for (const auto& entry : fs::directory_iterator(dos.Resolve(SetFolderOf(v.ScriptPath)).host))
        files.emplace_back(entry.path(), DosText::kScript);
    }
    return files;
  }

  const test_support::ScratchDrive drive_{"mirvadex-written"};
  const fs::path& root_ = drive_.root();
  platform::MemoryPc machine_;
  console::Console console_{machine_.pc()};
};

TEST_F(WrittenFiles, ObeyTheStrictestDos) {
  const std::size_t longest_script = LongestAccepted([](const std::string& path) { WholeRunBatch(path); });
  const std::string longest_folder = "C:\\DRAWINGS\\PROJECT1\\JOB2026\\STAGE2\\LAYERSX";
  ASSERT_EQ(longest_folder.size(),
            LongestAccepted([](const std::string& path) { PerDrawingBatch(path, "K3Q0ZX7A", 2); }));
  for (const Written& run : {
           Written{"End", RunForm::kWholeRun, EndForm::kEnd, "C:\\ACAD\\LAYERS.SCR"},
           Written{"No BAK", RunForm::kWholeRun, EndForm::kNoBak, "C:\\ACAD\\LAYERS.SCR"},
           Written{"Clean", RunForm::kWholeRun, EndForm::kClean, "C:\\ACAD\\LAYERS.SCR"},
           Written{"the longest start line", RunForm::kWholeRun, EndForm::kEnd, ScriptPathOf(longest_script)},
           Written{"a % in the script's name", RunForm::kWholeRun, EndForm::kEnd, "C:\\ACAD\\100%.SCR"},
           Written{"per drawing", RunForm::kPerDrawing, EndForm::kClean, "C:\\ACAD\\LAYERS.SCR"},
           Written{"per drawing, the longest folder", RunForm::kPerDrawing, EndForm::kNoBak,
                   longest_folder + ".SCR"},
           Written{"per drawing, a % in the folder", RunForm::kPerDrawing, EndForm::kEnd,
                   "C:\\ACAD\\50%OFF.SCR"},
       }) {
    SCOPED_TRACE(run.name);
    const auto files = Write(run);
    // IF EXIST is tested from where the batch file changes to, \ACAD.
    platform::DriveMap drives;
    drives.Map('C', root_);
    platform::Dos dos(drives);
    dos.ChangeDirectory("C:\\ACAD");
    const IsDirectory is_directory = [&](std::string_view name) {
      return platform::Examine(dos, name).kind == platform::FileFacts::Kind::kDirectory;
    };
    for (const auto& [file, kind] : files) {
      const std::string bytes = Read(file);
      ASSERT_FALSE(bytes.empty()) << file;
      for (const DosTextFinding& finding : DosTextFindings(bytes, kind, DosRules::kStrictest, is_directory))
        ADD_FAILURE() << file << ": " << finding.text;
    }
  }
}

}  // namespace
}  // namespace mirvadex::batch
