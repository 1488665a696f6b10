/*
 * Moves the parameter words P0..P14 between the page's controls and arrays, and derives dimming
 * and colour marks from what the page holds. kControlOfWord pairs word with control, so reading,
 * writing, comparing and marking loop over the same table. The unsent marks compare the page with
 * the RAM in the link's knowledge; confirmed_ keeps the last such RAM, so a comparison is still
 * possible once that knowledge is gone. The callbacks act on the commit event and send nothing to
 * the sensor.
 */
#include "parameter_page.h"

#include <algorithm>
#include <vector>

#include "platform/panels/panels.h"
#include "platform/panels/runtime.h"
#include "window.h"

namespace ui {
namespace {

// The control of each ParameterBlock word P0..P14, in the sensor's word order.
constexpr int kControlOfWord[] = {
    PARAP_POWER,     PARAP_POWER_MODE,     PARAP_DYN_WIN_LO, PARAP_DYN_WIN_HI, PARAP_AVERAGE,
    PARAP_OUTMODE,   PARAP_HOLD,           PARAP_THRESHOLD_MODE, PARAP_TRACING, PARAP_TT_UP,
    PARAP_TT_DOWN,   PARAP_TEACH_VALUE,    PARAP_TOLERANCE,  PARAP_HYSTERESIS, PARAP_TEMPCOMP,
};
// Pins one middle entry, the last entry and the length, so a word added or dropped before P15
// stops the build instead of shifting values onto other controls. The order of the remaining
// entries has to be kept by hand.
static_assert(kControlOfWord[sensorlink::THRESHOLD_MODE] == PARAP_THRESHOLD_MODE &&
              kControlOfWord[sensorlink::TEMPCOMP] == PARAP_TEMPCOMP && std::size(kControlOfWord) == sensorlink::P15);

}  // namespace

void ParameterPage::Dim(int control, bool dimmed) {
  platform::SetCtrlAttribute(w_.panels.parap, control, platform::CtrlAttr::Dimmed, dimmed ? 1 : 0);
}

void ParameterPage::ReadParameterPage(Set& parameters) {
  for (int word = 0; word < static_cast<int>(std::size(kControlOfWord)); ++word)
    platform::GetCtrlVal(w_.panels.parap, kControlOfWord[word], parameters[word]);
}

ParameterPage::Set ParameterPage::PageValues() {
  Set values{};
  for (int word = 0; word < static_cast<int>(std::size(kControlOfWord)); ++word)
    platform::GetCtrlVal(w_.panels.parap, kControlOfWord[word], values[word]);
  values[sensorlink::P15] = w_.link().parameters[sensorlink::P15];
  return values;
}

void ParameterPage::WriteParameterPage(const Set& parameters) {
  for (int word = 0; word < static_cast<int>(std::size(kControlOfWord)); ++word)
    platform::SetCtrlVal(w_.panels.parap, kControlOfWord[word], parameters[word]);
}

// The fields that differ from the sensor's RAM as last known (none while it is unknown).
std::vector<int> ParameterPage::UnsentFields() {
  std::vector<int> fields;
  const auto& ram = w_.link().knowledge.Ram();
  // Unknown RAM gives the same empty list as a page that matches. PageHoldsUnconfirmedValues is
  // the one to ask when that difference matters.
  if (!ram) return fields;
  const auto page = PageValues();
  for (int word = 0; word < static_cast<int>(std::size(kControlOfWord)); ++word)
    if (page[word] != (*ram)[word]) fields.push_back(kControlOfWord[word]);
  return fields;
}

void ParameterPage::MarkUnsentValues() {
  // Each marking also refreshes confirmed_, so the newest known RAM is remembered before it can
  // become unknown.
  if (const auto& ram = w_.link().knowledge.Ram()) confirmed_ = *ram;
  constexpr int kUnsentBackground = 0xFFF0A0, kUnsentText = 0x000000;  // dark text on any desktop
  const auto unsent = UnsentFields();
  // Unmarked fields are written too, which takes an old mark off once the value matches the RAM
  // again.
  for (int control : kControlOfWord) {
    const bool marked = std::find(unsent.begin(), unsent.end(), control) != unsent.end();
    platform::SetCtrlAttribute(w_.panels.parap, control, platform::CtrlAttr::BackgroundColor, marked ? kUnsentBackground : -1);
    platform::SetCtrlAttribute(w_.panels.parap, control, platform::CtrlAttr::TextColor, marked ? kUnsentText : -1);
  }
}

bool ParameterPage::PageHasUnsentValues() { return !UnsentFields().empty(); }

bool ParameterPage::PageHoldsUnconfirmedValues() {
  const auto& ram = w_.link().knowledge.Ram();
  if (ram) confirmed_ = *ram;
  if (!confirmed_) return false;
  const auto page = PageValues();
  // The range ends before P15: it has no control, so a difference there is not an edit by the
  // user.
  return !std::equal(page.begin(), page.begin() + sensorlink::P15, confirmed_->begin());
}

void ParameterPage::NoteStartValues() { confirmed_ = PageValues(); }

void ParameterPage::ApplyPowerModeDimming() {
  std::uint16_t mode = 0;
  platform::GetCtrlVal(w_.panels.parap, PARAP_POWER_MODE, mode);
  // A value above 1 leaves the dimming as it was. Mode 0 leaves POWER usable and dims both DYN_WIN
  // fields; mode 1 does the reverse.
  if (mode > 1) return;
  const bool dynamic = mode == 1;
  Dim(PARAP_POWER, dynamic);
  Dim(PARAP_DYN_WIN_LO, !dynamic);
  Dim(PARAP_DYN_WIN_HI, !dynamic);
}

void ParameterPage::ApplyTracingDimming() {
  std::uint16_t tracing = 0;
  platform::GetCtrlVal(w_.panels.parap, PARAP_TRACING, tracing);
  // Tracing 0 leaves the teach value and its button usable, 1 and 2 the two delays, and 3 dims all
  // four. Anything higher changes nothing.
  if (tracing > 3) return;
  const bool delaysUsed = tracing == 1 || tracing == 2;
  const bool teachUsed = tracing == 0;
  Dim(PARAP_TT_UP, !delaysUsed);
  Dim(PARAP_TT_DOWN, !delaysUsed);
  Dim(PARAP_TEACH_VALUE, !teachUsed);
  Dim(PARAP_TEACH, !teachUsed);
}

void ParameterPage::ApplyParameterDimming() {
  ApplyPowerModeDimming();
  ApplyTracingDimming();
}

int ParameterPage::CBF_EditPmode(int, int, int event) {
  if (event == platform::EVENT_COMMIT) ApplyPowerModeDimming();
  return 0;
}

int ParameterPage::CBF_EditThresholdTracing(int, int, int event) {
  if (event != platform::EVENT_COMMIT) return 0;
  ApplyTracingDimming();
  // A teach proposal depends on TRACING, so an open assistant has to propose again.
  w_.teach.PageModesChanged();
  return 0;
}

void ParameterPage::ShowOnPage(const Set& set) {
  // The block comes first because PageValues takes P15 from it. The dimming reads the mode
  // controls back, so it has to follow the write.
  w_.link().parameters = set;
  WriteParameterPage(set);
  ApplyParameterDimming();
  MarkUnsentValues();
}

int ParameterPage::CBF_ButtonTeach(int, int, int event) {
  // Only the page changes; the teach value reaches the sensor with the next SEND.
  if (event == platform::EVENT_COMMIT)
    platform::SetCtrlVal(w_.panels.parap, PARAP_TEACH_VALUE, w_.link().measurement[sensorlink::M_RAW]);
  return 0;
}

}  // namespace ui
