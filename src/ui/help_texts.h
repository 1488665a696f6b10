// Context help texts of the control callbacks.
#pragma once

#include <vector>

namespace ui {

struct HelpText {
  const char* callback;
  const char* text;
};

// Every control callback that answers a right click, with its text.
const std::vector<HelpText>& HelpTexts();

// What a control's tooltip adds to its help text (or says where it has none): the tools of the
// charts and FREEZE, which the help shown on a right click does not describe.
const std::vector<HelpText>& ToolTipNotes();

// Gives every control with a help text that text as its tooltip, with its note after it, so the
// help can be found by pointing at a control; F1 and a right click on the control or its caption
// show the help text in full.
void ApplyHelpTooltips();

}  // namespace ui
