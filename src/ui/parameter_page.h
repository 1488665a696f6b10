// The parameter page: the user's working copy of P0..P14 and its dimming rules.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "link/sensor_link.h"

namespace ui {

class Window;

class ParameterPage {
 public:
  using Set = std::array<std::uint16_t, sensorlink::ParameterCount>;
  explicit ParameterPage(Window& window) : w_(window) {}

  // Page -> ParameterBlock P0..P14 (P15 untouched).
  void ReadParameterPage(Set& parameters);
  // What the page shows, P15 from the ParameterBlock (it has no control); changes nothing.
  Set PageValues();
  // ParameterBlock P0..P14 -> page.
  void WriteParameterPage(const Set& parameters);
  // Marks each field whose value the sensor's RAM, as last known, does not hold: values edited or
  // accepted and not yet sent. None is marked while the RAM is unknown.
  void MarkUnsentValues();
  // Some field holds a value the sensor's RAM, as last known, does not.
  bool PageHasUnsentValues();
  // Some field holds a value no sensor confirmed: against the RAM as known, or, while it is not
  // known (a connect or a write failed since), against what a sensor last confirmed, or what the
  // page held at start-up.
  bool PageHoldsUnconfirmedValues();
  // The page's values as they stand at start-up: nothing typed yet.
  void NoteStartValues();
  // Each stores its mode control into the window's sensor's P1 / P8 and dims what that mode makes
  // meaningless.
  void ApplyPowerModeDimming();
  void ApplyTracingDimming();
  void ApplyParameterDimming();
  // `set` on the page, as if it had been read: dimming and unsent marks follow.
  void ShowOnPage(const Set& set);

  int CBF_EditPmode(int panel, int control, int event);
  int CBF_EditThresholdTracing(int panel, int control, int event);
  int CBF_ButtonTeach(int panel, int control, int event);

 private:
  void Dim(int control, bool dimmed);
  std::vector<int> UnsentFields();

  Window& w_;
  std::optional<Set> confirmed_;  // the RAM as a sensor last confirmed it, or the start-up values
};

}  // namespace ui
