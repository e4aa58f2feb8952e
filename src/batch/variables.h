// The program-wide variables. They live for the whole run, start empty or 0,
// and keep their values through error recovery.
#pragma once

#include <string>
#include <vector>

namespace mirvadex::batch {

struct Variables {
  std::string MenuChoice;
  std::string LayerMode;  // "F" or "T"
  std::string FreezeList;
  std::string ThawList;
  std::string LayerList;
  std::string DrawingDir;  // ends with "\" once the prompts are done
  std::string FileSpec;
  std::string EndOption;
  std::string DirCommand;
  std::string ScriptPath;
  // Entry 1 is ListingTable[1]; index 0 is unused. The table grows as the
  // listing needs: every drawing listed reaches the script.
  std::vector<std::string> ListingTable = std::vector<std::string>(1);
  long ListingCount = 0;
};

}  // namespace mirvadex::batch
