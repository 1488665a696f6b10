// Inside the platform layer: what the event pump shares with the TCP client and the windows.
#pragma once

namespace platform::detail {

// The event pump brackets each pass with these; the end of a pass delivers pending TCP events and
// says whether it delivered any. `deliveryPending` is true while TCP bytes or a disconnect wait for
// delivery that no descriptor will announce again, or while a data-ready callback runs: a pass then
// never sleeps. The TCP client sets them once it holds a conversation; the pump sits below it.
struct PassWork {
  void (*begin)() = [] {};
  bool (*end)() = [] { return false; };
  bool (*deliveryPending)() = [] { return false; };
};
inline PassWork passWork;

// True while a modal dialog runs its own event loop; the windowed run-time sets it.
inline bool (*modalDialogOpen)() = [] { return false; };

// Timed waits wake within microseconds instead of the default 50 us slack: a loop that pauses
// 10 ms per turn then pauses 10 ms, not 10.1.
void TightenTimerSlack();

}  // namespace platform::detail
