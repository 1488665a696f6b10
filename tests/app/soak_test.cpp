// A shortened soak: a triggered recording and a GO run, each long enough to settle, then watched.
#include "../support/app_fixture.h"
#include "../support/soak.h"

using namespace sensorlink;
using testsupport::AppTest;

namespace {

constexpr double kSeconds = 20, kWarmup = 5;

// AddressSanitizer holds freed memory back in a quarantine, so memory grows there by design; the
// sanitized run checks the accesses, the normal run checks that memory stays flat.
#ifdef __SANITIZE_ADDRESS__
constexpr double kMaxRssGrowthPercent = 1000;
#else
constexpr double kMaxRssGrowthPercent = 10;
#endif

TEST_F(AppTest, SoakTriggeredRecordingLosesNothingAndStaysFlat) {
  Connect(RS232);
  const auto r = testsupport::SoakTriggered(W(), *simulator, 320, kSeconds, kWarmup, programDir / "soak.dat");
  EXPECT_GT(r.offered, 320u * (kSeconds - 1));
  EXPECT_EQ(r.lines, r.offered);
  EXPECT_LT(r.rssGrowthPercent, kMaxRssGrowthPercent);
  EXPECT_LE(r.fileGrowth, 0) << r.newFiles;
}

TEST_F(AppTest, SoakGoRunStaysFlat) {
  Connect(TCPIP);
  const auto r = testsupport::SoakGo(W(), *simulator, kSeconds, kWarmup);
  EXPECT_GT(r.samples, 50 * kSeconds);
  EXPECT_LT(r.rssGrowthPercent, kMaxRssGrowthPercent);
  EXPECT_LE(r.fileGrowth, 0) << r.newFiles;
  EXPECT_NE(Status(W().panels.datap, ui::DATAP_STATUS), "TIMEOUT");
}

}  // namespace
