// Program entry: loads the panels, starts up, runs the event loop until the window closes.
#include "platform/runtime.h"
#include "program.h"

int main(int argc, char** argv) {
  if (platform::InitRunTime(argc, argv) < 0) return -1;
  app::RegisterCallbacks();
  if (!app::LoadPanels()) {
    platform::CloseRunTime();
    return -1;
  }
  app::StartUp();
  const int code = platform::RunUserInterface();
  app::ShutDown();
  platform::CloseRunTime();
  return code;
}
