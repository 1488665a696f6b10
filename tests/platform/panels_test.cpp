/*
 * Drives the controls of a test panel both as a program does, through the panel functions, and as
 * a user does, through simulated mouse and key input, then checks the values, events and chart
 * data that result. Tests based on PanelTest find the panel already loaded, and its callback
 * appends to the shared Events() list, which has to be cleared between steps so that a comparison
 * sees only the latest input. The panel functions address a control by number while the widget
 * lookups use its object name, so both must refer to the same control in the resource file.
 */
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <algorithm>
#include <cmath>

#include "../support/user.h"
#include "panel_fixture.h"
#include "platform/panels/chart_controls.h"
#include "platform/panels/combo.h"
#include "platform/charts/widgets.h"

using namespace platform;
using testsupport::EventRecord;
using testsupport::Events;
using testsupport::TempDir;

namespace {

class Panels : public testsupport::PanelTest {};

TEST(PanelLoad, FailuresAreNegativeAndDistinct) {
  // This test does not use the panel fixture, so it has to register the callbacks itself before
  // loading.
  RegisterCallback("CBF_Record", testsupport::CBF_Record);
  RegisterCallback("CBF_TestPanel", testsupport::CBF_Record);
  TempDir dir;
  // The text stops inside an opening tag, so the file exists but cannot be parsed.
  dir.write("broken.uir", "<ui version=\"4.0\"><widget class=\"QWidget\"");
  struct Case {
    std::filesystem::path file;
    int number;
    int expected;
  } cases[] = {
      {dir / "missing.uir", 1, -1},
      {dir / "broken.uir", 1, -1},
      {testsupport::Fixture("platform_test.uir"), 42, -2},
      {testsupport::Fixture("platform_test.uir"), 3, -3},
      {testsupport::Fixture("platform_test.uir"), 7, -4},
  };
  // A missing file and an unparsable one share -1, while the three panel numbers tried on the good
  // file give -2, -3 and -4.
  for (const auto& c : cases)
    EXPECT_EQ(LoadPanel(0, c.file, c.number), c.expected) << c.file << " panel " << c.number;
}

TEST_F(Panels, ProgramWritesRaiseNoEvent) {
  EXPECT_EQ(SetCtrlVal(panel, 2, std::uint16_t{1234}), 0);
  EXPECT_EQ(SetCtrlVal(panel, 3, "host.example"), 0);
  EXPECT_EQ(SetCtrlVal(panel, 4, 1), 0);
  EXPECT_EQ(SetCtrlVal(panel, 5, "10.0.0.1"), 0);
  EXPECT_EQ(SetCtrlVal(panel, 9, 1), 0);
  // Lets anything that was queued be delivered first; without this pass an event raised late would
  // go unnoticed.
  ProcessSystemEvents();
  EXPECT_TRUE(Events().empty());

  std::uint16_t u = 0;
  std::string s;
  // Starts at a value the ring was not given, so a read that left it untouched could not pass.
  int ring = -1;
  EXPECT_EQ(GetCtrlVal(panel, 2, u), 0);
  EXPECT_EQ(u, 1234);
  EXPECT_EQ(GetCtrlVal(panel, 5, s), 0);
  EXPECT_EQ(s, "10.0.0.1");
  EXPECT_EQ(GetCtrlVal(panel, 9, ring), 0);
  EXPECT_EQ(ring, 1);
}

TEST_F(Panels, UserInputRaisesTheEventsOfItsKind) {
  const int p = panel;
  // A left click on a plain button reports the click first and the commit after it. A right click,
  // below, reports no commit.
  QTest::mouseClick(widget<QPushButton>("Button"), Qt::LeftButton);
  EXPECT_EQ(Events(), (std::vector<EventRecord>{{p, 1, EVENT_LEFT_CLICK}, {p, 1, EVENT_COMMIT}}));

  Events().clear();
  QTest::mouseClick(widget<QPushButton>("Button"), Qt::RightButton);
  EXPECT_EQ(Events(), (std::vector<EventRecord>{{p, 1, EVENT_RIGHT_CLICK}}));

  Events().clear();
  // A toggle also changes its value, and that event comes between the click and the commit.
  QTest::mouseClick(widget<QPushButton>("Toggle"), Qt::LeftButton);
  EXPECT_EQ(Events(), (std::vector<EventRecord>{{p, 4, EVENT_LEFT_CLICK},
                                                {p, 4, EVENT_VAL_CHANGED},
                                                {p, 4, EVENT_COMMIT}}));

  // A number commits on Enter, not on each keystroke.
  Events().clear();
  auto* spin = widget<QSpinBox>("Number");
  spin->setFocus();
  // Selecting everything first makes the typed digits replace the old number instead of being
  // added to it.
  spin->selectAll();
  QTest::keyClicks(spin, "42");
  EXPECT_TRUE(Events().empty());
  QTest::keyClick(spin, Qt::Key_Return);
  EXPECT_EQ(Events(), (std::vector<EventRecord>{{p, 2, EVENT_VAL_CHANGED}, {p, 2, EVENT_COMMIT}}));

  // An arrow step commits at once.
  Events().clear();
  QTest::keyClick(spin, Qt::Key_Up);
  EXPECT_EQ(Events(), (std::vector<EventRecord>{{p, 2, EVENT_VAL_CHANGED}, {p, 2, EVENT_COMMIT}}));
  std::uint16_t u = 0;
  GetCtrlVal(panel, 2, u);
  // The step up starts from the 42 committed above, which gives 43.
  EXPECT_EQ(u, 43);

  // Clicks on the chart reach its callback.
  Events().clear();
  QTest::mouseDClick(widget("Chart"), Qt::LeftButton);
  ASSERT_FALSE(Events().empty());
  // Only the last event is compared, because a double click may be preceded by the events of its
  // single clicks.
  EXPECT_EQ(Events().back(), (EventRecord{p, 7, EVENT_LEFT_DOUBLE_CLICK}));
}

// A list choice always commits, and is a change only when it picks another item. A typed server
// name commits when confirmed with Enter or left with Tab, once however the edit ends.
TEST_F(Panels, ChoicesAndTypedTextsCommitOnce) {
  namespace user = testsupport::user;
  const int p = panel;
  // Keeps only value changes and commits, so clicks and other input events do not matter, and
  // empties the list so that the next check starts afresh.
  auto valueEvents = [] {
    std::vector<EventRecord> kept;
    for (const auto& e : Events())
      if (e.event == EVENT_VAL_CHANGED || e.event == EVENT_COMMIT) kept.push_back(e);
    Events().clear();
    return kept;
  };
  user::Choose(p, 9, 1);
  EXPECT_EQ(valueEvents(), (std::vector<EventRecord>{{p, 9, EVENT_VAL_CHANGED}, {p, 9, EVENT_COMMIT}}));
  // Choosing the item that is already selected gives a commit without a change.
  user::Choose(p, 9, 1);
  EXPECT_EQ(valueEvents(), (std::vector<EventRecord>{{p, 9, EVENT_COMMIT}}));

  // A name that is not in the list gives a commit alone; a name picked from the list gives a
  // change as well.
  const std::vector<EventRecord> committed{{p, 5, EVENT_COMMIT}};
  const std::vector<EventRecord> picked{{p, 5, EVENT_VAL_CHANGED}, {p, 5, EVENT_COMMIT}};
  Combo_NewComboBox(p, 5);
  Combo_InsertComboItem(p, 5, -1, "first.example");
  Combo_InsertComboItem(p, 5, -1, "listed.example");
  user::Type(p, 5, "typed.example");
  // Typing alone commits nothing; the edit has to be ended first.
  EXPECT_TRUE(valueEvents().empty());
  user::Key(Qt::Key_Tab);
  EXPECT_EQ(valueEvents(), committed);
  user::Type(p, 5, "other.example");
  user::Key(Qt::Key_Return);
  EXPECT_EQ(valueEvents(), committed);
  user::Key(Qt::Key_Tab);  // nothing new to commit
  EXPECT_TRUE(valueEvents().empty());
  user::Type(p, 5, "listed.example");  // Enter on a name the list holds picks it: one commit
  user::Key(Qt::Key_Return);
  EXPECT_EQ(valueEvents(), picked);
  user::Type(p, 5, "first.example");  // completed from the list as it is typed; Tab picks it
  user::Key(Qt::Key_Tab);
  EXPECT_EQ(valueEvents(), picked);
  std::string text;
  GetCtrlVal(p, 5, text);
  EXPECT_EQ(text, "first.example");
}

TEST_F(Panels, ClosingTheWindowAsksThePanelCallback) {
  widget("TESTP")->close();
  // Control number 0 stands for the panel itself.
  EXPECT_EQ(Events(), (std::vector<EventRecord>{{panel, 0, EVENT_CLOSE}}));
  EXPECT_TRUE(widget("TESTP")->isVisible());  // the program decides
}

TEST_F(Panels, AttributesAndGeometry) {
  int v = -1;
  EXPECT_EQ(SetCtrlAttribute(panel, 1, CtrlAttr::Dimmed, 1), 0);
  EXPECT_FALSE(widget("Button")->isEnabled());
  GetCtrlAttribute(panel, 1, CtrlAttr::Dimmed, v);
  EXPECT_EQ(v, 1);
  SetCtrlAttribute(panel, 1, CtrlAttr::Dimmed, 0);
  EXPECT_TRUE(widget("Button")->isEnabled());

  // The three colour bytes are equal, so their order plays no part here. The style sheet is
  // searched for the lower-case form.
  SetCtrlAttribute(panel, 1, CtrlAttr::ButtonColor, 0xC0C0C0);
  GetCtrlAttribute(panel, 1, CtrlAttr::ButtonColor, v);
  EXPECT_EQ(v, 0xC0C0C0);
  EXPECT_NE(widget("Button")->styleSheet().indexOf("#c0c0c0"), -1);

  SetCtrlAttribute(panel, 3, CtrlAttr::Visible, 0);
  EXPECT_FALSE(widget("Text")->isVisible());

  // Both setters take the vertical value first: top 50 and left 100, then height 548 and width
  // 790. The list compared below is in the order left, top, width, height.
  SetPanelPos(panel, 50, 100);
  SetPanelSize(panel, 548, 790);
  int left = 0, top = 0, width = 0, height = 0;
  GetPanelAttribute(panel, PanelAttr::Left, left);
  GetPanelAttribute(panel, PanelAttr::Top, top);
  GetPanelAttribute(panel, PanelAttr::Width, width);
  GetPanelAttribute(panel, PanelAttr::Height, height);
  EXPECT_EQ((std::vector<int>{left, top, width, height}), (std::vector<int>{100, 50, 790, 548}));

  // An unknown control on a valid panel gives -2, and an unknown panel gives -1.
  EXPECT_EQ(SetCtrlVal(panel, 99, 1), -2);
  EXPECT_EQ(SetCtrlVal(9999, 1, 1), -1);

  // NewCtrl returns the number of the new control, which then works in GetCtrlVal like one loaded
  // from the file.
  const int label = NewCtrl(panel, CtrlStyle::TextMessage, "Example Ltd.", 5, 300);
  ASSERT_GT(label, 0);
  std::string text;
  GetCtrlVal(panel, label, text);
  EXPECT_EQ(text, "Example Ltd.");
}

TEST_F(Panels, ChildPanelsFollowTheirParent) {
  // The first argument is the parent's handle; the fixture passes 0 there for a panel without a
  // parent.
  const int child = LoadPanel(panel, "platform_test.uir", 2);
  ASSERT_GT(child, 0);
  SetPanelPos(child, 93, 8);
  DisplayPanel(child);
  int top = 0, left = 0;
  GetPanelAttribute(child, PanelAttr::Top, top);
  GetPanelAttribute(child, PanelAttr::Left, left);
  EXPECT_EQ(top, 93);
  EXPECT_EQ(left, 8);
  // Discarding the parent takes the child with it, so the child's handle is now refused with -1,
  // just like an unknown panel.
  DiscardPanel(panel);
  EXPECT_EQ(DisplayPanel(child), -1);
  panel = LoadPanel(0, "platform_test.uir", 1);  // for TearDown
}

TEST_F(Panels, ComboListKeepsTheFieldText) {
  ASSERT_EQ(Combo_NewComboBox(panel, 5), 0);
  SetCtrlVal(panel, 5, "typed.example");
  Combo_InsertComboItem(panel, 5, -1, "b.example");
  // Index 0 inserts in front and -1 appends, so the list ends up as a, b, c, with b.example at
  // index 1 and c.example at index 2.
  Combo_InsertComboItem(panel, 5, 0, "a.example");
  Combo_InsertComboItem(panel, 5, -1, "c.example");
  int count = 0, index = 0;
  std::string s;
  Combo_GetComboAttribute(panel, 5, ComboAttr::ItemCount, count);
  EXPECT_EQ(count, 3);
  Combo_GetValueFromIndex(panel, 5, 1, s);
  EXPECT_EQ(s, "b.example");
  EXPECT_EQ(Combo_GetIndexFromValue(panel, 5, index, "c.example"), 0);
  EXPECT_EQ(index, 2);
  EXPECT_LT(Combo_GetIndexFromValue(panel, 5, index, "nowhere"), 0);
  // A count of -1 deletes from index 1 to the end, which removes two of the three items and leaves
  // one.
  Combo_DeleteComboItem(panel, 5, 1, -1);
  Combo_GetComboAttribute(panel, 5, ComboAttr::ItemCount, count);
  EXPECT_EQ(count, 1);
  GetCtrlVal(panel, 5, s);
  // Neither the inserts nor the deletion may touch the text in the field, even though that text
  // was never in the list.
  EXPECT_EQ(s, "typed.example");
  EXPECT_TRUE(Events().empty());
}

// An open list is as wide as its longest entry wherever it was put, and as narrow again once only
// short entries are left: a device's name cut off is no help in choosing.
TEST_F(Panels, AnOpenListIsAsWideAsItsLongestEntry) {
  auto* ring = widget<QComboBox>("Ring");
  ASSERT_NE(ring, nullptr);
  const QString longest = "COM17  /dev/ttyUSB0  FTDI USB serial converter, serial number A10KZ3P7";
  // The width is read while the list is open, since opening is the moment at which it has to fit
  // the entries.
  const auto open = [ring] {
    ring->showPopup();
    const int width = ring->view()->width();
    ring->hidePopup();
    return width;
  };
  // Covers the long entry appended, put first and put second. The list is rebuilt each time so
  // that no earlier width can help.
  for (int at : {-1, 0, 1}) {
    SCOPED_TRACE(at);
    ClearListCtrl(panel, 9);
    for (int port = 1; port <= 4; ++port) InsertListItem(panel, 9, -1, "COM" + std::to_string(port), port);
    InsertListItem(panel, 9, at, longest.toStdString(), 17);
    EXPECT_GT(open(), ring->view()->fontMetrics().horizontalAdvance(longest));
  }
  ClearListCtrl(panel, 9);
  // The same control now holds short entries only, so a width that could grow but never shrink
  // would fail here.
  for (int port = 1; port <= 4; ++port) InsertListItem(panel, 9, -1, "COM" + std::to_string(port), port);
  EXPECT_LT(open(), ring->view()->fontMetrics().horizontalAdvance(longest));
}

TEST_F(Panels, StripChartKeepsItsNewestPointsAndGraphGrowsByPoints) {
  // Two traces, four points per screen: six interleaved points push the oldest out.
  const double values[] = {1, 10, 2, 20, 3, 30, 4, 40, 5, 50, 6, 60};
  // Twelve values for two traces are six points each. With room for four, points 1 and 2 go and 3
  // to 6 stay.
  EXPECT_EQ(PlotStripChart(panel, 7, values), 0);
  auto* chart = dynamic_cast<detail::StripChart*>(widget("Chart"));
  ASSERT_NE(chart, nullptr);
  for (int t = 0; t < 2; ++t) {
    std::vector<double> shown;
    for (auto it = chart->graph(t)->data()->constBegin(); it != chart->graph(t)->data()->constEnd(); ++it)
      shown.push_back(it->value);
    EXPECT_EQ(shown, (t == 0 ? std::vector<double>{3, 4, 5, 6} : std::vector<double>{30, 40, 50, 60}));
  }
  // Traces are numbered from 1 in this call, unlike the graph index above, so 2 is the last trace
  // and 3 is refused.
  EXPECT_EQ(SetTraceAttribute(panel, 7, 2, TraceAttr::LineStyle, LINE_DASHED), 0);
  EXPECT_LT(SetTraceAttribute(panel, 7, 3, TraceAttr::Color, 0xFF0000), 0);

  // Joined segments of one colour add one point each; a jump starts a new piece.
  std::uint16_t x[2] = {0, 1}, y[2] = {5, 6};
  const int plot = PlotXY(panel, 8, x, y, 0x00FF00);
  EXPECT_GT(plot, 0);
  for (std::uint16_t i = 1; i < 100; ++i) {
    const std::uint16_t nx[2] = {i, static_cast<std::uint16_t>(i + 1)};
    const std::uint16_t ny[2] = {static_cast<std::uint16_t>(i + 5), static_cast<std::uint16_t>(i + 6)};
    // Each segment starts where the previous one ended, so the call extends the existing plot and
    // returns the same number.
    EXPECT_EQ(PlotXY(panel, 8, nx, ny, 0x00FF00), plot);
  }
  // The first segment brings two points and the 99 that follow bring one each: 2 + 99 = 101.
  EXPECT_EQ(GraphPointCount(panel, 8), 101);
  // Passing -1 deletes every plot of the graph.
  EXPECT_EQ(DeleteGraphPlot(panel, 8, -1), 0);
  EXPECT_EQ(GraphPointCount(panel, 8), 0);
}

// A long recording: x wraps from 65535 to 0 again and again. The graph's memory stays bounded,
// and within every envelope step (finer than a pixel) it still draws exactly the lowest and highest
// y the recording had there.
TEST_F(Panels, GraphKeepsEveryExtremeInBoundedMemory) {
  auto* graph = dynamic_cast<detail::Graph*>(widget("Graph"));
  ASSERT_NE(graph, nullptr);
  constexpr int kX = 65536, kStep = detail::Graph::kEnvelopeStep, kSteps = kX / kStep;
  // Each step starts with its extremes reversed, so the first value seen there replaces both.
  std::vector<std::uint16_t> low(kSteps, 65535), high(kSteps, 0);
  // A fixed seed and unsigned arithmetic, which wraps by definition, make every run plot the same
  // recording.
  std::uint32_t seed = 1;
  std::uint16_t x[2] = {0, 0}, y[2] = {0, 0};
  // The last x, y and seed live outside the lambda, so a second call continues the recording where
  // the first one stopped.
  auto plot = [&](long points) {
    for (long i = 0; i < points; ++i) {
      seed = seed * 1664525u + 1013904223u;
      // Ordinary values lie between 2000 and 2199, well away from the spikes at 0 and 4095, so a
      // lost spike changes the extreme of its step.
      std::uint16_t value = static_cast<std::uint16_t>(2000 + (seed >> 16) % 200);
      if (seed % 9973 == 0) value = static_cast<std::uint16_t>((seed >> 8) % 2 ? 4095 : 0);  // rare spikes
      x[0] = x[1];
      // The cast brings 65535 + 1 back to 0, which starts the next pass over the same x range.
      x[1] = static_cast<std::uint16_t>(x[1] + 1);
      y[0] = y[1];
      y[1] = value;
      // In a lambda this assertion ends only the lambda; the test itself goes on after the call.
      ASSERT_GT(PlotXY(panel, 8, x, y, 0x00FF00), 0);
      // Only the new end point is recorded, because the segment's start was the previous end. The
      // extremes build up over all passes.
      low[x[1] / kStep] = std::min(low[x[1] / kStep], value);
      high[x[1] / kStep] = std::max(high[x[1] / kStep], value);
    }
  };
  auto drawn = [&] {  // per step, the lowest and highest y of every point of every line
    std::vector<double> dLow(kSteps, 1e9), dHigh(kSteps, -1e9);
    for (int g = 0; g < graph->graphCount(); ++g)
      for (auto p = graph->graph(g)->data()->constBegin(); p != graph->graph(g)->data()->constEnd(); ++p) {
        // A NaN value marks a gap in a line and is not a drawn point.
        if (std::isnan(p->value)) continue;
        const auto at = static_cast<std::size_t>(p->key) / kStep;
        dLow[at] = std::min(dLow[at], p->value);
        dHigh[at] = std::max(dHigh[at], p->value);
      }
    int wrong = 0;
    for (int i = 1; i < kSteps; ++i)  // step 0 also holds the first point's line of zero length
      wrong += dLow[i] != low[i] || dHigh[i] != high[i];
    return wrong;
  };
  // Allows two points for each step, its lowest and highest, plus a fixed allowance, so the limit
  // does not depend on how long the recording is.
  constexpr int kBound = 2 * kSteps + 2 * detail::Graph::kFullPoints + 4;  // envelope, newest points
  // Three full passes and 100 more points end a little way into a fourth pass, so old and new data
  // share the x range.
  plot(3L * kX + 100);
  const int afterThreeWraps = GraphPointCount(panel, 8);
  EXPECT_LE(afterThreeWraps, kBound);
  EXPECT_EQ(drawn(), 0);
  // The recording grows by more than five further passes, yet the same bound has to hold.
  plot(5L * kX + 30000);
  EXPECT_LE(GraphPointCount(panel, 8), kBound);
  EXPECT_EQ(drawn(), 0);
  // Makes sure that spikes of both kinds did occur; without them the checks above would say little
  // about rare extremes.
  EXPECT_EQ(std::count(high.begin(), high.end(), 4095) > 0 && std::count(low.begin(), low.end(), 0) > 0, true);

  // Segments that stay at one x do not grow a line without end either.
  EXPECT_EQ(DeleteGraphPlot(panel, 8, -1), 0);
  // The y values climb to 4095 and start again at 0. Each segment is plotted twice, which makes
  // 100000 segments at x = 5, and the second copy does not start where the first one ended.
  for (std::uint16_t i = 0; i < 50000; ++i) {
    const std::uint16_t sx[2] = {5, 5}, sy[2] = {static_cast<std::uint16_t>(i % 4096),
                                               static_cast<std::uint16_t>((i + 1) % 4096)};
    PlotXY(panel, 8, sx, sy, 0x00FF00);
    PlotXY(panel, 8, sx, sy, 0x00FF00);
  }
  EXPECT_LE(GraphPointCount(panel, 8), kBound);
}

}  // namespace
