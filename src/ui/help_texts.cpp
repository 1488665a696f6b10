// Context help: the text each control callback shows in an "INFO!" box on a right click.
#include "help_texts.h"

#include <map>
#include <string>

#include "platform/panels/panels.h"

namespace ui {

// Returns the table that maps a callback's name to its help. The vector is a function-local
// static: it is built on the first call, that building is thread safe, and later calls hand out
// the same object. An entry holds two bare pointers to string literals, which live as long as the
// program, so nothing here is owned or freed. ApplyHelpTooltips turns both pointers into
// std::string, so neither may be null. Literals that follow each other without a comma join into
// one text, as in CBF_DispReserve; a comma lost between name and text would join those two as
// well.
const std::vector<HelpText>& HelpTexts() {
  // The texts are the program's user documentation, kept exactly as written (blanks included).
  static const std::vector<HelpText> texts = {
      {"CBF_ButtonConnect",
       " Switch to connection settings."},
      {"CBF_ButtonPara",
       "Switch to sensor parameters."},
      {"CBF_ButtonRecorder",
       " Switch to data recorder."},
      {"CBF_SelectRAM",
       "Select source respectively the \ntarget for the parameter transfer."},
      {"CBF_SelectEEPROM",
       "Select source respectively the \ntarget for the parameter transfer."},
      {"CBF_SelectFILE",
       "Select source respectively the \ntarget for the parameter transfer."},
      {"CBF_ButtonSend",
       "All the parameters of the PC-User-Interface are transferred to the sensor or to a selectable file. \nThe target of the parameter transfer is determined by the select button (RAM, EEPROM, FILE). \n\nShortcut Key: F9. "},
      {"CBF_ButtonGet",
       "Sensor or file parameters are transferred to the PC-User-Interface. \nThe source of the parameter transfer is determined by the select button (RAM, EEPROM, FILE). \n\nShortcut Key: F10. "},
      {"CBF_ButtonGo",
       "Starts data transfer from sensor to PC. \n\nShortcut Key: F11. "},
      {"CBF_ButtonStop",
       "Stops data transfer from sensor to PC. \n\nShortcut Key: F12. "},
      {"CBF_EditPmode",
       "Select the operating mode of the transmitter unit. \n\nSTAT: \nTransmitter power is constantly kept at the POWER-SLIDER value. \n\nDYN : \nTransmitter power is dynamically tuned in accordance with the amount of radiation  \nwhich is is detected at the receiver. Sensor should not exceed the dynamic range. \nThe dynamic range can be selected with DYN WIN LO and DYN WIN HI."},
      {"CBF_SlidePower",
       "Select the intensity of the transmitter LED. \n0 = no intensity,  1000 = full intensity."},
      {"CBF_EditDynWinLoHi",
       "Select a window for dynamic regaluation \nif POWER MODE = DYNAMIC."},
      {"CBF_EditAverage",
       "Select the number of scanning values (measured values) \nover which the raw signal is averaged (meanvalue!)."},
      {"CBF_EditOutmode",
       "Select how to set the output. \nDIRECT  : Output is HIGH (+24V), if the signal is within the tolerance. \nINVERSE : Output is LOW  (0V),   if the signal is within the tolerance."},
      {"CBF_EditHold",
       "Select the minimum pulse length \nwhen a digital output changes."},
      {"CBF_EditTempComp",
       "Enable or disable temperature compensation."},
      {"CBF_EditThresholdMode",
       "Select a treshold mode. \n\nLOW: Output changes when RAW signal (green line) goes lower than switching threshold (red Line) \nor higher than switching hysteresis (black dashed line). \n\nHI: Output changes when RAW signal (green line) goes higher than switching threshold (red Line) \nor lower than switching hysteresis (black dashed line). \n\nWIN: Output changes when RAW signal (green line) leaves switching threshold window (red Line) \nor returns into switching hysteresis window (black dashed line). "},
      {"CBF_EditThresholdTracing",
       "Select treshold tracing. \n\nOFF: Threshold Tracing is disabled.  \n\nON TOL: Threshold Tracing will be done only when the signal is in the tolerance. \nThreshold is traced with the time delay adjusted in TT UP and TT DOWN. \n\nON TOL: Threshold Tracing will be done continuously. \nThreshold is traced with the timen delay adjusted in TT UP and TT DOWN. \n\nEXT: Threshold is traced with each positive edge on IN0. "},
      {"CBF_EditThresholdTracingUP",
       "Select a time delay for \nthreshold tracing Up. \nRange goes from 0 to 60000. \nResolution is 10 Microseconds per step."},
      {"CBF_EditThresholdTracingDown",
       "Select a time delay for \nthreshold tracing Down. \nRange goes from 0 to 60000. \nResolution is 10 Microseconds per step."},
      {"CBF_EditTeachValue",
       "Teach value is reference value REF (blue dashed line) for \nswitching threshold calculation when THRESHOLD TRACING = OFF. \nWhen THRESHOLD TRACING = ON. Reference REF (blue dashed line) is calculated automatically. \n\nIf THRESHOLD MODE = LOW: \nSwitching threshold = REF-TOLERANCE (red Line) \nSwitching hysteresis = REF-TOLERANCE+HYSTERESIS (black dashed line) \n\nIf THRESHOLD MODE = HI:  \nSwitching threshold = REF+TOLERANCE (red Line) \nSwitching hysteresis = REF+TOLERANCE-HYSTERESIS (black dashed line) \n\nIf THRESHOLD MODE = WIN: \nLower switching threshold = REF-TOLERANCE (red Line) \nLower switching hysteresis = REF-TOLERANCE+HYSTERESIS (black dashed line) \nUpper switching threshold = REF+TOLERANCE (red Line) \nUpper switching hysteresis = REF+TOLERANCE-HYSTERESIS (black dashed line)"},
      {"CBF_ButtonTeach",
       "Assign current RAW signal to TEACH VALUE. \nPush SEND to update sensor."},
      {"CBF_EditTolerance",
       "Select a TOLERANCE for switching \nthreshold calculation (red line)."},
      {"CBF_EditHysteresis",
       "Select a HYSTERESIS for switching \nhysteresis calculation (black dashed line)."},
      {"CBF_EditCommunicationProtocol",
       " Select RS232 or TCP/IP Interface. "},
      {"CBF_EditSelectComPort",
       " Select a serial COM-PORT."},
      {"CBF_EditSelectBaudrate",
       "Select the Baudrate for data transfer. \n\nAttention! Sensor and user surface \nmust work with the same Baudrate. "},
      {"CBF_StringIpAdress",
       " Select a Server by name or IP address."},
      {"CBF_StringPortNumber",
       " Select a port number."},
      {"CBF_ButtonTryToConnect",
       " Try to connect sensor."},
      {"CBF_ButtonAccept",
       " Accept settings for communication \n and switch to parapanel. "},
      {"CBF_ButtonChangeBaudrate",
       "Save selected Baudrate to sensor. \n\nConfirm new baudrate with EEPROM and SEND."},
      {"CBF_EditID",
       " Insert sensor identification. \n This ID will be displayed in some panels of the software."},
      {"CBF_DispRaw",
       "Displays the intensity of the raw signal \ncurrently arriving at the receiver (green line). "},
      {"CBF_DispRef",
       "Displays the reference value for \nswitching threshold calculation (blue line). "},
      {"CBF_DispTemp",
       "Displays actual temperature in the sensor. \n Not in °C !"},
      {"CBF_DispStatus",
       "Displays interface status."},
      {"CBF_LedOut",
       "Displays the status of the output. \nLed OFF (black): Output is 0V. \nLed ON (orange): Output is +24V."},
      {"CBF_GraphANA0",
       "Displays the intensity of the raw signal currently arriving at the receiver (green line), \nthe reference value for switching threshold calculation (blue dashed line), \nthe switching threshold (red line) and the switching hysteresis (black dashed line). \n\nLeft mouse double click on the Y-AXIS starts an auto zoom. \nLeft mouse click scales the Y-AXIS fix."},
      {"CBF_ButtonShowGraph",
       " Switch to a graphical display for each signal."},
      {"CBF_EditSignal",
       " Select Signal to be displayed in the graph. "},
      {"CBF_PanelGraphGraph",
       " Displays the signals selected with SIGNAL. "},
      {"CBF_ButtonGpClose",
       " Close PANEL and return to MAIN PANEL. "},
      {"CBF_EditSelectDataRec",
       " Select how to record data frame. "},
      {"CBF_EditInterval",
       " Choose a interval in secondes for recording. \n Minimum interval is 1 second. "},
      {"CBF_EditRecVal",
       " Choose how many data frames should be recorded. "},
      {"CBF_DispRecordTime",
       " Displays the time for recording \n when all VALUES will be recorded."},
      {"CBF_DispRecordedValues",
       " Displays how many values are already recorded."},
      {"CBF_DispRemaining",
       " Displays how many values remain to be recorded."},
      {"CBF_ButtonSelRecFile",
       " Select a record file for data save. "},
      {"CBF_DispRecFile",
       " Shows the path of the record file. "},
      {"CBF_ButtonStartRecord",
       " Start data record. "},
      {"CBF_ButtonStopRecord",
       " Stop data record."},
      {"CBF_ButtonStartTrigRec",
       " Start data record. "},
      {"CBF_ButtonStopTrigRec",
       " Stop data record."},
      {"CBF_ButtonManualRecord",
       " Record one frame manually \n and append to existing file. "},
      {"CBF_GraphData1",
       "Displays the intensity of the raw signal currently arriving at the receiver (green line), \nthe reference value for switching threshold calculation (blue dashed line), \nthe switching threshold (red line) and the switching hysteresis (black dashed line). \n\nLeft mouse double click on the Y-AXIS starts an auto zoom. \nLeft mouse click scales the Y-AXIS fix."},
      // Controls of the charts' tools.
      {"CBF_ButtonExportChart",
       "Saves the chart as a PNG or SVG picture, as it is shown, \nwith its legend, axis titles, the sensor and the time."},
      {"CBF_ButtonOpenRecord",
       "Opens a record file and shows its RAW and TEMP over time. \nA running recording goes on; LIVE shows it again. \nDamaged lines are named and left out."},
      {"CBF_ButtonGraphLive",
       "Shows the live graphs again after a record file."},
      {"CBF_ButtonExportGraph",
       "Saves the shown graph as a PNG or SVG picture, as it is shown, \nwith its legend, axis titles, the sensor or file and the time."},
      {"CBF_EditTimeAxis",
       "Shows the time of each point on the x axis instead of its number."},
      // Setting a sensor up.
      {"CBF_DispReserve",
       "Switching reserve: how far RAW lies from the nearest switching threshold (red line) on REF's side, \n"
       "in RAW digits and in % of that threshold's distance from REF: \n"
       "100 % = RAW at REF, 0 % = RAW on the threshold. The larger, the safer from switching by noise or dirt. \n"
       "SWITCHED: RAW lies beyond the threshold and the output has switched (an object in the beam, say); \n"
       "the figure is how far past the threshold RAW lies."},
      {"CBF_DispSwitches",
       "How often the output switched since GO or the recording started, \nand the shortest time between two switches."},
      {"CBF_DispChatter",
       "Warns when the output chatters: two switches closer together than HOLD (read as milliseconds), \nor RAW staying inside the hysteresis band (between the red and the black dashed line) \nfor 5 samples in a row, where noise alone decides the output. \nWiden HYSTERESIS or move the threshold with TOLERANCE."},
      {"CBF_ButtonTeachAssistant",
       "Two-point teach: takes a few seconds of RAW samples with the object absent and with it present \n(from a running GO or recording, or else by measuring itself) and proposes \nTEACH VALUE, TOLERANCE and HYSTERESIS for the chosen THRESHOLD MODE. \n\nBoth populations are drawn on one RAW axis with the proposed switching threshold (solid) \nand hysteresis line (dashed); WIN has two of each. \n\nRule: a population's noise is measured from its median: the reach to its sample nearest the gap, \nplus the reach to the other side counted at most as far as the first. \nSo a stray sample far from the gap does not count; one towards the gap or in it does. \nHYSTERESIS is the larger noise of the two populations. \nThe band from the switching threshold to the hysteresis line sits in the middle of the gap \nbetween the two populations, so both keep the same, widest margin. \nTEACH VALUE (REF) is the median of the population on REF's side of the threshold: \nthe upper one for LOW, the lower one for HI; for WIN the middle of object absent's range, \nas its window must hold all of it. \nTOLERANCE is the distance from REF to the threshold. \nPopulations that overlap, or whose gap is not wider than their noise, cannot be told apart: no proposal. \n\nACCEPT writes the page's fields only. Push SEND to update sensor."},
      {"CBF_ButtonCompare",
       "Shows the page's values, the sensor's RAM and EEPROM and, if chosen, a parameter file side by side; \nvalues that differ from the page are marked. \nReading the EEPROM loads it into the sensor's RAM, so a RAM that differed is written back as it was. \nThe page stays as it is."},
      {"CBF_ButtonReport",
       "Writes the setup report of this sensor into a file (.html or .json): \nits identification, the parameters in RAM and EEPROM, the switching reserve and switch count \nover 100 measurements, the program version and the time."},
      {"CBF_RamNotStored",
       "The sensor's RAM holds values sent with SEND to RAM and not yet stored in its EEPROM: \nthey are lost when the sensor is switched off. \nSEND with EEPROM stores them; GET with EEPROM loads the stored values back into the RAM. \n\nRAM VS EEPROM NOT KNOWN: no sensor's RAM is known now (no link, or a write went unanswered), so whether it holds values not stored cannot be told; COMPARE reads both."},
  };
  // Returned by reference, so callers share the one table without a copy. It is const and never
  // changes after it is built, which keeps references and pointers into it valid for as long as
  // the static lives.
  return texts;
}

}  // namespace ui

namespace ui {

// Same shape and lifetime as HelpTexts, but kept apart from it on purpose: these texts go into the
// tooltip only, so a reader of HelpTexts does not get them. A callback may stand in both tables,
// as CBF_GraphANA0 does, or only here, as CBF_GridCtt does. ApplyHelpTooltips handles both cases,
// so a new note needs no matching help entry.
const std::vector<HelpText>& ToolTipNotes() {
  // One literal shared by the three chart entries below, so a change to the mouse or key
  // description reaches all of them. The pieces are joined by the compiler; each but the last ends
  // in a line break, and a piece added at the end needs one put before it. Only the pointer is
  // stored in the entries, which is fine after the function returns because a literal outlives it.
  static const char* const kChartTools =
      "Wheel: zoom the time axis around the mouse; Shift+wheel: zoom the Y axis. \n"
      "Ctrl+drag (or the arrow keys): move the view. \n"
      "Ctrl+click: cursor 1; Ctrl+Shift+click: cursor 2 (keys 1 and 2 at the mouse). \n"
      "The box shows the values at the mouse and the cursors, their differences, \n"
      "and the statistics and output switches between the cursors or over a held view; \n"
      "the cursors move with their samples. Delete removes them. \n"
      "FOLLOW (ALL for a file), Home or Escape return to the view that follows the data.";
  // Built once, after kChartTools already has its value. Unlike in HelpTexts, two entries for one
  // callback would both show: ApplyHelpTooltips appends notes in table order and puts a blank line
  // between them. The callback name must match the help entry's spelling exactly, or the note ends
  // up under a key of its own instead of following the help.
  static const std::vector<HelpText> notes = {
      {"CBF_GraphANA0", kChartTools},
      {"CBF_GraphData1", kChartTools},
      {"CBF_PanelGraphGraph", kChartTools},
      {"CBF_GridCtt",
       "FREEZE: stops GO or the recording at once; the chart keeps its last samples. \n"
       "GO or a recording lets go of it when it starts."},
  };
  // The same shared, unchanging object on each call, as with HelpTexts, so a caller may keep the
  // reference.
  return notes;
}

// Works in three passes: collect the help texts by callback, append the notes, then write each
// finished text to the controls using that callback. The controls are looked up during the call,
// so it has to run once they exist; one the lookup does not return gets no tooltip from this call.
// The texts are rebuilt from the constant tables each time and written whole, so calling it again
// does not append the notes a second time.
void ApplyHelpTooltips() {
  // Keyed by std::string and not by const char*, because a map of bare pointers would compare
  // addresses: the same name written in the two tables could then count as two keys and the note
  // would miss its help text. The values are strings as well, since the notes are appended to
  // them.
  std::map<std::string, std::string> tips;
  // Must come before the notes. This is an assignment, so run afterwards it would wipe out a note
  // already stored under the same name. For the same reason, if a callback stood twice in
  // HelpTexts, the later entry would win.
  for (const auto& help : HelpTexts()) tips[help.callback] = help.text;
  // The notes extend what the first pass stored, so a control with both gets one tooltip:
  // CBF_GraphANA0 shows its help up to the Y-AXIS lines, then a blank line, then the wheel and
  // cursor keys.
  for (const auto& note : ToolTipNotes()) {
    // operator[] creates an empty string when the name has no help text, as for CBF_GridCtt, so
    // such a control still gets a tooltip. It has to be a reference: with a copy, the text
    // appended next would be lost.
    std::string& tip = tips[note.callback];
    // The separator is added only after existing text, so a tooltip made of a note alone does not
    // open with two empty lines. The parentheses matter: without them the sum would belong to the
    // second branch alone, and an empty tip would stay empty. The std::string is needed too, as
    // two const char* values cannot be added. For CBF_GridCtt the result is just the FREEZE note;
    // for CBF_GraphData1 it is help, two line breaks, note.
    tip += (tip.empty() ? "" : "\n\n") + std::string(note.text);
  }
  // One callback can serve several controls, possibly on different panels, so the lookup gives
  // panel and control pairs and each pair gets the same text. If a name has no control, the inner
  // loop does not run and the text is dropped without a message; a misspelt callback name in
  // either table therefore shows up only as a missing tooltip. The map walks the names in sorted
  // order, not table order, and nothing here depends on that.
  for (const auto& [callback, tip] : tips)
    for (auto [panel, control] : platform::FindControlsByCallback(callback))
      platform::SetCtrlAttribute(panel, control, platform::CtrlAttr::TooltipText, tip);
}

}  // namespace ui
