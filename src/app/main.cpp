// Program entry: loads the panels, starts up, runs the event loop until the window closes.
#include <cstdio>
#include <cstring>

#include "platform/panels/runtime.h"
#include "ui/window.h"

namespace {

const char* const kHelp =
    "usage: ovantis [--help | --version]\n"
    "\n"
    "Ovantis V3.0 operates one optical switching sensor over RS-232 or TCP/IP: its parameters,\n"
    "the live signal and record files. It opens its window; everything is chosen there.\n"
    "The resource file OvantisV30.uir and the logo are read from the program's directory.\n"
    "Settings files (ComSettings.cfg, IPComboBox.cfg, PanelSettings.cfg) are kept there too\n"
    "while it can be written; otherwise in $XDG_CONFIG_HOME/ovantis (~/.config/ovantis).\n"
    "\n"
    "For scripts and machines without a display: ovantis-cli --help\n";

}  // namespace

int main(int argc, char** argv) {
  // Answered before the run-time starts, so they need no display.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("ovantis %s\n", OVANTIS_VERSION);
      return 0;
    }
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kHelp, stdout);
      return 0;
    }
  }
  if (platform::InitRunTime(argc, argv) < 0) return -1;
  int code = -1;
  {
    // Ends before the run-time does: its connection and panels are the run-time's to close.
    ui::Window window;
    if (window.LoadPanels()) {
      window.StartUp();
      code = platform::RunUserInterface();
      window.ShutDown();
    }
  }
  platform::CloseRunTime();
  return code;
}
