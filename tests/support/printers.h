// Readable values in test failures for the program's enums: gtest would show
// their bytes.
#pragma once

#include <ostream>

#include "batch/file_formats.h"
#include "batch/variables.h"
#include "platform/run_time_error.h"

namespace mirvadex::platform {

inline void PrintTo(ErrorNumber number, std::ostream* os) { *os << ToInt(number); }

}  // namespace mirvadex::platform

namespace mirvadex::batch {

inline void PrintTo(LayerAction action, std::ostream* os) {
  *os << (action == LayerAction::kThaw ? "kThaw" : "kFreeze");
}

inline void PrintTo(EndForm form, std::ostream* os) {
  switch (form) {
    case EndForm::kEnd:
      *os << "kEnd";
      return;
    case EndForm::kNoBak:
      *os << "kNoBak";
      return;
    case EndForm::kClean:
      *os << "kClean";
      return;
  }
  *os << static_cast<int>(form);
}

inline void PrintTo(SetForm form, std::ostream* os) {
  *os << (form == SetForm::kEarlier ? "kEarlier" : "kStamped");
}

inline void PrintTo(Marker marker, std::ostream* os) { *os << ExtensionOf(marker); }

}  // namespace mirvadex::batch
