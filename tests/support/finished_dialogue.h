// The program-wide variables as a dialogue leaves them for the batch steps:
// freeze WALLS,DOORS in the two drawings of the default directory, the
// default script, and the given end form.
#pragma once

#include "batch/variables.h"

namespace mirvadex::test_support {

inline batch::Variables FinishedDialogue(batch::EndForm end_form) {
  batch::Variables v;
  v.DrawingList = {"PLAN1", "PLAN2"};
  v.DrawingDir = "c:\\acad\\projects\\";
  v.LayerMode = batch::LayerAction::kFreeze;
  v.LayerList = "WALLS,DOORS";
  v.EndOption = end_form;
  v.ScriptPath = "C:\\ACAD\\LAYERS.SCR";
  v.DirCommand = "dir c:\\acad\\projects\\*.dwg > c:\\$$$.DTA";
  return v;
}

}  // namespace mirvadex::test_support
