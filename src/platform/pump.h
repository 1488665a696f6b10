// The event pump every wait of the program turns, and the run-time of a program without windows.
#pragma once

namespace platform {

// Creates the application object of a program that shows no window (no display needed); call
// once before anything else. Returns 0. argc and argv must outlive it. CloseConsoleRunTime ends it.
int InitConsoleRunTime(int& argc, char** argv);
void CloseConsoleRunTime();

// Dispatches every pending event (callbacks may run nested in it) and returns. When nothing is
// pending it blocks for at most about 1 ms, so a polling loop does not burn a core.
void ProcessSystemEvents();

}  // namespace platform
