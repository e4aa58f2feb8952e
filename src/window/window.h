// The exploding window: a framed, optionally titled and shadowed window
// written straight into video memory, growing from the centre.
#pragma once

#include <string_view>

#include "platform/pc.h"

namespace mirvadex::window {

void ExplodeWindow(platform::Pc& pc, int left, int top, int right, int bottom, std::string_view title,
                   int borderStyle, int effects, int foreground, int background, int page);

// The main window of the dialogue, in colour 3 on 0 over rows 1 to 21.
void ShowMainWindow(platform::Pc& pc);

}  // namespace mirvadex::window
