/*
 * Gives an editable combo box a list of items while its text stays the control's value. Each
 * operation finds the widget anew through the panel registry and returns -1 when there is none.
 * Those that change the list save the field's text first and put it back last, with the combo's
 * own signals blocked, so no pick or commit reaches the program.
 */
#include "platform/panels/combo.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>

#include "platform/panels/panel_registry.h"

namespace platform {
namespace {

// The string control must be an editable combo box in the resource file; the list starts empty.
QComboBox* ComboOf(int panel, int control) {
  auto* c = detail::FindControlAs<QComboBox>(panel, control);
  // A list-only combo box counts as missing, so callers never touch a ring's numbered items.
  return c && c->isEditable() ? c : nullptr;
}

}  // namespace

int Combo_NewComboBox(int panel, int control) {
  QComboBox* c = ComboOf(panel, control);
  if (!c) return -1;
  const QSignalBlocker block(c);
  const QString text = c->currentText();
  c->clear();
  // Otherwise Enter would add the typed text to the list.
  c->setInsertPolicy(QComboBox::NoInsert);
  c->setEditText(text);
  return 0;
}

int Combo_DiscardComboBox(int panel, int control) {
  QComboBox* c = ComboOf(panel, control);
  if (!c) return -1;
  const QSignalBlocker block(c);
  const QString text = c->currentText();
  c->clear();
  c->setEditText(text);
  return 0;
}

int Combo_InsertComboItem(int panel, int control, int index, const std::string& text) {
  QComboBox* c = ComboOf(panel, control);
  if (!c) return -1;
  const QSignalBlocker block(c);
  const QString current = c->currentText();
  c->insertItem(index < 0 || index > c->count() ? c->count() : index, QString::fromStdString(text));
  // The first item put into an empty list becomes current and would overwrite the text.
  c->setEditText(current);  // inserting never changes what the field shows
  return 0;
}

int Combo_DeleteComboItem(int panel, int control, int index, int count) {
  QComboBox* c = ComboOf(panel, control);
  if (!c) return -1;
  if (index < 0 || index > c->count()) return -2;
  const QSignalBlocker block(c);
  const QString current = c->currentText();
  // Cut to what the list holds: with 5 items, index 3 and count 10 remove 2. An index equal to the
  // item count removes none.
  int n = count < 0 ? c->count() - index : std::min(count, c->count() - index);
  while (n-- > 0) c->removeItem(index);
  c->setEditText(current);
  return 0;
}

int Combo_GetIndexFromValue(int panel, int control, int& index, const std::string& text) {
  QComboBox* c = ComboOf(panel, control);
  if (!c) return -1;
  // On a miss the caller's index is still overwritten, with -1.
  index = c->findText(QString::fromStdString(text), Qt::MatchExactly | Qt::MatchCaseSensitive);
  return index < 0 ? -2 : 0;
}

int Combo_GetValueFromIndex(int panel, int control, int index, std::string& text) {
  QComboBox* c = ComboOf(panel, control);
  if (!c) return -1;
  if (index < 0 || index >= c->count()) return -2;
  text = c->itemText(index).toStdString();
  return 0;
}

int Combo_GetComboAttribute(int panel, int control, ComboAttr attr, int& value) {
  QComboBox* c = ComboOf(panel, control);
  if (!c) return -1;
  switch (attr) {
    case ComboAttr::ItemCount: value = c->count(); return 0;
    // Asked relative to the parent, so a combo on a hidden panel still reports 1 unless hidden
    // itself.
    case ComboAttr::Visible: value = c->isVisibleTo(c->parentWidget()) ? 1 : 0; return 0;
    case ComboAttr::FrameColor: value = c->property("_ovFrame").toInt(); return 0;
  }
  return -2;
}

int Combo_SetComboAttribute(int panel, int control, ComboAttr attr, int value) {
  QComboBox* c = ComboOf(panel, control);
  if (!c) return -1;
  switch (attr) {
    case ComboAttr::ItemCount: return -2;
    case ComboAttr::Visible: c->setVisible(value != 0); return 0;
    case ComboAttr::FrameColor:
      c->setProperty("_ovFrame", value);
      // Only the low 24 bits form the colour: 0x00FF00 becomes #00ff00.
      c->setStyleSheet(QString("QComboBox { border: 1px solid %1; }")
                           .arg(QColor::fromRgb(static_cast<QRgb>(value) & 0xFFFFFF).name()));
      return 0;
  }
  return -2;
}

}  // namespace platform
