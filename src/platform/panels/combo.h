// Drop-down lists on a string control: the control keeps its text value and gains a list of items.
#pragma once

#include <string>

namespace platform {

enum class ComboAttr { ItemCount, FrameColor, Visible };

int Combo_NewComboBox(int panel, int control);
int Combo_DiscardComboBox(int panel, int control);
// Inserts before `index`; -1 appends.
int Combo_InsertComboItem(int panel, int control, int index, const std::string& text);
// Deletes `count` items from `index`; count -1 deletes to the end.
int Combo_DeleteComboItem(int panel, int control, int index, int count);
// Position of the item whose text equals `text`, or negative when there is none.
int Combo_GetIndexFromValue(int panel, int control, int& index, const std::string& text);
int Combo_GetValueFromIndex(int panel, int control, int index, std::string& text);
int Combo_GetComboAttribute(int panel, int control, ComboAttr attr, int& value);
int Combo_SetComboAttribute(int panel, int control, ComboAttr attr, int value);

}  // namespace platform
