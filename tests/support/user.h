// Acts on the loaded panels as a person at the keyboard and mouse does. Clicks, keys and wheel
// turns go through Qt's own input path to the widget under the pointer or with the focus, so focus
// rules, commits, shortcuts and dimming apply exactly as they do for a user; a dimmed control
// ignores them, as it would a real click.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include "platform/panels/panel_registry.h"

namespace testsupport::user {

// The widget of a control (nullptr, and a failed test, when there is none).
inline QWidget* Control(int panel, int control) {
  QWidget* w = platform::detail::FindControl(panel, control);
  EXPECT_NE(w, nullptr) << "no control " << control << " on panel " << panel;
  return w;
}

// The window must be the active one, or focus changes and shortcuts do not happen.
inline void Activate(QWidget* w) {
  QWidget* window = w->window();
  if (QApplication::activeWindow() == window) return;
  window->show();
  QApplication::setActiveWindow(window);
  EXPECT_TRUE(QTest::qWaitForWindowActive(window));
}

// The innermost widget under the middle of `w` (a spin box's text, say), with that point in its
// own coordinates: where a real click or wheel turn lands.
inline QWidget* Under(QWidget* w, QPoint& at) {
  const QPoint middle = w->rect().center();
  QWidget* target = w->childAt(middle);
  if (!target) target = w;
  at = target->mapFrom(w, middle);
  return target;
}

inline void Click(QWidget* w, Qt::MouseButton button = Qt::LeftButton) {
  Activate(w);
  QPoint at;
  QWidget* target = Under(w, at);
  QTest::mouseClick(target, button, {}, at);
}
inline void Click(int panel, int control, Qt::MouseButton button = Qt::LeftButton) {
  if (QWidget* w = Control(panel, control)) Click(w, button);
}

// A key to whatever has the focus (the window when nothing has): F9, Tab, Return... A button's
// shortcut presses it and lets go a moment later, as a click does; the key returns once every
// button it pressed has been released, so the command has run.
inline void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
  QWidget* target = QApplication::focusWidget();
  if (!target) target = QApplication::activeWindow();
  ASSERT_NE(target, nullptr) << "no window is active";
  const QWidget* window = target->window();
  QTest::keyClick(target, key, modifiers);
  auto pressed = [window] {
    for (const QAbstractButton* b : window->findChildren<QAbstractButton*>())
      if (b->isDown()) return true;
    return false;
  };
  EXPECT_TRUE(QTest::qWaitFor([&] { return !pressed(); }, 10000)) << "a button stays pressed";
}

// Clicks into a field, selects what it shows and types `text`; nothing confirms it.
inline void Type(QWidget* w, const QString& text) {
  Click(w);
  Key(Qt::Key_A, Qt::ControlModifier);
  if (QWidget* focus = QApplication::focusWidget()) QTest::keyClicks(focus, text);
}
inline void Type(int panel, int control, const QString& text) {
  if (QWidget* w = Control(panel, control)) Type(w, text);
}

// Turns the mouse wheel over the middle of a widget: positive notches away from the user.
inline void Wheel(QWidget* w, int notches) {
  QPoint at;
  QWidget* target = Under(w, at);
  QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QSpontaneKeyEvent::setSpontaneous(&wheel);
  QApplication::instance()->notify(target, &wheel);
}
inline void Wheel(int panel, int control, int notches) {
  if (QWidget* w = Control(panel, control)) Wheel(w, notches);
}

// Opens a list control's drop-down with a click, walks to item `index` with the arrow keys and
// takes it with Enter.
inline void Choose(int panel, int control, int index) {
  auto* combo = qobject_cast<QComboBox*>(Control(panel, control));
  ASSERT_NE(combo, nullptr) << "control " << control << " is not a list";
  ASSERT_LT(index, combo->count());
  Click(combo);
  QAbstractItemView* list = combo->view();
  ASSERT_TRUE(list->isVisible()) << "the list did not open";
  QTest::keyClick(list, Qt::Key_Home);
  for (int i = 0; i < index; ++i) QTest::keyClick(list, Qt::Key_Down);
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_FALSE(list->isVisible()) << "the list stayed open";
}

}  // namespace testsupport::user
