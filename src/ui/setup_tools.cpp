/*
 * Gives the window three setup tools: a two-point teach from RAW samples, a table that compares
 * page, RAM, EEPROM and a file, and a setup report saved to disk. The teach assistant gathers two
 * sample populations, fed by a loop already running or by one of its own, and ShowTeach works the
 * proposal out again from the samples and the page's modes at each call. Accepted values go into
 * the page's fields and no further. The compare view and the report read the sensor, so both need
 * a link that is not busy, and both call TellIfRamLost afterwards.
 */
#include "setup_tools.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/panels/panels.h"
#include "platform/panels/popups.h"
#include "platform/panels/runtime.h"
#include "platform/runtime/services.h"
#include "platform/panels/tool_dialog.h"
#include "settings/settings.h"
#include "setup/setup.h"
#include "window.h"

namespace ui {
namespace {

// The values follow the order of the button list given to NewToolDialog. ABSENT and PRESENT also
// serve as index into population and kPopulationName, so they have to stay 0 and 1.
enum TeachButton { ABSENT, PRESENT, ACCEPT, CANCEL };
// In the order of the button list in CBF_ButtonCompare; a new button needs its place in both.
enum CompareButton { READ_SENSOR, CHOOSE_FILE, CLOSE };
constexpr const char* kPopulationName[] = {"OBJECT ABSENT", "OBJECT PRESENT"};
// The teach assistant keeps this size whatever it shows, inside the main window at its smallest.
constexpr platform::ToolDialogSize kTeachDialogSize{660, 470};

// snprintf cuts a text that is too long at the buffer's end; a value such as 4095.0 needs far less
// than the 32 characters.
std::string Fixed(double v, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

// THRESHOLD MODE and TRACING: what a proposal is made for.
constexpr int kModeWord = sensorlink::THRESHOLD_MODE, kTracingWord = sensorlink::TRACING;

}  // namespace

std::uint16_t TeachAssistant::PageValue(int control) {
  std::uint16_t v = 0;
  platform::GetCtrlVal(w_.panels.parap, control, v);
  return v;
}

// Both populations on one RAW axis, with the proposal's lines, so the gap between them shows at
// its true width; the axis reaches a little beyond what it shows. The captions give the levels.
void TeachAssistant::ShowTeachChart(const std::uint16_t mode) {
  const auto& pop = population;
  const auto& t = proposal;
  std::vector<platform::ToolMark> marks;
  if (t.ok) {
    marks.push_back({t.lines.th1, "threshold " + std::to_string(t.lines.th1), false});
    marks.push_back({t.lines.hy1, "hysteresis " + std::to_string(t.lines.hy1), true});
    // Only modes above MODE_HI have a second switching point, so th2 and hy2 are left undrawn for
    // the others.
    if (mode > monitor::MODE_HI) {
      marks.push_back({t.lines.th2, "threshold " + std::to_string(t.lines.th2), false});
      marks.push_back({t.lines.hy2, "hysteresis " + std::to_string(t.lines.hy2), true});
    }
  }
  // The limits start crossed, so the first value sets both. If there is none they stay crossed,
  // which the test further down recognises.
  int lo = 4095, hi = 0;
  for (const auto& samples : pop)
    for (int v : samples) lo = std::min(lo, v), hi = std::max(hi, v);
  // The proposal's lines widen the axis as well, as they can lie outside both populations.
  for (const auto& m : marks) lo = std::min(lo, m.value), hi = std::max(hi, m.value);
  if (lo > hi) lo = 0, hi = 4095;  // nothing to show yet: the whole scale
  // A tenth of the width, but at least 10. Values from 1000 to 1500 give an axis from 950 to 1550,
  // and a lone value of 2000 still gets one from 1990 to 2010.
  const int margin = std::max(10, (hi - lo) / 10);
  lo = std::max(0, lo - margin);
  hi = std::min(4095, hi + margin);

  std::vector<platform::ToolHistogram> histograms;
  for (int i = 0; i < 2; ++i) {
    const auto s = monitor::Describe(pop[i]);
    std::string caption = kPopulationName[i];
    // While samples are still coming in, the caption leaves the statistics out, since they would
    // change with each sample.
    if (capturing == i) caption += ": taking samples...";
    else if (s.count == 0) caption += ": no samples yet";
    else
      caption += ": " + std::to_string(s.count) + " samples, mean " + Fixed(s.mean, 1) + ", spread " +
                 Fixed(s.spread, 1) + ", " + std::to_string(s.min) + "-" + std::to_string(s.max);
    // The bins cover the same lo..hi as the axis, so the bars line up with the marks. The limits
    // were held to 0 and 4095 above, so the casts to 16 bits lose nothing.
    histograms.push_back({caption, monitor::Histogram(pop[i], static_cast<std::uint16_t>(lo),
                                                      static_cast<std::uint16_t>(hi), kTeachBins)});
  }
  platform::SetToolDialogChart(teachDialog, "RAW", lo, hi, histograms, marks);
}

// `why` leads the text: what made the assistant propose again.
void TeachAssistant::ShowTeach(const std::string& why) {
  const int d = teachDialog;
  auto& pop = population;
  const std::uint16_t mode = PageValue(PARAP_THRESHOLD_MODE);
  std::string text = why;
  // Dropped first, so the branches that make no proposal cannot leave an old one for ACCEPT to
  // take.
  proposal = {};
  if (capturing >= 0) {
    text += "Keep the object " + std::string(capturing == 0 ? "out of" : "in") + " the beam.";
  } else if (pop[0].empty() || pop[1].empty()) {
    text += "Take RAW samples with the object absent and with it present.";
  } else {
    // Both modes are read from the page at each call, so the proposal always belongs to what the
    // page shows at this moment.
    proposal = monitor::ProposeTeach(pop[0], pop[1], mode, PageValue(PARAP_TRACING));
    const auto& t = proposal;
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
  // Comes after the proposal has been made, because the chart draws its lines.
  ShowTeachChart(mode);
  platform::SetToolDialogText(d, text);
  // A capture may be taken again at any time: one fed by a loop that stopped early would never end.
  platform::SetToolDialogButtonDimmed(d, ACCEPT, !proposal.ok);
}

// Takes the samples from the running GO or recording, or else measures on its own for a moment.
void TeachAssistant::Capture(int which) {
  const bool loopRunning = w_.link().Running();
  // Busy without a running loop means nobody would feed the capture and no second loop may start.
  // The press is ignored before the old samples are cleared, so they survive it.
  if (!loopRunning && w_.link().Busy()) return;
  // Only the chosen population is taken anew; the other one keeps its samples, so one side can be
  // repeated alone.
  population[which].clear();
  capturing = which;
  captureUntil_ = platform::Timer() + kTeachSeconds;
  ShowTeach();
  if (loopRunning) return;  // the running loop feeds TakeTeachSample
  // Otherwise it measures as GO does, feeding the capture as GO would, until it is over.
  w_.BusyDimming(1);
  // TakeTeachSample sets capturing to -1 once the time is over, and CANCEL does the same. The
  // function then returns false and the loop ends.
  w_.link().MeasuringLoop(0, [this] {
    TakeTeachSample(w_.link().measurement[sensorlink::M_RAW]);
    return capturing >= 0;
  });
  // The loop can also end before the time is up. Clearing this here ends the capture in that case
  // too, and the samples taken so far are used for the proposal.
  capturing = -1;
  w_.BusyDimming(0);
  ShowTeach();
}

void TeachAssistant::OnTeachButton(int button) {
  if (button == ABSENT || button == PRESENT) {
    Capture(button);
  } else if (button == ACCEPT && proposal.ok) {
    // A proposal fits only the modes it was made for: a GET or a change the assistant was not told
    // of may have put others on the page since. Then the user sees the one for the page first.
    const std::uint16_t mode = PageValue(PARAP_THRESHOLD_MODE), tracing = PageValue(PARAP_TRACING);
    // Collects one or both differences in a single sentence, joined by " and ". It stays empty
    // when the page still has the modes the proposal was made for.
    std::string changed;
    auto compare = [&changed](int word, std::uint16_t was, std::uint16_t now) {
      if (was == now) return;
      changed += (changed.empty() ? "" : " and ") + setup::ParameterLabel(word) + " is now " +
                 setup::ValueText(word, now) + " (the proposal was for " + setup::ValueText(word, was) + ")";
    };
    compare(kModeWord, proposal.thresholdMode, mode);
    compare(kTracingWord, proposal.tracing, tracing);
    if (!changed.empty()) {
      // ShowTeach replaces the proposal with one for the modes now on the page, so a second ACCEPT
      // passes this comparison if that proposal is usable.
      ShowTeach("Nothing was accepted: on the page, " + changed +
                ". Below is the proposal for the page as it is now.\n\n");
      return;
    }
    // The page's fields only: the values reach the sensor with SEND, like any edit.
    platform::SetCtrlVal(w_.panels.parap, PARAP_TEACH_VALUE, proposal.teachValue);
    platform::SetCtrlVal(w_.panels.parap, PARAP_TOLERANCE, proposal.tolerance);
    platform::SetCtrlVal(w_.panels.parap, PARAP_HYSTERESIS, proposal.hysteresis);
    // The three fields may now differ from the sensor's RAM, so the marks are brought up to date.
    w_.parameters.MarkUnsentValues();
    platform::HideToolDialog(teachDialog);
  } else if (button == CANCEL) {
    // Ends a capture still under way: samples that a running loop goes on delivering are then
    // ignored.
    capturing = -1;
    platform::HideToolDialog(teachDialog);
  }
}

// `problem` says why the sensor was not read; empty when it was.
void CompareView::ShowCompare(const std::string& problem, const setup::ParameterSet& ram, const setup::ParameterSet& eeprom) {
  const bool sensorRead = problem.empty();
  const auto page = w_.parameters.PageValues();
  std::vector<std::string> headers{"PARAMETER", "PAGE", "RAM", "EEPROM"};
  if (haveFile) headers.push_back("FILE");
  std::vector<std::vector<std::string>> rows;
  std::vector<std::vector<bool>> marked;
  constexpr int kNoControl = sensorlink::P15;  // no field on the page
  for (int i = 0; i < sensorlink::ParameterCount; ++i) {
    // The page is what the other columns are measured against. P15 has no field there, so its RAM
    // value takes that role.
    const std::uint16_t reference = i == kNoControl ? ram[i] : page[i];
    std::vector<std::string> row{setup::ParameterLabel(i), i == kNoControl ? "-" : setup::ValueText(i, page[i])};
    std::vector<bool> mark{false, false};
    // Adds one cell and its mark together, which keeps `row` and `mark` equally long. An unknown
    // value shows "?" and is not marked.
    auto add = [&](bool known, std::uint16_t v) {
      row.push_back(known ? setup::ValueText(i, v) : "?");
      mark.push_back(known && v != reference);
    };
    add(sensorRead, ram[i]);
    add(sensorRead, eeprom[i]);
    if (haveFile) add(true, file[static_cast<std::size_t>(i)]);
    // Marks the parameter's name when any column after PAGE differs. With 5 on the page, 5 in RAM
    // and 7 in EEPROM, the EEPROM cell and the name are marked.
    for (std::size_t c = 2; c < mark.size(); ++c) mark[0] = mark[0] || mark[c];
    rows.push_back(row);
    marked.push_back(mark);
  }
  platform::SetToolDialogTable(compareDialog, headers, rows, marked);
  // Whether the sensor was read is tested first: with a busy link both sets are still all zero and
  // would be reported as equal.
  std::string text = !sensorRead     ? problem
                     : ram == eeprom ? "The sensor's RAM and EEPROM hold the same values."
                                     : "The sensor's RAM holds values not stored in its EEPROM.";
  text += "\n* differs from the page (P15, which the page does not show: from the RAM).";
  if (haveFile) text += "\nFILE: " + fileName;
  platform::SetToolDialogText(compareDialog, text);
}

void CompareView::ReadAndCompare() {
  setup::ParameterSet ram{}, eeprom{};
  if (w_.link().Busy()) {
    // The view is filled even without a reading, so page and file can still be compared.
    ShowCompare("The sensor was not read: stop GO or the recording first.", ram, eeprom);
    return;
  }
  // Taken before the read, which may itself find the RAM lost; TellIfRamLost is given the earlier
  // state.
  const bool lostBefore = w_.link().knowledge.LostRam().has_value();
  w_.BusyDimming(1);
  const bool read = setup::ReadSensorSets(w_.link(), ram, eeprom);
  w_.BusyDimming(0);
  ShowCompare(read ? "" : "The sensor's RAM and EEPROM could not be read.", ram, eeprom);
  w_.TellIfRamLost(lostBefore);
}

void CompareView::OnCompareButton(int button) {
  if (button == READ_SENSOR) {
    ReadAndCompare();
  } else if (button == CHOOSE_FILE) {
    // No file chosen: the table stays as it is, with the file of an earlier choice if there was
    // one.
    if (settings::ChooseParameterFile(w_.files) <= 0) return;
    std::vector<std::uint16_t> values;
    // Read into a local vector, so an unusable file does not disturb the values already being
    // compared.
    if (!settings::ReadParameterValues(w_.files.parameterFilePath, values)) {
      platform::MessagePopup("ATTENTION!", "Not a parameter file (16 values from 0 to 65535 expected):\n" +
                                               w_.files.parameterFilePath.string());
      return;
    }
    haveFile = true;
    file = values;
    // A copy of the path, so the text goes on naming the file whose values are shown even if
    // parameterFilePath changes later.
    fileName = w_.files.parameterFilePath.string();
    // The view does not keep the RAM and EEPROM sets, so adding the file column takes a new
    // reading.
    ReadAndCompare();
  } else if (button == CLOSE) {
    platform::HideToolDialog(compareDialog);
  }
}

void TeachAssistant::TakeTeachSample(std::uint16_t raw) {
  // The running loop may deliver measurements at any time; outside a capture they are dropped
  // here.
  if (capturing < 0) return;
  population[capturing].push_back(raw);
  // The sample is stored before the time is checked, so one that arrives after the end still
  // counts and closes the capture.
  if (platform::Timer() < captureUntil_) return;
  // Cleared before ShowTeach, which would otherwise go on asking to keep the object in or out of
  // the beam.
  capturing = -1;
  ShowTeach();
}

void TeachAssistant::PageModesChanged() {
  // A hidden dialog needs no update: opening the assistant calls ShowTeach, which reads the modes
  // anew.
  if (platform::ToolDialogShown(teachDialog)) ShowTeach();
}

int TeachAssistant::CBF_EditThresholdMode(int, int, int event) {
  if (event == platform::EVENT_COMMIT) PageModesChanged();
  return 0;
}

int TeachAssistant::CBF_ButtonTeachAssistant(int, int, int event) {
  if (event != platform::EVENT_COMMIT) return 0;
  // Each opening starts over: the old dialog goes, and so do the samples and any capture still
  // marked as running.
  platform::DiscardToolDialog(teachDialog);
  population[0].clear();
  population[1].clear();
  capturing = -1;
  // The button handler holds `this`, so the assistant has to outlive the dialog.
  teachDialog = platform::NewToolDialog(w_.panels.mainp,
      "TeachAssistant", "Two-point teach",
      {{"OBJECT ABSENT", "Takes RAW samples for a few seconds with the object out of the beam."},
       {"OBJECT PRESENT", "Takes RAW samples for a few seconds with the object in the beam."},
       {"ACCEPT", "Writes the proposal into TEACH VALUE, TOLERANCE and HYSTERESIS on the page. \nPush SEND to update sensor."},
       {"CANCEL", "Closes the assistant; the page stays as it is."}},
      [this](int button) { OnTeachButton(button); }, kTeachDialogSize);
  // Text, chart and the state of ACCEPT are set before the dialog is shown, so it does not appear
  // empty.
  ShowTeach();
  platform::ShowToolDialog(teachDialog);
  return 0;
}

int CompareView::CBF_ButtonCompare(int, int, int event) {
  if (event != platform::EVENT_COMMIT) return 0;
  // Only the dialog is replaced. haveFile and the file's values are kept, so a file chosen in an
  // earlier opening is compared again.
  platform::DiscardToolDialog(compareDialog);
  compareDialog = platform::NewToolDialog(w_.panels.mainp,
      "CompareView", "Compare parameters",
      {{"READ SENSOR", "Reads the sensor's RAM and EEPROM again (GET from RAM, GET from EEPROM); the page stays as it is."},
       {"FILE...", "Chooses a parameter file to compare as well."},
       {"CLOSE", "Closes the compare view."}},
      [this](int button) { OnCompareButton(button); });
  // Shown before the sensor is read, so the user already has the view in front of them while the
  // reading goes on.
  platform::ShowToolDialog(compareDialog);
  ReadAndCompare();
  return 0;
}

int SetupReport::CBF_ButtonReport(int, int, int event) {
  if (event != platform::EVENT_COMMIT || w_.link().Busy()) return 0;
  std::filesystem::path path = w_.files.parameterFilePath;
  std::error_code ec;
  // parameterFilePath can name a file or a folder. For a file in folder F the proposed path
  // becomes F/SetupReport.html, for folder F itself the same. With `ec`, a path that cannot be
  // examined counts as a file instead of throwing.
  if (!std::filesystem::is_directory(path, ec)) path = path.parent_path();
  path /= "SetupReport.html";
  const platform::FileSelectArgs args{"SetupReport.html", "*.html *.json", "Setup report", "OK"};
  // Zero or less means that no file was chosen, and the sensor is then not read at all.
  if (platform::FileSelectPopup(args, path) <= 0) return 0;
  setup::Report report;
  const bool lostBefore = w_.link().knowledge.LostRam().has_value();
  w_.BusyDimming(1);
  const bool taken = setup::TakeReport(w_.link(), report, OVANTIS_VERSION, sensorlink::LinkDescription(w_.link().settings));
  w_.BusyDimming(0);
  // Comes before the return below, so a RAM lost during a failed reading is reported too.
  w_.TellIfRamLost(lostBefore);
  if (!taken) return 0;  // the status fields say why
  // Only the exact lower-case ending selects JSON; any other name, with or without an extension,
  // gets HTML.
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
