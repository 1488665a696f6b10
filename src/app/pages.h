// The main window's left-hand pages and the dimming of the action controls around transactions.
#pragma once

namespace app {

constexpr int PAGE_CONNECTION = 1;
constexpr int PAGE_PARAMETERS = 2;
constexpr int PAGE_RECORDER = 3;

// Shows page 1, 2 or 3 and marks its button; any other value hides all three.
void ShowPage(int page);
// Dims (1) or undims (0) the twelve action controls, then processes pending events once.
void BusyDimming(int on);

}  // namespace app
