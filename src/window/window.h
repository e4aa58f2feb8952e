// The exploding window: a framed, optionally titled and shadowed window
// written straight into video memory, growing from the centre.
#pragma once

#include <string_view>
#include <vector>

#include "platform/pc.h"

namespace mirvadex::window {

// Only the low 8 bits of each number (and of the title's length) are used.
// effects: bit 0 explodes the window, any value above 1 adds a shadow.
void ExplodeWindow(platform::Pc& pc, int left, int top, int right, int bottom, std::string_view title,
                   int border_style, int effects, int foreground, int background, int page);

// The main window of the dialogue, in colour 3 on 0 over rows 1 to 21.
void ShowMainWindow(platform::Pc& pc);

// An interior rectangle, 1-based columns and rows.
struct WindowRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

// The interiors that an explosion towards this rectangle draws, first to
// last; the same steps ExplodeWindow takes.
std::vector<WindowRect> ExplosionFrames(int left, int top, int right, int bottom);

}  // namespace mirvadex::window
