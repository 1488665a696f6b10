// Windows of the program's own tools beside the main window (teach assistant, compare view): a
// text, a table whose cells may be marked, small bar charts and a row of buttons. They do not
// block: the program fills them in, and a press on one of their buttons reaches it as a callback
// inside the event pump, like any control's.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform {

struct ToolButton {
  std::string caption;
  std::string help;  // its tooltip
};

// A hidden tool window; `name` is its object name, `onButton` gets the index of a pressed button.
int NewToolDialog(const std::string& name, const std::string& title, const std::vector<ToolButton>& buttons,
                  std::function<void(int button)> onButton);
void DiscardToolDialog(int dialog);
void ShowToolDialog(int dialog);
void HideToolDialog(int dialog);
bool ToolDialogShown(int dialog);
void SetToolDialogText(int dialog, const std::string& text);
// Rows of cells under the headers; a marked cell stands out (a colour and a leading "*").
void SetToolDialogTable(int dialog, const std::vector<std::string>& headers,
                        const std::vector<std::vector<std::string>>& rows,
                        const std::vector<std::vector<bool>>& marked);
// Bar chart `chart` (0 or 1): counts drawn left to right, with its caption above.
void SetToolDialogBars(int dialog, int chart, const std::string& caption, const std::vector<int>& counts);
void SetToolDialogButtonDimmed(int dialog, int button, bool dimmed);

}  // namespace platform
