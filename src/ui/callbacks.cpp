// The table that binds every callback name of the resource file to this window's objects.
#include <string>

#include "help_texts.h"
#include "platform/panels/popups.h"
#include "window.h"

namespace ui {

// Builds a new table on each call, in two steps: the rows below pair a callback name with its
// reaction, then the loop puts a help layer around those that have a help text. The lambdas hold a
// plain pointer to this Window and reach main, recorder, data and the other members through it
// when an event arrives. Sharing the table keeps only the table alive, so the Window must stay at
// its address and outlive any use of the callbacks.
std::shared_ptr<const platform::CallbackTable> Window::Callbacks() {
  // Panel callbacks of the pages, and controls whose only reaction is their help text.
  const platform::Callback NoReaction = [](int, int, int) { return 0; };
  // A field of the parameter page: after its own reaction, the page marks the values the sensor
  // does not hold.
  const auto MarksUnsent = [this](platform::Callback reaction) -> platform::Callback {
    // The reaction is captured by value, since the parameter it came in ends when MarksUnsent
    // returns.
    return [this, reaction](int panel, int control, int event) {
      // The reaction comes first because it may itself change fields of the page; marking before
      // it would judge outdated values. Its result is kept and returned, so the marking does not
      // alter what the caller sees.
      const int result = reaction(panel, control, event);
      // Other events still reach the reaction but leave the marks alone. The test stands outside
      // the reaction, so a field wrapped around NoReaction gets its marks renewed on a commit too.
      if (event == platform::EVENT_COMMIT) parameters.MarkUnsentValues();
      return result;
    };
  };
  // The name is what ties a row to its control, so the order of rows does not matter, and a name
  // entered twice would keep just its later row. Row and method names need not agree:
  // CBF_EditRecVal runs CBF_EditInterval, and CBF_ButtonStopTrigRec runs CBF_ButtonStopRecord. A
  // new field whose value is sent to the sensor needs MarksUnsent around its reaction, even when
  // that is NoReaction, or its marks would not follow a commit.
  const std::pair<const char*, platform::Callback> table[] = {
      {"CBF_MAINP", [this](int p, int c, int e) { return main.CBF_MAINP(p, c, e); }},
      {"CBF_PARAP", NoReaction},
      {"CBF_DATAP", NoReaction},
      {"CBF_INTERFACEP", NoReaction},
      {"CBF_RECP", NoReaction},
      {"CBF_GRAPHP", NoReaction},
      {"CBF_TTP", NoReaction},
      {"CBF_ButtonConnect", [this](int p, int c, int e) { return main.CBF_ButtonConnect(p, c, e); }},
      {"CBF_ButtonPara", [this](int p, int c, int e) { return main.CBF_ButtonPara(p, c, e); }},
      {"CBF_ButtonRecorder", [this](int p, int c, int e) { return recorder.CBF_ButtonRecorder(p, c, e); }},
      {"CBF_SelectRAM", [this](int p, int c, int e) { return main.CBF_SelectRAM(p, c, e); }},
      {"CBF_SelectEEPROM", [this](int p, int c, int e) { return main.CBF_SelectEEPROM(p, c, e); }},
      {"CBF_SelectFILE", [this](int p, int c, int e) { return main.CBF_SelectFILE(p, c, e); }},
      {"CBF_ButtonSend", [this](int p, int c, int e) { return main.CBF_ButtonSend(p, c, e); }},
      {"CBF_ButtonGet", [this](int p, int c, int e) { return main.CBF_ButtonGet(p, c, e); }},
      {"CBF_ButtonGo", [this](int p, int c, int e) { return data.CBF_ButtonGo(p, c, e); }},
      {"CBF_ButtonStop", [this](int p, int c, int e) { return data.CBF_ButtonStop(p, c, e); }},
      {"CBF_EditPmode", MarksUnsent([this](int p, int c, int e) { return parameters.CBF_EditPmode(p, c, e); })},
      {"CBF_SlidePower", MarksUnsent(NoReaction)},
      {"CBF_EditDynWinLoHi", MarksUnsent(NoReaction)},
      {"CBF_EditAverage", MarksUnsent(NoReaction)},
      {"CBF_EditOutmode", MarksUnsent(NoReaction)},
      {"CBF_EditHold", MarksUnsent(NoReaction)},
      {"CBF_EditTempComp", MarksUnsent(NoReaction)},
      {"CBF_EditThresholdMode", MarksUnsent([this](int p, int c, int e) { return teach.CBF_EditThresholdMode(p, c, e); })},
      {"CBF_EditThresholdTracing", MarksUnsent([this](int p, int c, int e) { return parameters.CBF_EditThresholdTracing(p, c, e); })},
      {"CBF_EditThresholdTracingUP", MarksUnsent(NoReaction)},
      {"CBF_EditThresholdTracingDown", MarksUnsent(NoReaction)},
      {"CBF_EditTeachValue", MarksUnsent(NoReaction)},
      {"CBF_ButtonTeach", MarksUnsent([this](int p, int c, int e) { return parameters.CBF_ButtonTeach(p, c, e); })},
      {"CBF_EditTolerance", MarksUnsent(NoReaction)},
      {"CBF_EditHysteresis", MarksUnsent(NoReaction)},
      {"CBF_EditCommunicationProtocol", [this](int p, int c, int e) { return connection.CBF_EditCommunicationProtocol(p, c, e); }},
      {"CBF_EditSelectComPort", [this](int p, int c, int e) { return connection.CBF_EditSelectComPort(p, c, e); }},
      {"CBF_EditSelectBaudrate", [this](int p, int c, int e) { return connection.CBF_EditSelectBaudrate(p, c, e); }},
      {"CBF_StringIpAdress", [this](int p, int c, int e) { return connection.CBF_StringIpAdress(p, c, e); }},
      {"CBF_StringPortNumber", [this](int p, int c, int e) { return connection.CBF_StringPortNumber(p, c, e); }},
      {"CBF_ButtonTryToConnect", [this](int p, int c, int e) { return connection.CBF_ButtonTryToConnect(p, c, e); }},
      {"CBF_ButtonAccept", [this](int p, int c, int e) { return connection.CBF_ButtonAccept(p, c, e); }},
      {"CBF_ButtonChangeBaudrate", [this](int p, int c, int e) { return connection.CBF_ButtonChangeBaudrate(p, c, e); }},
      {"CBF_EditID", [this](int p, int c, int e) { return connection.CBF_EditID(p, c, e); }},
      {"CBF_DispRaw", NoReaction},
      {"CBF_DispRef", NoReaction},
      {"CBF_DispTemp", NoReaction},
      {"CBF_DispStatus", NoReaction},
      {"CBF_LedOut", NoReaction},
      {"CBF_GraphANA0", [this](int p, int c, int e) { return data.CBF_GraphANA0(p, c, e); }},
      {"CBF_GraphData1", NoReaction},
      {"CBF_GridCtt", [this](int p, int c, int e) { return data.CBF_GridCtt(p, c, e); }},
      {"CBF_ButtonShowGraph", [this](int p, int c, int e) { return graph.CBF_ButtonShowGraph(p, c, e); }},
      {"CBF_ButtonExportChart", [this](int p, int c, int e) { return graph.CBF_ButtonExportChart(p, c, e); }},
      {"CBF_ButtonGpClose", [this](int p, int c, int e) { return graph.CBF_ButtonGpClose(p, c, e); }},
      {"CBF_EditSignal", [this](int p, int c, int e) { return graph.CBF_EditSignal(p, c, e); }},
      {"CBF_PanelGraphGraph", NoReaction},
      {"CBF_ButtonOpenRecord", [this](int p, int c, int e) { return graph.CBF_ButtonOpenRecord(p, c, e); }},
      {"CBF_ButtonGraphLive", [this](int p, int c, int e) { return graph.CBF_ButtonGraphLive(p, c, e); }},
      {"CBF_ButtonExportGraph", [this](int p, int c, int e) { return graph.CBF_ButtonExportGraph(p, c, e); }},
      {"CBF_EditTimeAxis", [this](int p, int c, int e) { return graph.CBF_EditTimeAxis(p, c, e); }},
      {"CBF_EditSelectDataRec", [this](int p, int c, int e) { return recorder.CBF_EditSelectDataRec(p, c, e); }},
      {"CBF_EditInterval", [this](int p, int c, int e) { return recorder.CBF_EditInterval(p, c, e); }},
      {"CBF_EditRecVal", [this](int p, int c, int e) { return recorder.CBF_EditInterval(p, c, e); }},
      {"CBF_DispRecordTime", NoReaction},
      {"CBF_DispRecordedValues", NoReaction},
      {"CBF_DispRemaining", NoReaction},
      {"CBF_ButtonStartTrigRec", [this](int p, int c, int e) { return recorder.CBF_ButtonStartTrigRec(p, c, e); }},
      {"CBF_ButtonManualRecord", [this](int p, int c, int e) { return recorder.CBF_ButtonManualRecord(p, c, e); }},
      {"CBF_ButtonStartRecord", [this](int p, int c, int e) { return recorder.CBF_ButtonStartRecord(p, c, e); }},
      {"CBF_ButtonStopTrigRec", [this](int p, int c, int e) { return recorder.CBF_ButtonStopRecord(p, c, e); }},
      {"CBF_ButtonStopRecord", [this](int p, int c, int e) { return recorder.CBF_ButtonStopRecord(p, c, e); }},
      {"CBF_ButtonSelRecFile", [this](int p, int c, int e) { return recorder.CBF_ButtonSelRecFile(p, c, e); }},
      {"CBF_DispRecFile", NoReaction},
      {"CBF_DispReserve", NoReaction},
      {"CBF_DispSwitches", NoReaction},
      {"CBF_DispChatter", NoReaction},
      {"CBF_ButtonTeachAssistant", [this](int p, int c, int e) { return teach.CBF_ButtonTeachAssistant(p, c, e); }},
      {"CBF_ButtonCompare", [this](int p, int c, int e) { return compare.CBF_ButtonCompare(p, c, e); }},
      {"CBF_ButtonReport", [this](int p, int c, int e) { return report.CBF_ButtonReport(p, c, e); }},
      {"CBF_RamNotStored", NoReaction},
  };
  // Filled here while it can still be changed; the return type then makes it const, so those who
  // share it cannot rebind a name.
  auto bound = std::make_shared<platform::CallbackTable>();
  for (const auto& [name, fn] : table) {
    // Set anew for each row; left over from the row before, it would give a control without help
    // the text of another one.
    const HelpText* help = nullptr;
    // Converting to std::string compares the characters, where two plain pointers would be
    // compared by address. The search does not stop at a match, so of two help texts for one
    // callback the later would count. The pointer is used after the loop, so the entries HelpTexts
    // gives must last that long.
    for (const auto& h : HelpTexts())
      if (std::string(h.callback) == name) help = &h;
    // Without a help text the reaction is stored as it is, and a right click reaches it like other
    // events.
    if (!help) {
      (*bound)[name] = fn;
      continue;
    }
    // A right click shows the control's help and does nothing else.
    (*bound)[name] = [fn, text = help->text](int panel, int control, int event) {
      // This closure owns copies of the reaction and of the text member, because the local table
      // and the help pointer are gone once Callbacks returns. The test comes before the reaction,
      // so a handler with a help text does not see right clicks and needs no case for them.
      if (event == platform::EVENT_RIGHT_CLICK) {
        platform::MessagePopup("INFO!", text);
        // The same value NoReaction returns.
        return 0;
      }
      // A commit on a field with both layers passes through here into the MarksUnsent lambda, then
      // into the field's own reaction; the marks are renewed on the way back and the reaction's
      // result comes out unchanged.
      return fn(panel, control, event);
    };
  }
  return bound;
}

}  // namespace ui
