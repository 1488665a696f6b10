#include "parameter_page.h"

#include <algorithm>
#include <vector>

#include "link/sensor_link.h"
#include "panels.h"
#include "platform/panels/panels.h"
#include "platform/panels/runtime.h"
#include "report_on_pages.h"
#include "setup_tools.h"

namespace ui {
namespace {

// The control of each ParameterBlock word P0..P14, in the sensor's word order.
constexpr int kControlOfWord[] = {
    PARAP_POWER,     PARAP_POWER_MODE,     PARAP_DYN_WIN_LO, PARAP_DYN_WIN_HI, PARAP_AVERAGE,
    PARAP_OUTMODE,   PARAP_HOLD,           PARAP_THRESHOLD_MODE, PARAP_TRACING, PARAP_TT_UP,
    PARAP_TT_DOWN,   PARAP_TEACH_VALUE,    PARAP_TOLERANCE,  PARAP_HYSTERESIS, PARAP_TEMPCOMP,
};

void Dim(int control, bool dimmed) {
  platform::SetCtrlAttribute(panels.parap, control, platform::CtrlAttr::Dimmed, dimmed ? 1 : 0);
}

}  // namespace

void ReadParameterPage(std::array<std::uint16_t, sensorlink::ParameterCount>& parameters) {
  for (int word = 0; word < static_cast<int>(std::size(kControlOfWord)); ++word)
    platform::GetCtrlVal(panels.parap, kControlOfWord[word], parameters[word]);
}

std::array<std::uint16_t, sensorlink::ParameterCount> PageValues() {
  std::array<std::uint16_t, sensorlink::ParameterCount> values{};
  for (int word = 0; word < static_cast<int>(std::size(kControlOfWord)); ++word)
    platform::GetCtrlVal(panels.parap, kControlOfWord[word], values[word]);
  values[sensorlink::ParameterCount - 1] = Sensor().parameters[sensorlink::ParameterCount - 1];
  return values;
}

void WriteParameterPage(const std::array<std::uint16_t, sensorlink::ParameterCount>& parameters) {
  for (int word = 0; word < static_cast<int>(std::size(kControlOfWord)); ++word)
    platform::SetCtrlVal(panels.parap, kControlOfWord[word], parameters[word]);
}

namespace {

// The fields that differ from the sensor's RAM as last known (none while it is unknown).
std::vector<int> UnsentFields() {
  std::vector<int> fields;
  const auto& ram = Sensor().knowledge.Ram();
  if (!ram) return fields;
  const auto page = PageValues();
  for (int word = 0; word < static_cast<int>(std::size(kControlOfWord)); ++word)
    if (page[word] != (*ram)[word]) fields.push_back(kControlOfWord[word]);
  return fields;
}

}  // namespace

void MarkUnsentValues() {
  constexpr int kUnsentBackground = 0xFFF0A0, kUnsentText = 0x000000;  // dark text on any desktop
  const auto unsent = UnsentFields();
  for (int control : kControlOfWord) {
    const bool marked = std::find(unsent.begin(), unsent.end(), control) != unsent.end();
    platform::SetCtrlAttribute(panels.parap, control, platform::CtrlAttr::BackgroundColor, marked ? kUnsentBackground : -1);
    platform::SetCtrlAttribute(panels.parap, control, platform::CtrlAttr::TextColor, marked ? kUnsentText : -1);
  }
}

bool PageHasUnsentValues() { return !UnsentFields().empty(); }

void ApplyPowerModeDimming() {
  std::uint16_t& mode = Sensor().parameters[1];
  platform::GetCtrlVal(panels.parap, PARAP_POWER_MODE, mode);
  if (mode > 1) return;
  const bool dynamic = mode == 1;
  Dim(PARAP_POWER, dynamic);
  Dim(PARAP_DYN_WIN_LO, !dynamic);
  Dim(PARAP_DYN_WIN_HI, !dynamic);
}

void ApplyTracingDimming() {
  std::uint16_t& tracing = Sensor().parameters[8];
  platform::GetCtrlVal(panels.parap, PARAP_TRACING, tracing);
  if (tracing > 3) return;
  const bool delaysUsed = tracing == 1 || tracing == 2;
  const bool teachUsed = tracing == 0;
  Dim(PARAP_TT_UP, !delaysUsed);
  Dim(PARAP_TT_DOWN, !delaysUsed);
  Dim(PARAP_TEACH_VALUE, !teachUsed);
  Dim(PARAP_TEACH, !teachUsed);
}

void ApplyParameterDimming() {
  ApplyPowerModeDimming();
  ApplyTracingDimming();
}

int CBF_EditPmode(int, int, int event) {
  if (event == platform::EVENT_COMMIT) ApplyPowerModeDimming();
  return 0;
}

int CBF_EditThresholdTracing(int, int, int event) {
  if (event != platform::EVENT_COMMIT) return 0;
  ApplyTracingDimming();
  PageModesChanged();
  return 0;
}

int CBF_ButtonTeach(int, int, int event) {
  // Only the page changes; the teach value reaches the sensor with the next SEND.
  if (event == platform::EVENT_COMMIT)
    platform::SetCtrlVal(panels.parap, PARAP_TEACH_VALUE, Sensor().measurement[sensorlink::M_RAW]);
  return 0;
}

}  // namespace ui
