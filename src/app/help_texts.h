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

}  // namespace app
