// The callbacks of the main window, and the table that binds every callback name of the resource
// file to its function.
#include "link/sensor_link.h"
#include "pages.h"
#include "platform/panels.h"
#include "platform/runtime.h"
#include "program.h"
#include "ui/data_page.h"
#include "ui/graph_page.h"
#include "ui/panels.h"
#include "ui/parameter_page.h"

namespace app {
namespace {

using platform::EVENT_COMMIT;
using sensorlink::state;

// Panel callbacks of the pages do nothing, the close event included.
int PanelWithoutReaction(int, int, int) { return 0; }

// Controls whose behaviour is not part of this build yet.
int NotYetBuilt(int, int, int) { return 0; }

int CBF_ButtonConnect(int, int, int event) {
  if (event == EVENT_COMMIT) {
    state.runFlag = 0;
    ShowPage(PAGE_CONNECTION);
  }
  return 0;
}

int CBF_ButtonPara(int, int, int event) {
  if (event == EVENT_COMMIT) ShowPage(PAGE_PARAMETERS);
  return 0;
}

int CBF_ButtonTryToConnect(int, int, int event) {
  if (event == EVENT_COMMIT) {
    BusyDimming(1);
    sensorlink::ConnectSensor();
    BusyDimming(0);
  }
  return 0;
}

int CBF_ButtonChangeBaudrate(int, int, int event) {
  if (event == EVENT_COMMIT) {
    BusyDimming(1);
    platform::SetCtrlAttribute(ui::panels.interfacep, ui::INTERFACEP_ACCEPT, platform::CtrlAttr::Dimmed, 1);
    platform::SetCtrlAttribute(ui::panels.interfacep, ui::INTERFACEP_CHANGE_BAUD, platform::CtrlAttr::Dimmed, 1);
    sensorlink::ChangeBaudRate();
    BusyDimming(0);
  }
  return 0;
}

}  // namespace

void RegisterCallbacks() {
  const struct {
    const char* name;
    platform::Callback fn;
  } table[] = {
      {"CBF_MAINP", CBF_MAINP},
      {"CBF_PARAP", PanelWithoutReaction},
      {"CBF_DATAP", PanelWithoutReaction},
      {"CBF_INTERFACEP", PanelWithoutReaction},
      {"CBF_RECP", PanelWithoutReaction},
      {"CBF_GRAPHP", PanelWithoutReaction},
      {"CBF_TTP", PanelWithoutReaction},
      // Main window.
      {"CBF_ButtonConnect", CBF_ButtonConnect},
      {"CBF_ButtonPara", CBF_ButtonPara},
      {"CBF_ButtonRecorder", NotYetBuilt},
      {"CBF_SelectRAM", NotYetBuilt},
      {"CBF_SelectEEPROM", NotYetBuilt},
      {"CBF_SelectFILE", NotYetBuilt},
      {"CBF_ButtonSend", NotYetBuilt},
      {"CBF_ButtonGet", NotYetBuilt},
      {"CBF_ButtonGo", ui::CBF_ButtonGo},
      {"CBF_ButtonStop", ui::CBF_ButtonStop},
      // Parameter page.
      {"CBF_EditPmode", ui::CBF_EditPmode},
      {"CBF_SlidePower", NotYetBuilt},
      {"CBF_EditDynWinLoHi", NotYetBuilt},
      {"CBF_EditAverage", NotYetBuilt},
      {"CBF_EditOutmode", NotYetBuilt},
      {"CBF_EditHold", NotYetBuilt},
      {"CBF_EditTempComp", NotYetBuilt},
      {"CBF_EditThresholdMode", NotYetBuilt},
      {"CBF_EditThresholdTracing", ui::CBF_EditThresholdTracing},
      {"CBF_EditThresholdTracingUP", NotYetBuilt},
      {"CBF_EditThresholdTracingDown", NotYetBuilt},
      {"CBF_EditTeachValue", NotYetBuilt},
      {"CBF_ButtonTeach", ui::CBF_ButtonTeach},
      {"CBF_EditTolerance", NotYetBuilt},
      {"CBF_EditHysteresis", NotYetBuilt},
      // Connection page.
      {"CBF_EditCommunicationProtocol", NotYetBuilt},
      {"CBF_EditSelectComPort", NotYetBuilt},
      {"CBF_EditSelectBaudrate", NotYetBuilt},
      {"CBF_StringIpAdress", NotYetBuilt},
      {"CBF_StringPortNumber", NotYetBuilt},
      {"CBF_ButtonTryToConnect", CBF_ButtonTryToConnect},
      {"CBF_ButtonAccept", NotYetBuilt},
      {"CBF_ButtonChangeBaudrate", CBF_ButtonChangeBaudrate},
      {"CBF_EditID", NotYetBuilt},
      // Data page.
      {"CBF_DispRaw", NotYetBuilt},
      {"CBF_DispRef", NotYetBuilt},
      {"CBF_DispTemp", NotYetBuilt},
      {"CBF_DispStatus", NotYetBuilt},
      {"CBF_LedOut", NotYetBuilt},
      {"CBF_GraphANA0", ui::CBF_GraphANA0},
      {"CBF_GraphData1", NotYetBuilt},
      {"CBF_GridCtt", ui::CBF_GridCtt},
      {"CBF_ButtonShowGraph", ui::CBF_ButtonShowGraph},
      // Signal graph page.
      {"CBF_ButtonGpClose", ui::CBF_ButtonGpClose},
      {"CBF_EditSignal", ui::CBF_EditSignal},
      {"CBF_PanelGraphGraph", NotYetBuilt},
      // Recorder page.
      {"CBF_EditSelectDataRec", NotYetBuilt},
      {"CBF_EditInterval", NotYetBuilt},
      {"CBF_EditRecVal", NotYetBuilt},
      {"CBF_DispRecordTime", NotYetBuilt},
      {"CBF_DispRecordedValues", NotYetBuilt},
      {"CBF_DispRemaining", NotYetBuilt},
      {"CBF_ButtonStartTrigRec", NotYetBuilt},
      {"CBF_ButtonManualRecord", NotYetBuilt},
      {"CBF_ButtonStartRecord", NotYetBuilt},
      {"CBF_ButtonStopTrigRec", NotYetBuilt},
      {"CBF_ButtonStopRecord", NotYetBuilt},
      {"CBF_ButtonSelRecFile", NotYetBuilt},
      {"CBF_DispRecFile", NotYetBuilt},
  };
  for (const auto& entry : table) platform::RegisterCallback(entry.name, entry.fn);
}

}  // namespace app
