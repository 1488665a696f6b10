// The parameter page: the user's working copy of P0..P14 and its dimming rules.
#pragma once

namespace ui {

// Page -> ParameterBlock P0..P14 (P15 untouched).
void ReadParameterPage();
// ParameterBlock P0..P14 -> page.
void WriteParameterPage();
// Each stores its mode control into P1 / P8 and dims what that mode makes meaningless.
void ApplyPowerModeDimming();
void ApplyTracingDimming();
void ApplyParameterDimming();

int CBF_EditPmode(int panel, int control, int event);
int CBF_EditThresholdTracing(int panel, int control, int event);
int CBF_ButtonTeach(int panel, int control, int event);

}  // namespace ui
