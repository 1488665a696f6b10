// The table that binds every callback name of the resource file to its function.
#include "main_window.h"
#include "program.h"
#include "ui/connection_page.h"
#include "ui/data_page.h"
#include "ui/graph_page.h"
#include "ui/graph_view.h"
#include "ui/parameter_page.h"
#include "ui/recorder_page.h"
#include "ui/setup_tools.h"

namespace app {
namespace {

// Panel callbacks of the pages, and controls whose only reaction is their help text.
int NoReaction(int, int, int) { return 0; }

// A field of the parameter page: after its own reaction, the page marks the values the sensor
// does not hold.
platform::Callback MarksUnsent(platform::Callback reaction) {
  // The lambda captures the reaction by value, because the parameter is gone once this function
  // returns while the table entry built from it is called much later. It takes the same three
  // arguments as a plain callback, so wrapped and unwrapped functions can stand side by side in
  // the table. Nothing runs at registration; the body runs when the control reports an event.
  return [reaction](int panel, int control, int event) {
    // The reaction sees every event, not just commits, and runs before the marking, so that the
    // marks are worked out from whatever state it leaves behind.
    const int result = reaction(panel, control, event);
    // Other events leave the marks as they are. For CBF_SlidePower, which wraps NoReaction, a
    // commit gives result 0 and then refreshes the marks, while EVENT_VAL_CHANGED gives 0 and does
    // nothing more.
    if (event == platform::EVENT_COMMIT) ui::MarkUnsentValues();
    // The reaction's own result is passed on, so wrapping a callback does not change what its
    // caller gets back.
    return result;
  };
}

}  // namespace

// Hands over the whole table in one call. The names are plain strings, so the compiler cannot
// notice one that differs from the resource file. Two names may share a function: CBF_EditRecVal
// runs ui::CBF_EditInterval, and CBF_ButtonStopTrigRec runs ui::CBF_ButtonStopRecord, so a change
// to either function affects both of its controls.
void RegisterCallbacks() {
  // The braced list selects an overload that takes an argument, so this is not a recursive call. A
  // parameter field needs MarksUnsent even when it has no reaction of its own: entered with bare
  // NoReaction, its commit would leave the marks out of date.
  RegisterCallbacks({
      {"CBF_MAINP", CBF_MAINP},
      {"CBF_PARAP", NoReaction},
      {"CBF_DATAP", NoReaction},
      {"CBF_INTERFACEP", NoReaction},
      {"CBF_RECP", NoReaction},
      {"CBF_GRAPHP", NoReaction},
      {"CBF_TTP", NoReaction},
      // Main window.
      {"CBF_ButtonConnect", CBF_ButtonConnect},
      {"CBF_ButtonPara", CBF_ButtonPara},
      {"CBF_ButtonRecorder", ui::CBF_ButtonRecorder},
      {"CBF_SelectRAM", CBF_SelectRAM},
      {"CBF_SelectEEPROM", CBF_SelectEEPROM},
      {"CBF_SelectFILE", CBF_SelectFILE},
      {"CBF_ButtonSend", CBF_ButtonSend},
      {"CBF_ButtonGet", CBF_ButtonGet},
      {"CBF_ButtonGo", ui::CBF_ButtonGo},
      {"CBF_ButtonStop", ui::CBF_ButtonStop},
      // Parameter page.
      {"CBF_EditPmode", MarksUnsent(ui::CBF_EditPmode)},
      {"CBF_SlidePower", MarksUnsent(NoReaction)},
      {"CBF_EditDynWinLoHi", MarksUnsent(NoReaction)},
      {"CBF_EditAverage", MarksUnsent(NoReaction)},
      {"CBF_EditOutmode", MarksUnsent(NoReaction)},
      {"CBF_EditHold", MarksUnsent(NoReaction)},
      {"CBF_EditTempComp", MarksUnsent(NoReaction)},
      {"CBF_EditThresholdMode", MarksUnsent(ui::CBF_EditThresholdMode)},
      {"CBF_EditThresholdTracing", MarksUnsent(ui::CBF_EditThresholdTracing)},
      {"CBF_EditThresholdTracingUP", MarksUnsent(NoReaction)},
      {"CBF_EditThresholdTracingDown", MarksUnsent(NoReaction)},
      {"CBF_EditTeachValue", MarksUnsent(NoReaction)},
      {"CBF_ButtonTeach", MarksUnsent(ui::CBF_ButtonTeach)},
      {"CBF_EditTolerance", MarksUnsent(NoReaction)},
      {"CBF_EditHysteresis", MarksUnsent(NoReaction)},
      // Connection page.
      {"CBF_EditCommunicationProtocol", ui::CBF_EditCommunicationProtocol},
      {"CBF_EditSelectComPort", ui::CBF_EditSelectComPort},
      {"CBF_EditSelectBaudrate", ui::CBF_EditSelectBaudrate},
      {"CBF_StringIpAdress", ui::CBF_StringIpAdress},
      {"CBF_StringPortNumber", ui::CBF_StringPortNumber},
      {"CBF_ButtonTryToConnect", ui::CBF_ButtonTryToConnect},
      {"CBF_ButtonAccept", ui::CBF_ButtonAccept},
      {"CBF_ButtonChangeBaudrate", ui::CBF_ButtonChangeBaudrate},
      {"CBF_EditID", ui::CBF_EditID},
      // Data page.
      {"CBF_DispRaw", NoReaction},
      {"CBF_DispRef", NoReaction},
      {"CBF_DispTemp", NoReaction},
      {"CBF_DispStatus", NoReaction},
      {"CBF_LedOut", NoReaction},
      {"CBF_GraphANA0", ui::CBF_GraphANA0},
      {"CBF_GraphData1", NoReaction},
      {"CBF_GridCtt", ui::CBF_GridCtt},
      {"CBF_ButtonShowGraph", ui::CBF_ButtonShowGraph},
      {"CBF_ButtonExportChart", ui::CBF_ButtonExportChart},
      // Signal graph page.
      {"CBF_ButtonGpClose", ui::CBF_ButtonGpClose},
      {"CBF_EditSignal", ui::CBF_EditSignal},
      {"CBF_PanelGraphGraph", NoReaction},
      {"CBF_ButtonOpenRecord", ui::CBF_ButtonOpenRecord},
      {"CBF_ButtonGraphLive", ui::CBF_ButtonGraphLive},
      {"CBF_ButtonExportGraph", ui::CBF_ButtonExportGraph},
      {"CBF_EditTimeAxis", ui::CBF_EditTimeAxis},
      // Recorder page.
      {"CBF_EditSelectDataRec", ui::CBF_EditSelectDataRec},
      {"CBF_EditInterval", ui::CBF_EditInterval},
      {"CBF_EditRecVal", ui::CBF_EditInterval},
      {"CBF_DispRecordTime", NoReaction},
      {"CBF_DispRecordedValues", NoReaction},
      {"CBF_DispRemaining", NoReaction},
      {"CBF_ButtonStartTrigRec", ui::CBF_ButtonStartTrigRec},
      {"CBF_ButtonManualRecord", ui::CBF_ButtonManualRecord},
      {"CBF_ButtonStartRecord", ui::CBF_ButtonStartRecord},
      {"CBF_ButtonStopTrigRec", ui::CBF_ButtonStopRecord},
      {"CBF_ButtonStopRecord", ui::CBF_ButtonStopRecord},
      {"CBF_ButtonSelRecFile", ui::CBF_ButtonSelRecFile},
      {"CBF_DispRecFile", NoReaction},
      // Setting a sensor up.
      {"CBF_DispReserve", NoReaction},
      {"CBF_DispSwitches", NoReaction},
      {"CBF_DispChatter", NoReaction},
      {"CBF_ButtonTeachAssistant", ui::CBF_ButtonTeachAssistant},
      {"CBF_ButtonCompare", ui::CBF_ButtonCompare},
      {"CBF_ButtonReport", ui::CBF_ButtonReport},
      {"CBF_RamNotStored", NoReaction},
  });
}

}  // namespace app
