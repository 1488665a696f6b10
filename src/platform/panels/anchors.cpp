// Panels drawn at a fixed size that still use a larger window: a control or child panel whose
// "anchor" property holds "right" or "bottom" keeps its distance to that edge of its panel, and
// one that holds "width" or "height" grows with the panel.
#include <QVariant>
#include <algorithm>

#include "platform/panels/panel_registry.h"

namespace platform::detail {

void LayOutAnchoredChildren(QWidget* panel) {
  const QSize design = panel->property("_ovDesignSize").toSize();
  if (!design.isValid()) return;
  // Never smaller than drawn: a panel squeezed below its design keeps its controls where they were.
  const int dx = std::max(0, panel->width() - design.width());
  const int dy = std::max(0, panel->height() - design.height());
  for (QWidget* child : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    const QStringList anchor = child->property("anchor").toString().split(' ', Qt::SkipEmptyParts);
    if (anchor.isEmpty()) continue;
    // The geometry the child had at the panel's design size, taken before it is first moved.
    if (!child->property("_ovDesignGeometry").isValid())
      child->setProperty("_ovDesignGeometry", child->geometry());
    QRect g = child->property("_ovDesignGeometry").toRect();
    if (anchor.contains("right")) g.translate(dx, 0);
    if (anchor.contains("bottom")) g.translate(0, dy);
    if (anchor.contains("width")) g.setWidth(g.width() + dx);
    if (anchor.contains("height")) g.setHeight(g.height() + dy);
    if (child->geometry() != g) child->setGeometry(g);
  }
}

}  // namespace platform::detail
