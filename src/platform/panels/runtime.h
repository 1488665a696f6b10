// Event loop, callbacks and event codes of the run-time.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "platform/runtime/pump.h"

namespace platform {

// Event codes handed to callbacks.
constexpr int EVENT_COMMIT = 1;
constexpr int EVENT_VAL_CHANGED = 2;
constexpr int EVENT_LEFT_CLICK = 3;
constexpr int EVENT_LEFT_DOUBLE_CLICK = 4;
constexpr int EVENT_RIGHT_CLICK = 5;
constexpr int EVENT_RIGHT_DOUBLE_CLICK = 6;
constexpr int EVENT_CLOSE = 11;
constexpr int EVENT_PANEL_SIZE = 12;

// Control and panel callbacks: panel handle, control number (0 for a panel event), event code.
using Callback = std::function<int(int panel, int control, int event)>;

// Creates the application object; call once before anything else. Returns 0. argc and argv must
// outlive it. CloseRunTime ends it; call it before main returns.
int InitRunTime(int& argc, char** argv);
void CloseRunTime();

// Callback names used in the resource file, each bound to a function.
using CallbackTable = std::map<std::string, Callback>;

// Binds a callback name to a function for panels loaded without a table of their own. Must happen
// before LoadPanel.
void RegisterCallback(const std::string& name, Callback fn);

// Dispatches events to callbacks until QuitUserInterface; returns the code given to it.
int RunUserInterface();
void QuitUserInterface(int code);

// Runs `show` at the next display tick. Ticks come at most about 30 times a second and are shared by
// every display: what the samples changed is composed for the screen once per tick, not per sample.
void AtNextDisplayTick(std::function<void()> show);

// Shows or hides the busy cursor over the whole program.
void SetWaitCursor(int on);

}  // namespace platform
