// Windows of the program's own tools beside the main window (teach assistant, compare view): a
// text, a table whose cells may be marked, histograms on one axis and a row of buttons. They do not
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

// A window of a size of its own (in the window's units), which no text changes: text longer than
// its place wraps and scrolls, and the buttons stay put. A zero size fits the window to its content.
struct ToolDialogSize {
  int width = 0, height = 0;
};

// A hidden tool window of the panel `owner` (it goes with it); `name` is its object name, `onButton`
// gets the index of a pressed button.
int NewToolDialog(int owner, const std::string& name, const std::string& title, const std::vector<ToolButton>& buttons,
                  std::function<void(int button)> onButton, ToolDialogSize size = {});
void DiscardToolDialog(int dialog);
void ShowToolDialog(int dialog);
void HideToolDialog(int dialog);
bool ToolDialogShown(int dialog);
void SetToolDialogText(int dialog, const std::string& text);
// Rows of cells under the headers; a marked cell stands out (a colour and a leading "*").
void SetToolDialogTable(int dialog, const std::vector<std::string>& headers,
                        const std::vector<std::vector<std::string>>& rows,
                        const std::vector<std::vector<bool>>& marked);
// One histogram over the chart's axis: counts in bins of equal width from its start to its end.
struct ToolHistogram {
  std::string caption;  // beside its colour, above the chart
  std::vector<int> counts;
};
// A vertical line at a value of the axis, its label above the plot.
struct ToolMark {
  int value;
  std::string label;
  bool dashed;  // a second kind of line: a row of labels of its own
};
// The chart: up to two histograms, each in a colour of its own, and the marks, all on one axis
// from `from` to `to` (both included) named `axisName`, with tick labels.
void SetToolDialogChart(int dialog, const std::string& axisName, int from, int to,
                        const std::vector<ToolHistogram>& histograms, const std::vector<ToolMark>& marks);
void SetToolDialogButtonDimmed(int dialog, int button, bool dimmed);

}  // namespace platform
