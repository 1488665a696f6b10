// Program entry: loads the main window from the resource file and runs the event loop.
#include "platform/panels.h"
#include "platform/runtime.h"

namespace {

constexpr int MAINP = 4;
int mainPanel = 0;

int CBF_MAINP(int, int, int event) {
  if (event == platform::EVENT_CLOSE) platform::QuitUserInterface(0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  platform::InitRunTime(argc, argv);
  platform::RegisterCallback("CBF_MAINP", CBF_MAINP);
  mainPanel = platform::LoadPanel(0, "OvantisV30.uir", MAINP);
  if (mainPanel < 0) return -1;
  platform::SetPanelAttribute(mainPanel, platform::PanelAttr::Title, "Ovantis V3.0");
  platform::DisplayPanel(mainPanel);
  const int code = platform::RunUserInterface();
  platform::DiscardPanel(mainPanel);
  platform::CloseRunTime();
  return code;
}
