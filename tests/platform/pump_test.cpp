// The event pump: callbacks nest inside ProcessSystemEvents and inside modal popups; popups can be
// scripted.
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <csignal>

#include "panel_fixture.h"
#include "platform/runtime/pump.h"

using namespace platform;
using testsupport::Events;

namespace {

class Pump : public testsupport::PanelTest {};

TEST_F(Pump, CallbacksRunNestedInsideAWaitLoop) {
  // While the test "waits" by pumping, a click on the other button is delivered to its callback.
  QTimer::singleShot(20, [this] { QTest::mouseClick(widget<QPushButton>("Other"), Qt::LeftButton); });
  const bool clicked = PumpUntil([] {
    for (const auto& e : Events())
      if (e.control == 11 && e.event == EVENT_COMMIT) return true;
    return false;
  });
  EXPECT_TRUE(clicked);
}

TEST_F(Pump, CallbacksRunWhileAModalPopupIsOpen) {
  // A real message box: while it is open another control's callback still runs, then it closes.
  QTimer::singleShot(50, [this] {
    QTest::mouseClick(widget<QPushButton>("Other"), Qt::LeftButton);
    if (QWidget* box = QApplication::activeModalWidget()) box->close();
  });
  QTimer::singleShot(3000, [] {  // never leave the test hanging on the box
    if (QWidget* box = QApplication::activeModalWidget()) box->close();
  });
  MessagePopup("INFO!", "nested");
  bool sawCommit = false;
  for (const auto& e : Events()) sawCommit = sawCommit || (e.control == 11 && e.event == EVENT_COMMIT);
  EXPECT_TRUE(sawCommit);
}

TEST_F(Pump, ScriptedPopupsAreLoggedAndAnswered) {
  ScriptPopups(true);
  QueueConfirmAnswer(1);
  QueueFileSelectAnswer(2, "/tmp/new.dat");
  std::filesystem::path path = "/tmp";
  EXPECT_EQ(MessagePopup("ATTENTION!", "text\nline"), 0);
  EXPECT_EQ(ConfirmPopup("INFO!", "Overwrite?"), 1);
  EXPECT_EQ(ConfirmPopup("INFO!", "again"), 0);  // queue empty: no
  EXPECT_EQ(FileSelectPopup({"RecordFile.dat", "*.dat", "FILENAME!", "OK"}, path), 2);
  EXPECT_EQ(path, "/tmp/new.dat");
  EXPECT_EQ(FileSelectPopup({"RecordFile.dat", "*.dat", "FILENAME!", "OK"}, path), 0);
  EXPECT_EQ(path, "/tmp/new.dat");  // nothing chosen leaves the path

  const auto log = TakePopupLog();
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[0].kind, "message");
  EXPECT_EQ(log[0].title, "ATTENTION!");
  EXPECT_EQ(log[0].text, "text\nline");
  EXPECT_EQ(log[1].kind, "confirm");
  EXPECT_EQ(log[3].title, "FILENAME!");
  EXPECT_TRUE(TakePopupLog().empty());
}

TEST(EventLoop, QuitEndsRunUserInterfaceWithItsCode) {
  QTimer::singleShot(10, [] { QuitUserInterface(7); });
  EXPECT_EQ(RunUserInterface(), 7);
  QuitUserInterface(3);  // asked before the loop runs: it returns at once
  EXPECT_EQ(RunUserInterface(), 3);
}

// The first SIGINT or SIGTERM is the program's to clean up after; a second one, while it still
// cleans up, ends the process at once. Each case runs in a child process of its own.
TEST(Interrupt, FirstSignalIsHandedToTheProgramASecondEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  static int stops = 0;
  for (const int signal : {SIGINT, SIGTERM}) {
    EXPECT_EXIT(
        {
          StopOnInterrupt([] { ++stops; });
          std::raise(signal);
          for (int i = 0; i < 100 && stops == 0; ++i) ProcessSystemEvents();
          std::_Exit(InterruptSignal() == signal && stops == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(
        {
          StopOnInterrupt([] {});
          std::raise(signal);
          std::raise(signal);
          std::_Exit(0);
        },
        ::testing::KilledBySignal(signal), "");
  }
}

}  // namespace
