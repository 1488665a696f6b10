#include "setup_tools.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/pages.h"
#include "link/sensor_link.h"
#include "panels.h"
#include "parameter_page.h"
#include "platform/panels/panels.h"
#include "platform/panels/popups.h"
#include "platform/panels/runtime.h"
#include "platform/runtime/services.h"
#include "platform/panels/tool_dialog.h"
#include "settings/settings.h"
#include "setup/setup.h"
#include "report_on_pages.h"

namespace ui {
namespace {

enum TeachButton { ABSENT, PRESENT, ACCEPT, CANCEL };
enum CompareButton { READ_SENSOR, CHOOSE_FILE, CLOSE };
constexpr const char* kPopulationName[] = {"OBJECT ABSENT", "OBJECT PRESENT"};
// The teach assistant keeps this size whatever it shows, inside the main window at its smallest.
constexpr platform::ToolDialogSize kTeachDialogSize{660, 470};

std::string Fixed(double v, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

std::uint16_t PageValue(int control) {
  std::uint16_t v = 0;
  platform::GetCtrlVal(panels.parap, control, v);
  return v;
}

constexpr int kModeWord = 7, kTracingWord = 8;  // THRESHOLD MODE and TRACING, what a proposal is made for

// Both populations on one RAW axis, with the proposal's lines, so the gap between them shows at
// its true width; the axis reaches a little beyond what it shows. The captions give the levels.
void ShowTeachChart(const std::uint16_t mode) {
  const auto& pop = tools.population;
  const auto& t = tools.proposal;
  std::vector<platform::ToolMark> marks;
  if (t.ok) {
    marks.push_back({t.lines.th1, "threshold " + std::to_string(t.lines.th1), false});
    marks.push_back({t.lines.hy1, "hysteresis " + std::to_string(t.lines.hy1), true});
    if (mode > monitor::MODE_HI) {
      marks.push_back({t.lines.th2, "threshold " + std::to_string(t.lines.th2), false});
      marks.push_back({t.lines.hy2, "hysteresis " + std::to_string(t.lines.hy2), true});
    }
  }
  int lo = 4095, hi = 0;
  for (const auto& samples : pop)
    for (int v : samples) lo = std::min(lo, v), hi = std::max(hi, v);
  for (const auto& m : marks) lo = std::min(lo, m.value), hi = std::max(hi, m.value);
  if (lo > hi) lo = 0, hi = 4095;  // nothing to show yet: the whole scale
  const int margin = std::max(10, (hi - lo) / 10);
  lo = std::max(0, lo - margin);
  hi = std::min(4095, hi + margin);

  std::vector<platform::ToolHistogram> histograms;
  for (int i = 0; i < 2; ++i) {
    const auto s = monitor::Describe(pop[i]);
    std::string caption = kPopulationName[i];
    if (tools.capturing == i) caption += ": taking samples...";
    else if (s.count == 0) caption += ": no samples yet";
    else
      caption += ": " + std::to_string(s.count) + " samples, mean " + Fixed(s.mean, 1) + ", spread " +
                 Fixed(s.spread, 1) + ", " + std::to_string(s.min) + "-" + std::to_string(s.max);
    histograms.push_back({caption, monitor::Histogram(pop[i], static_cast<std::uint16_t>(lo),
                                                      static_cast<std::uint16_t>(hi), kTeachBins)});
  }
  platform::SetToolDialogChart(tools.teachDialog, "RAW", lo, hi, histograms, marks);
}

// `why` leads the text: what made the assistant propose again.
void ShowTeach(const std::string& why = "") {
  const int d = tools.teachDialog;
  auto& pop = tools.population;
  const std::uint16_t mode = PageValue(PARAP_THRESHOLD_MODE);
  std::string text = why;
  tools.proposal = {};
  if (tools.capturing >= 0) {
    text += "Keep the object " + std::string(tools.capturing == 0 ? "out of" : "in") + " the beam.";
  } else if (pop[0].empty() || pop[1].empty()) {
    text += "Take RAW samples with the object absent and with it present.";
  } else {
    tools.proposal = monitor::ProposeTeach(pop[0], pop[1], mode, PageValue(PARAP_TRACING));
    const auto& t = tools.proposal;
    if (!t.ok) {
      text += "No proposal: " + t.refusal + ".";
    } else {
      text += "Proposal for THRESHOLD MODE " + setup::ValueText(kModeWord, mode) + ": TEACH VALUE " +
              std::to_string(t.teachValue) + ", TOLERANCE " + std::to_string(t.tolerance) + ", HYSTERESIS " +
              std::to_string(t.hysteresis) + ".\nSwitching threshold " + std::to_string(t.lines.th1) +
              (mode > 1 ? " and " + std::to_string(t.lines.th2) : "") + ", hysteresis line " +
              std::to_string(t.lines.hy1) + (mode > 1 ? " and " + std::to_string(t.lines.hy2) : "") +
              ".\nACCEPT writes them into the page; SEND writes them to the sensor.";
      if (!t.note.empty()) text += "\n\n" + t.note;
    }
  }
  ShowTeachChart(mode);
  platform::SetToolDialogText(d, text);
  // A capture may be taken again at any time: one fed by a loop that stopped early would never end.
  platform::SetToolDialogButtonDimmed(d, ACCEPT, !tools.proposal.ok);
}

// Takes the samples from the running GO or recording, or else measures on its own for a moment.
void Capture(int which) {
  const bool loopRunning = Sensor().runFlag == 1;
  if (!loopRunning && Sensor().Busy()) return;
  tools.population[which].clear();
  tools.capturing = which;
  tools.captureUntil = platform::Timer() + kTeachSeconds;
  ShowTeach();
  if (loopRunning) return;  // the running loop feeds TakeTeachSample
  // Otherwise it measures as GO does, feeding the capture as GO would, until it is over.
  app::BusyDimming(1);
  Sensor().MeasuringLoop(0, [] {
    TakeTeachSample(Sensor().measurement[sensorlink::M_RAW]);
    return tools.capturing >= 0;
  });
  tools.capturing = -1;
  app::BusyDimming(0);
  ShowTeach();
}

void OnTeachButton(int button) {
  if (button == ABSENT || button == PRESENT) {
    Capture(button);
  } else if (button == ACCEPT && tools.proposal.ok) {
    // A proposal fits only the modes it was made for: a GET or a change the assistant was not told
    // of may have put others on the page since. Then the user sees the one for the page first.
    const std::uint16_t mode = PageValue(PARAP_THRESHOLD_MODE), tracing = PageValue(PARAP_TRACING);
    std::string changed;
    auto compare = [&changed](int word, std::uint16_t was, std::uint16_t now) {
      if (was == now) return;
      changed += (changed.empty() ? "" : " and ") + setup::ParameterLabel(word) + " is now " +
                 setup::ValueText(word, now) + " (the proposal was for " + setup::ValueText(word, was) + ")";
    };
    compare(kModeWord, tools.proposal.thresholdMode, mode);
    compare(kTracingWord, tools.proposal.tracing, tracing);
    if (!changed.empty()) {
      ShowTeach("Nothing was accepted: on the page, " + changed +
                ". Below is the proposal for the page as it is now.\n\n");
      return;
    }
    // The page's fields only: the values reach the sensor with SEND, like any edit.
    platform::SetCtrlVal(panels.parap, PARAP_TEACH_VALUE, tools.proposal.teachValue);
    platform::SetCtrlVal(panels.parap, PARAP_TOLERANCE, tools.proposal.tolerance);
    platform::SetCtrlVal(panels.parap, PARAP_HYSTERESIS, tools.proposal.hysteresis);
    MarkUnsentValues();
    platform::HideToolDialog(tools.teachDialog);
  } else if (button == CANCEL) {
    tools.capturing = -1;
    platform::HideToolDialog(tools.teachDialog);
  }
}

// `problem` says why the sensor was not read; empty when it was.
void ShowCompare(const std::string& problem, const setup::ParameterSet& ram, const setup::ParameterSet& eeprom) {
  const bool sensorRead = problem.empty();
  const auto page = PageValues();
  std::vector<std::string> headers{"PARAMETER", "PAGE", "RAM", "EEPROM"};
  if (tools.haveFile) headers.push_back("FILE");
  std::vector<std::vector<std::string>> rows;
  std::vector<std::vector<bool>> marked;
  constexpr int kNoControl = sensorlink::ParameterCount - 1;  // P15 has no field on the page
  for (int i = 0; i < sensorlink::ParameterCount; ++i) {
    const std::uint16_t reference = i == kNoControl ? ram[i] : page[i];
    std::vector<std::string> row{setup::ParameterLabel(i), i == kNoControl ? "-" : setup::ValueText(i, page[i])};
    std::vector<bool> mark{false, false};
    auto add = [&](bool known, std::uint16_t v) {
      row.push_back(known ? setup::ValueText(i, v) : "?");
      mark.push_back(known && v != reference);
    };
    add(sensorRead, ram[i]);
    add(sensorRead, eeprom[i]);
    if (tools.haveFile) add(true, tools.file[static_cast<std::size_t>(i)]);
    for (std::size_t c = 2; c < mark.size(); ++c) mark[0] = mark[0] || mark[c];
    rows.push_back(row);
    marked.push_back(mark);
  }
  platform::SetToolDialogTable(tools.compareDialog, headers, rows, marked);
  std::string text = !sensorRead     ? problem
                     : ram == eeprom ? "The sensor's RAM and EEPROM hold the same values."
                                     : "The sensor's RAM holds values not stored in its EEPROM.";
  text += "\n* differs from the page (P15, which the page does not show: from the RAM).";
  if (tools.haveFile) text += "\nFILE: " + tools.fileName;
  platform::SetToolDialogText(tools.compareDialog, text);
}

// "POWER 800, POWER MODE 0, ..." for a message box.
std::string Values(const setup::ParameterSet& set) {
  std::string text;
  for (int i = 0; i < sensorlink::ParameterCount; ++i)
    text += (i ? ", " : "") + setup::ParameterLabel(i) + " " + std::to_string(set[static_cast<std::size_t>(i)]);
  return text;
}

void ShowOnPage(const setup::ParameterSet& set) {
  Sensor().parameters = set;
  WriteParameterPage(Sensor().parameters);
  ApplyParameterDimming();
  MarkUnsentValues();
}

// When reading the sensor's sets cost its RAM values that could not be written back (and none were
// lost before), the page shows them again for SEND, and the user is told at once.
void TellIfRamLost(bool lostBefore) {
  const auto& known = Sensor().knowledge;
  if (lostBefore || !known.LostRam()) return;
  const auto& lost = *known.LostRam();
  ShowOnPage(lost);
  std::string taken;
  if (known.Ram())
    for (const auto& d : setup::Differences(lost, *known.Ram()))
      taken += (taken.empty() ? "" : ", ") + setup::ParameterLabel(d.word) + " " + std::to_string(d.right) +
               " instead of " + std::to_string(d.left);
  platform::MessagePopup("ATTENTION!", "Reading the EEPROM replaced the values in the sensor's RAM, and writing them back "
                                       "failed" + (taken.empty() ? "" : ": the sensor took " + taken) +
                                       ".\nThe RAM held: " + Values(lost) +
                                       ".\nThe parameter page shows these values again; SEND restores them.");
}

void ReadAndCompare() {
  setup::ParameterSet ram{}, eeprom{};
  if (Sensor().Busy()) {
    ShowCompare("The sensor was not read: stop GO or the recording first.", ram, eeprom);
    return;
  }
  const bool lostBefore = Sensor().knowledge.LostRam().has_value();
  app::BusyDimming(1);
  const bool read = setup::ReadSensorSets(Sensor(), ram, eeprom);
  app::BusyDimming(0);
  ShowCompare(read ? "" : "The sensor's RAM and EEPROM could not be read.", ram, eeprom);
  TellIfRamLost(lostBefore);
}

void OnCompareButton(int button) {
  if (button == READ_SENSOR) {
    ReadAndCompare();
  } else if (button == CHOOSE_FILE) {
    if (settings::ChooseParameterFile() <= 0) return;
    std::vector<std::uint16_t> values;
    if (!settings::ReadParameterValues(settings::state.parameterFilePath, values)) {
      platform::MessagePopup("ATTENTION!", "Not a parameter file (16 values from 0 to 65535 expected):\n" +
                                               settings::state.parameterFilePath.string());
      return;
    }
    tools.haveFile = true;
    tools.file = values;
    tools.fileName = settings::state.parameterFilePath.string();
    ReadAndCompare();
  } else if (button == CLOSE) {
    platform::HideToolDialog(tools.compareDialog);
  }
}

std::string LinkName() {
  const auto& s = Sensor().settings;
  if (s.interface == sensorlink::TCPIP) return s.serverName + ":" + s.tcpPortText;
  return "COM" + std::to_string(s.comPort) + " at " + std::to_string(sensorlink::BaudRate(s.baudIndex)) + " baud";
}

}  // namespace

void TakeTeachSample(std::uint16_t raw) {
  if (tools.capturing < 0) return;
  tools.population[tools.capturing].push_back(raw);
  if (platform::Timer() < tools.captureUntil) return;
  tools.capturing = -1;
  ShowTeach();
}

void PageModesChanged() {
  if (platform::ToolDialogShown(tools.teachDialog)) ShowTeach();
}

int CBF_EditThresholdMode(int, int, int event) {
  if (event == platform::EVENT_COMMIT) PageModesChanged();
  return 0;
}

void ShowRamNotStored() {
  platform::SetCtrlAttribute(panels.mainp, MAINP_RAM_NOT_STORED, platform::CtrlAttr::Visible,
                             Sensor().knowledge.RamNotStored() ? 1 : 0);
}

void OfferToRestoreLostRam() {
  auto& known = Sensor().knowledge;
  if (Sensor().transactionOk != 1 || !known.LostRam() || !known.Ram()) return;
  const auto lost = *known.LostRam();
  if (!platform::ConfirmPopup("ATTENTION!", "This sensor's RAM lost values when its EEPROM was read: " + Values(lost) +
                                                ".\nSend them to its RAM again?")) {
    known.ForgetLostRam();
    ShowRamNotStored();
    return;
  }
  ShowOnPage(lost);
  const auto target = Sensor().transferTarget;
  Sensor().transferTarget = sensorlink::TARGET_RAM;
  app::BusyDimming(1);
  Sensor().SendParameters();
  app::BusyDimming(0);
  Sensor().transferTarget = target;
}

int CBF_ButtonTeachAssistant(int, int, int event) {
  if (event != platform::EVENT_COMMIT) return 0;
  platform::DiscardToolDialog(tools.teachDialog);
  tools.population[0].clear();
  tools.population[1].clear();
  tools.capturing = -1;
  tools.teachDialog = platform::NewToolDialog(
      "TeachAssistant", "Two-point teach",
      {{"OBJECT ABSENT", "Takes RAW samples for a few seconds with the object out of the beam."},
       {"OBJECT PRESENT", "Takes RAW samples for a few seconds with the object in the beam."},
       {"ACCEPT", "Writes the proposal into TEACH VALUE, TOLERANCE and HYSTERESIS on the page. \nPush SEND to update sensor."},
       {"CANCEL", "Closes the assistant; the page stays as it is."}},
      OnTeachButton, kTeachDialogSize);
  ShowTeach();
  platform::ShowToolDialog(tools.teachDialog);
  return 0;
}

int CBF_ButtonCompare(int, int, int event) {
  if (event != platform::EVENT_COMMIT) return 0;
  platform::DiscardToolDialog(tools.compareDialog);
  tools.compareDialog = platform::NewToolDialog(
      "CompareView", "Compare parameters",
      {{"READ SENSOR", "Reads the sensor's RAM and EEPROM again (GET from RAM, GET from EEPROM); the page stays as it is."},
       {"FILE...", "Chooses a parameter file to compare as well."},
       {"CLOSE", "Closes the compare view."}},
      OnCompareButton);
  platform::ShowToolDialog(tools.compareDialog);
  ReadAndCompare();
  return 0;
}

int CBF_ButtonReport(int, int, int event) {
  if (event != platform::EVENT_COMMIT || Sensor().Busy()) return 0;
  std::filesystem::path path = settings::state.parameterFilePath;
  std::error_code ec;
  if (!std::filesystem::is_directory(path, ec)) path = path.parent_path();
  path /= "SetupReport.html";
  const platform::FileSelectArgs args{"SetupReport.html", "*.html *.json", "Setup report", "OK"};
  if (platform::FileSelectPopup(args, path) <= 0) return 0;
  setup::Report report;
  const bool lostBefore = Sensor().knowledge.LostRam().has_value();
  app::BusyDimming(1);
  const bool taken = setup::TakeReport(Sensor(), report, OVANTIS_VERSION, LinkName());
  app::BusyDimming(0);
  TellIfRamLost(lostBefore);
  if (!taken) return 0;  // the status fields say why
  const bool json = path.extension() == ".json";
  // Through a new file and a rename: a failed write leaves the earlier report whole.
  if (platform::WriteFileReplacing(path, json ? setup::ReportJson(report) : setup::ReportHtml(report)) == 0)
    platform::MessagePopup("INFO!", "The setup report has been saved:\n" + path.string());
  else
    platform::MessagePopup("ATTENTION!", "The setup report could not be written:\n" + path.string() + "\n" +
                                             std::strerror(errno));
  return 0;
}

}  // namespace ui
