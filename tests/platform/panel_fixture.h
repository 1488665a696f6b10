// Loads the test panel from the fixture resource file and records every callback event.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <tuple>
#include <vector>

#include "../support/temp_dir.h"
#include "platform/panels/panels.h"
#include "platform/panels/popups.h"
#include "platform/panels/runtime.h"
#include "platform/runtime/services.h"

namespace testsupport {

struct EventRecord {
  // The defaulted comparison covers all three fields, so comparing two lists checks the number,
  // order and content of the events.
  int panel, control, event;
  bool operator==(const EventRecord&) const = default;
};

inline std::vector<EventRecord>& Events() {
  // A static inside an inline function is one object for the whole program, so every source file
  // that includes this header shares the list.
  static std::vector<EventRecord> events;
  return events;
}

inline int CBF_Record(int panel, int control, int event) {
  Events().push_back({panel, control, event});
  return 0;
}

class PanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The callbacks and the project directory are set before LoadPanel, which is given a bare file
    // name.
    platform::RegisterCallback("CBF_Record", CBF_Record);
    platform::RegisterCallback("CBF_TestPanel", CBF_Record);
    platform::SetProjectDir(Fixture(""));
    panel = platform::LoadPanel(0, "platform_test.uir", 1);
    ASSERT_GT(panel, 0);
    platform::DisplayPanel(panel);
    platform::ProcessSystemEvents();
    // Clearing comes last, so events raised while the panel is loaded and shown do not count in a
    // test.
    Events().clear();
  }
  void TearDown() override {
    platform::DiscardPanel(panel);
    platform::ScriptPopups(false);
    platform::SetProjectDir({});
    Events().clear();
  }

  template <class W = QWidget>
  W* widget(const char* name) {
    // The search covers the widgets of every panel, so the window's panel number must match as
    // well as the name. The result is also null when the widget is not a W.
    for (QWidget* w : QApplication::allWidgets())
      if (w->objectName() == name && w->window()->property("_ovPanel").toInt() == panel)
        return qobject_cast<W*>(w);
    return nullptr;
  }

  // Pumps until `done` or about a second has passed.
  template <class Pred>
  bool PumpUntil(Pred done, double seconds = 2.0) {
    const double t0 = platform::Timer();
    while (!done()) {
      if (platform::Timer() - t0 > seconds) return false;
      platform::ProcessSystemEvents();
    }
    return true;
  }

  int panel = 0;
};

}  // namespace testsupport
