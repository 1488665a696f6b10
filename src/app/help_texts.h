// Context help texts of the control callbacks.
#pragma once

#include <vector>

namespace app {

struct HelpText {
  const char* callback;
  const char* text;
};

// Every control callback that answers a right click, with its text.
const std::vector<HelpText>& HelpTexts();

// Gives every control with a help text the same text as its tooltip, so the help can be found by
// pointing at a control; F1 and a right click on the control or its caption show it in full.
void ApplyHelpTooltips();

}  // namespace app
