// Program entry and start-up, callable from main() and from tests.
#pragma once

#include <utility>
#include <vector>

#include "platform/panels/runtime.h"

namespace app {

// Binds every callback name the resource file uses; each control callback with a help text
// answers a right click with it.
void RegisterCallbacks();
void RegisterCallbacks(const std::vector<std::pair<const char*, platform::Callback>>& table);
// Loads the six panels and places the children; false when any load fails.
bool LoadPanels();
// The start-up sequence, up to and including the first connection attempt.
void StartUp();
// After the event loop: drops an open TCP connection and releases the panels.
void ShutDown();

}  // namespace app
