// A shortened soak: a triggered recording and a GO run, each long enough to settle, then watched.
#include "../support/app_fixture.h"
#include "../support/soak.h"

using namespace sensorlink;
using testsupport::AppTest;

namespace {

constexpr double kSeconds = 20, kWarmup = 5;

TEST_F(AppTest, SoakTriggeredRecordingLosesNothingAndStaysFlat) {
  Connect(RS232);
  const auto r = testsupport::SoakTriggered(*simulator, 320, kSeconds, kWarmup, programDir / "soak.dat");
  EXPECT_GT(r.offered, 320u * (kSeconds - 1));
  EXPECT_EQ(r.lines, r.offered);
  EXPECT_LT(r.rssGrowthPercent, 10.0);
  EXPECT_LE(r.fileGrowth, 0);
}

TEST_F(AppTest, SoakGoRunStaysFlat) {
  Connect(TCPIP);
  const auto r = testsupport::SoakGo(*simulator, kSeconds, kWarmup);
  EXPECT_GT(r.samples, 50 * kSeconds);
  EXPECT_LT(r.rssGrowthPercent, 10.0);
  EXPECT_LE(r.fileGrowth, 0);
  EXPECT_NE(Status(ui::panels.datap, ui::DATAP_STATUS), "TIMEOUT");
}

}  // namespace
