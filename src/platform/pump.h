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

// Calls `stop` inside the event pump once the user presses Ctrl-C or the process is asked to end
// (SIGINT, SIGTERM), instead of ending the process there and then, so it can clean up.
void StopOnInterrupt(void (*stop)());
// The signal (SIGINT, SIGTERM) that asked the process to end since StopOnInterrupt, or 0. Every
// wait ends early once it is set. A second such signal ends the process at once.
int InterruptSignal();
// Calls `stop` inside the event pump once `seconds` have passed.
void StopAfter(double seconds, void (*stop)());

// True when standard error is a terminal a person watches.
bool StandardErrorIsTerminal();

}  // namespace platform
