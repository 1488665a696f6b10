// Panels from the resource file and the controls on them, addressed by number.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/panels/runtime.h"

namespace platform {

// Panel zoom states as reported and set through PanelAttr::ZoomState.
constexpr int ZOOM_NORMAL = 0;
constexpr int ZOOM_MINIMISED = 1;
constexpr int ZOOM_MAXIMISED = 2;

enum class PanelAttr { Title, ZoomState, Left, Top, Width, Height, Visible };

enum class CtrlAttr {
  Dimmed,          // 1 = disabled
  Visible,         // 0 = hidden
  IndicatorMode,   // 1 = shows values only, the user cannot edit
  ButtonColor,     // 0xRRGGBB
  TextColor,       // 0xRRGGBB; -1: the style's own again
  BackgroundColor, // 0xRRGGBB; -1: the style's own again
  TextPointSize,
  TextFont,        // font family, set with the text overload
  TooltipText,     // shown when the pointer rests on the control or its caption, and told by
                   // screen readers as its description; text overload
  Left,            // position in the panel, pixels
  Top,
};

enum class CtrlStyle { TextMessage };

// Loads the panel whose `panel` property is `resourceNumber` from the resource file (a name in the
// program directory or a full path). parent 0 makes a top-level window, otherwise a child of that
// panel. Returns a positive handle, or a negative code: -1 missing or malformed file, -2 no such
// panel, -3 an unknown callback name, -4 a widget class the loader cannot make. With `callbacks`
// the panel's names are bound from that table alone (so each window object binds its own), else
// from what RegisterCallback bound.
int LoadPanel(int parent, const std::filesystem::path& file, int resourceNumber,
              std::shared_ptr<const CallbackTable> callbacks = nullptr);
int DisplayPanel(int panel);
int HidePanel(int panel);
int DiscardPanel(int panel);
int SetPanelPos(int panel, int top, int left);
int SetPanelSize(int panel, int height, int width);
int GetPanelAttribute(int panel, PanelAttr attr, int& value);
int SetPanelAttribute(int panel, PanelAttr attr, int value);
int SetPanelAttribute(int panel, PanelAttr attr, const std::string& value);

// Values of controls. A write by the program raises no event. Results: 0, or negative when the
// panel or control does not exist.
int GetCtrlVal(int panel, int control, std::uint16_t& value);
int GetCtrlVal(int panel, int control, int& value);
int GetCtrlVal(int panel, int control, double& value);
int GetCtrlVal(int panel, int control, std::string& value);
int SetCtrlVal(int panel, int control, std::uint16_t value);
int SetCtrlVal(int panel, int control, int value);
int SetCtrlVal(int panel, int control, double value);
int SetCtrlVal(int panel, int control, const std::string& value);
int SetCtrlVal(int panel, int control, const char* value);
// Moves on whenever a value shown in one of the panel's fields changes, typed (each keystroke) or
// written by the program: a reader need not read fields again while it stands still. 0 for a panel
// that does not exist.
std::uint64_t PanelValuesVersion(int panel);

int SetCtrlAttribute(int panel, int control, CtrlAttr attr, int value);
int SetCtrlAttribute(int panel, int control, CtrlAttr attr, const std::string& value);
int GetCtrlAttribute(int panel, int control, CtrlAttr attr, int& value);

// Screens: true when the title bar of a window whose client area starts at (left, top) would lie
// on some screen; the size of the primary screen's available area.
bool RectOnScreen(int left, int top, int width, int height);
void GetScreenSize(int& width, int& height);

// Lists of a ring control: items with a label and a value. index -1 appends.
int ClearListCtrl(int panel, int control);
int InsertListItem(int panel, int control, int index, const std::string& label, int value);

// Adds a control at (top, left); returns its new control number or a negative code.
int NewCtrl(int panel, CtrlStyle style, const std::string& label, int top, int left);

// Shows an image file in a picture control; negative when the file cannot be read.
int DisplayImageFile(int panel, int control, const std::filesystem::path& file);

// Text boxes: replace the whole text, read one line (0-based; negative when there is none).
int ResetTextBox(int panel, int control, const std::string& text);
int GetTextBoxLine(int panel, int control, int line, std::string& text);

// The (panel, control) pairs whose control is bound to the named callback.
std::vector<std::pair<int, int>> FindControlsByCallback(const std::string& name);

// Tests: fires an event on a control (or on the panel when control is 0) as user input would.
int FireCtrlEvent(int panel, int control, int event);

}  // namespace platform
