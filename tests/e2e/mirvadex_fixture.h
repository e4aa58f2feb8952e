// What every test of the real program shares: a scratch drive C, the program
// started on it, the dialogue's fixed texts and places, and the files that a
// run is expected to write.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "harness.h"

namespace mirvadex::e2e {

inline constexpr std::string_view kMenuPrompt = "<F>reeze <T>haw <H>elp <E>xit :";
inline constexpr std::string_view kFreezeText = "Name of Layer(s) to Freeze <Return for all> ";
inline constexpr std::string_view kThawText = "Name of Layer(s) to Thaw <Return for all> ";
inline constexpr std::string_view kDirPrompt = "Directory to Capture <C:\\ACAD\\PROJECTS> :";
inline constexpr std::string_view kPatternPrompt = "Files to process <*.DWG> : ";
inline constexpr std::string_view kEndPrompt = "<E>nd, <N>o BAK or <C>lean drawings :";
inline constexpr std::string_view kScriptPrompt = "Output Script File name <C:\\ACAD\\LAYERS.SCR>: ";
inline constexpr std::string_view kDefaultSelected = "Default Selected";
inline constexpr std::string_view kNoDirectory = "That directory does not exist, please retry ";
inline constexpr std::string_view kPressAnyKey = "(Press any key to continue) ";
inline constexpr std::string_view kNotFound = "File(s) not found, press any key to continue";
inline constexpr std::string_view kComplete = "Processing Complete!, Press any key to exit.";

// The cell a prompt's answer starts in, row 3 to 12 of the main window.
inline constexpr int kMenuAnswerCol = 37;
inline constexpr int kDirAnswerCol = 47;
inline constexpr int kPatternAnswerCol = 33;
inline constexpr int kEndAnswerCol = 43;
inline constexpr int kScriptAnswerCol = 52;

// The script a run writes, line by line with CR LF, for drawings `names`
// (base names as the listing shows them) in `dir` (ending in "\").
enum class EndForm { kEnd, kNone, kClean };
std::string ExpectedScript(std::string_view dir, const std::vector<std::string>& names, std::string_view mode,
                           std::string_view layers, EndForm form);
std::string ExpectedBatch(std::string_view script_path);
// The per-drawing batch file of the set `id` for `count` drawings (at most
// 9,999) whose scripts are in `folder`, a DOS path without "%".
std::string ExpectedPerDrawingBatch(std::string_view folder, std::string_view id, int count);

std::string Repeat(char c, int n);

// How often `what` occurs in `text`.
std::size_t Occurrences(std::string_view text, std::string_view what);

// The first row on which `text` stands (starting in column `col`, when not
// 0), or 0.
int RowWith(const Session& s, std::string_view text, int col = 0);

// A host directory as the program names it: under wine, the Windows path
// wine gives it ("Z:\\tmp\\x" for /tmp/x).
std::string HostPathAsShown(const std::filesystem::path& path);

// Line 6 of a script's first block: the layer list as it reached the script.
std::string LayerLine(const std::string& script);

class MirvadexTest : public ::testing::Test {
 protected:
  LaunchOptions Options() const;
  Session& Start() { return Start(Options()); }
  Session& Start(const LaunchOptions& options);
  Session& s() { return *session_; }

  // A drive C with ACAD\PROJECTS holding the given drawings (host names).
  void LayOutProjects(const std::vector<std::string>& host_names);

  // Each waits for its screen and leaves the program asking the next thing.
  ::testing::AssertionResult AtMenu();
  // Menu answer `choice` ("f" or "t"), then the layer list.
  ::testing::AssertionResult ChooseLayers(std::string_view choice, std::string_view layers);
  ::testing::AssertionResult AtDirectoryPrompt();
  // Answers the directory and pattern prompts, leaving the end option asked
  // (or the directory check's failure on the screen).
  ::testing::AssertionResult AnswerDirectoryAndPattern(std::string_view dir, std::string_view pattern);
  ::testing::AssertionResult AtEndPrompt() { return s().WaitForCursor(9, kEndAnswerCol); }
  ::testing::AssertionResult AtScriptPrompt() { return s().WaitForCursor(12, kScriptAnswerCol); }
  // Answers the end-option prompt with `end`, leaving the script name asked.
  ::testing::AssertionResult AnswerEndOption(std::string_view end);
  // The same, then the script-name prompt with `script` (Enter alone: the
  // default).
  ::testing::AssertionResult AnswerEndOptionAndScript(std::string_view end, std::string_view script = "");
  // From the menu to the closing message with defaults everywhere and the
  // End form.
  ::testing::AssertionResult RunDefaultJob(std::string_view choice = "f", std::string_view layers = "");

  // After the program has ended: the cursor shown again in the terminal's
  // own shape and the line modes back.
  void ExpectTerminalRestored();

  ScratchDrive drive;

 private:
  std::unique_ptr<Session> session_;
};

}  // namespace mirvadex::e2e
