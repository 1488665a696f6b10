// The parameter page: the user's working copy of P0..P14 and its dimming rules.
#pragma once

#include <array>
#include <cstdint>

#include "link/sensor_link.h"

namespace ui {

// Page -> ParameterBlock P0..P14 (P15 untouched).
void ReadParameterPage(std::array<std::uint16_t, sensorlink::ParameterCount>& parameters);
// What the page shows, P15 from the ParameterBlock (it has no control); changes nothing.
std::array<std::uint16_t, sensorlink::ParameterCount> PageValues();
// ParameterBlock P0..P14 -> page.
void WriteParameterPage(const std::array<std::uint16_t, sensorlink::ParameterCount>& parameters);
// Marks each field whose value the sensor's RAM, as last known, does not hold: values edited or
// accepted and not yet sent. None is marked while the RAM is unknown.
void MarkUnsentValues();
// Some field holds a value the sensor's RAM, as last known, does not.
bool PageHasUnsentValues();
// Each stores its mode control into the window's sensor's P1 / P8 and dims what that mode makes meaningless.
void ApplyPowerModeDimming();
void ApplyTracingDimming();
void ApplyParameterDimming();

int CBF_EditPmode(int panel, int control, int event);
int CBF_EditThresholdTracing(int panel, int control, int event);
int CBF_ButtonTeach(int panel, int control, int event);

}  // namespace ui
