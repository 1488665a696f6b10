// Inside the platform layer: the table of loaded panels and the routing of Qt input to callbacks.
#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <map>
#include <memory>
#include <set>

#include "platform/runtime/pump_passes.h"
#include "platform/panels/runtime.h"

namespace platform::detail {

struct PanelRecord {
  QPointer<QWidget> widget;
  int parent = 0;
  Callback callback;
  std::shared_ptr<const CallbackTable> callbacks;  // none: the names RegisterCallback bound
  std::map<int, QPointer<QWidget>> controls;
  std::set<int> displayControls;  // controls made only to show values
  int nextNewControl = 1000;
  std::uint64_t valuesVersion = 0;  // moves on whenever a value the panel shows changes
};

PanelRecord* FindPanel(int panel);
// The control widget, or nullptr.
QWidget* FindControl(int panel, int control);
template <class W>
W* FindControlAs(int panel, int control) {
  return qobject_cast<W*>(FindControl(panel, control));
}

// Hooks a widget that belongs to a panel (a control or one of its parts) to the event routing.
void RouteInput(QWidget* widget);
// Sends `event` to the callback of a control (control > 0) or of the panel (control 0).
void Dispatch(int panel, int control, int event);

// Moves and stretches the children of a resized panel whose "anchor" property names edges that
// follow the panel's right or bottom edge.
void LayOutAnchoredChildren(QWidget* panel);

// The callback bound to a name for `panel`, or an empty one.
Callback LookupCallback(const PanelRecord& panel, const QString& name);

}  // namespace platform::detail
