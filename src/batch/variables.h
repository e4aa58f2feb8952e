// The program-wide variables. They live for the whole run, start empty or at
// their first value, and keep their values through error recovery. The
// dialogue decides each answer once, where it is accepted; the batch steps
// read the decisions.
#pragma once

#include <string>
#include <vector>

namespace mirvadex::batch {

// What the script does to the chosen layers.
enum class LayerAction { kFreeze, kThaw };

// How the script leaves each drawing: ended normally (End), saved with its
// backup file deleted (No BAK), or written out to itself (Clean).
enum class EndForm { kEnd, kNoBak, kClean };

// What the run writes: one script for the whole run, or besides it one
// script a drawing and a batch file that resumes where it stopped.
enum class RunForm { kWholeRun, kPerDrawing };

struct Variables {
  std::string MenuChoice;  // the first letter of the menu answer, upper-cased
  LayerAction LayerMode = LayerAction::kFreeze;
  std::string FreezeList;
  std::string ThawList;
  std::string LayerList;
  std::string DrawingDir;   // ends with "\" once the prompts are done
  std::string FileSpec;     // the pattern alone, without its switch
  bool Subfolders = false;  // "/S" followed the pattern: the folders below DrawingDir too
  EndForm EndOption = EndForm::kEnd;
  std::string DirCommand;
  std::string ScriptPath;
  // The listed drawings in listing order, each as its path below DrawingDir:
  // the base name, after the folders below it ("JOB1\SITE\PLAN2") with
  // Subfolders. Every drawing listed reaches the script.
  std::vector<std::string> DrawingList;
  RunForm Form = RunForm::kWholeRun;  // chosen on the command line
};

}  // namespace mirvadex::batch
