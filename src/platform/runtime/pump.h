// The event pump every wait of the program turns, and the run-time of a program without windows.
#pragma once

#include <functional>

namespace platform {

// Creates the application object of a program that shows no window (no display needed); call
// once before anything else. Returns 0. argc and argv must outlive it. CloseConsoleRunTime ends it.
int InitConsoleRunTime(int& argc, char** argv);
void CloseConsoleRunTime();

// Dispatches every pending event (callbacks may run nested in it) and returns. A pass right after
// one that found nothing to do sleeps until the next event arrives (bytes on a port or socket, user
// input, a timer), so a waiting loop neither burns a core nor wakes for nothing; without a deadline
// it wakes after 20 ms at the latest.
void ProcessSystemEvents();
// The same for a loop that waits with a time-out: the sleep ends with the next event or once
// Timer() reaches `deadline`, with no wake-up in between.
void ProcessSystemEventsUntil(double deadline);
// For a loop that has taken everything that arrived and waits for more: dispatches what is pending
// and, when nothing is, sleeps until the next event or `deadline`, even right after work.
void WaitForSystemEventsUntil(double deadline);
// Keeps the events flowing for `seconds` of Timer(): a pause in which the window stays live.
void PumpFor(double seconds);

// Calls `stop` inside the event pump once the user presses Ctrl-C or the process is asked to end
// (SIGINT, SIGTERM), instead of ending the process there and then, so it can clean up.
void StopOnInterrupt(std::function<void()> stop);
// The signal (SIGINT, SIGTERM) that asked the process to end since StopOnInterrupt, or 0. Every
// wait ends early once it is set. A second such signal ends the process at once.
int InterruptSignal();
// Calls `stop` inside the event pump once `seconds` have passed.
void StopAfter(double seconds, std::function<void()> stop);

// True when standard error is a terminal a person watches.
bool StandardErrorIsTerminal();

}  // namespace platform
