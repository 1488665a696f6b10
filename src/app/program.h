// Program entry and start-up, callable from main() and from tests.
#pragma once

namespace app {

// Binds every callback name the resource file uses.
void RegisterCallbacks();
// Loads the six panels and places the children; false when any load fails.
bool LoadPanels();
// The start-up sequence up to the first connection attempt.
void StartUp();
// Releases the panels after the event loop (drops an open TCP connection first).
void ShutDown();

int CBF_MAINP(int panel, int control, int event);

}  // namespace app
