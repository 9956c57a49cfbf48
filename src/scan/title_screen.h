// The title screen, drawn once before the first notice; it opens the notice
// window in slot 2 and leaves its interior as the text window.
#pragma once

namespace scan {

void ShowTitleScreen();

}  // namespace scan
