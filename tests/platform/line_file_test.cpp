// A run's record file: kept open, written in batches, and never left ending inside a line, even
// when the disk fills up part way through a batch.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sys/resource.h>

#include "../support/temp_dir.h"
#include "platform/files/line_file.h"
#include "platform/runtime/pump.h"
#include "platform/runtime/services.h"

using namespace platform;

namespace {

std::string Read(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Lines of different lengths, so a cut can fall anywhere.
std::string Line(int k) { return std::to_string(k) + "\t" + std::string(static_cast<std::size_t>(k % 5), 'x') + "\r\n"; }

// The process may write files up to `bytes` long while it lives; a longer write stops there (the
// size limit stands in for a full disk: a write that stops part way, then fails).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit saved_{};
  void (*oldHandler_)(int) = nullptr;
};

TEST(LineFile, WritesNothingUntilItsBatchIsDueThenEverything) {
  testsupport::TempDir dir;
  LineFile file;
  ASSERT_TRUE(file.open(dir / "r.dat"));
  file.append(Line(1));
  file.append(Line(2));
  EXPECT_EQ(Read(dir / "r.dat"), "");  // batched, not a write per line
  // The event pump writes the batch within a tenth of a second.
  const double t0 = Timer();
  while (Read(dir / "r.dat").empty() && Timer() - t0 < 5.0) ProcessSystemEventsUntil(t0 + 5.0);
  EXPECT_EQ(Read(dir / "r.dat"), Line(1) + Line(2));
  file.append(Line(3));
  EXPECT_EQ(file.close(), 0);
  EXPECT_EQ(Read(dir / "r.dat"), Line(1) + Line(2) + Line(3));
}

TEST(LineFile, AppendsToWhatTheFileHeld) {
  testsupport::TempDir dir;
  std::ofstream(dir / "r.dat", std::ios::binary) << "DATE\tTIME\tRAW\tTEMP\t\r\n";
  LineFile file;
  ASSERT_TRUE(file.open(dir / "r.dat"));
  file.append(Line(7));
  file.close();
  EXPECT_EQ(Read(dir / "r.dat"), "DATE\tTIME\tRAW\tTEMP\t\r\n" + Line(7));
}

TEST(LineFile, FileThatCannotBeOpenedCountsEveryLineLost) {
  testsupport::TempDir dir;
  LineFile file;
  EXPECT_FALSE(file.open(dir / "no-such-dir" / "r.dat"));
  file.append(Line(1));
  EXPECT_EQ(file.close(), 1);
  EXPECT_EQ(file.close(), 0);  // each lost line is reported once
  ASSERT_TRUE(file.open(dir / "r.dat"));
  file.append(Line(2));
  EXPECT_EQ(file.close(), 0);
}

struct FullDisk {
  const char* name;
  std::string before;  // what the file held
  int room;            // bytes the disk takes after that
  int flushEvery;      // lines per batch (0: one batch at the end)
};

class LineFileOnAFullDisk : public ::testing::TestWithParam<FullDisk> {};

TEST_P(LineFileOnAFullDisk, KeepsOnlyWholeLinesAndCountsTheRest) {
  const FullDisk& c = GetParam();
  testsupport::TempDir dir;
  const auto path = dir / "r.dat";
  std::ofstream(path, std::ios::binary) << c.before;
  constexpr int kLines = 40;
  long lost = 0;
  {
    const FileSizeLimit limit(c.before.size() + static_cast<rlim_t>(c.room));
    LineFile file;
    ASSERT_TRUE(file.open(path));
    for (int k = 1; k <= kLines; ++k) {
      file.append(Line(k));
      if (c.flushEvery > 0 && k % c.flushEvery == 0) file.flush();
    }
    lost = file.close();
  }
  // The lines that fit whole, in order; nothing of the first one that did not.
  std::string expected = c.before;
  int fitting = 0;
  while (fitting < kLines && expected.size() + Line(fitting + 1).size() <= c.before.size() + c.room)
    expected += Line(++fitting);
  EXPECT_EQ(Read(path), expected);
  EXPECT_EQ(lost, kLines - fitting);
}

INSTANTIATE_TEST_SUITE_P(
    , LineFileOnAFullDisk,
    ::testing::Values(FullDisk{"RoomEndsInsideALine", "", 100, 0},
                      FullDisk{"RoomEndsRightAfterALine", "", static_cast<int>((Line(1) + Line(2) + Line(3)).size()), 0},
                      FullDisk{"RoomEndsRightAfterALineOfAnEarlierBatch", "",
                               static_cast<int>((Line(1) + Line(2) + Line(3)).size()), 3},
                      FullDisk{"RoomForLessThanOneLine", "", 2, 0},
                      FullDisk{"NoRoomAtAll", "", 0, 0},
                      FullDisk{"RoomEndsInsideALineOfALaterBatch", "", 100, 7},
                      FullDisk{"AfterAHeader", "DATE\tTIME\tRAW\tTEMP\t\r\n", 50, 5}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
