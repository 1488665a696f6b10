/*
 * Answers time, path, file-size and array-shift requests through independent free functions. The
 * state a caller can set is two file-local overrides, one for the program directory and one for
 * the wall clock that DateTimeStr reads. Timer runs on the steady clock and ignores both.
 */
#include "services.h"

#include <QCoreApplication>
#include <QDateTime>
#include <algorithm>
#include <chrono>
#include <thread>

namespace platform {
namespace {
std::filesystem::path projectDirOverride;
std::function<std::int64_t()> wallClockOverride;
}

double Timer() {
  using namespace std::chrono;
  // The first call fixes the zero point, so readings compare only within one process.
  static const steady_clock::time_point start = steady_clock::now();
  return duration<double>(steady_clock::now() - start).count();
}

void Sleep(unsigned milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::filesystem::path GetProjectDir() {
  if (!projectDirOverride.empty()) return projectDirOverride;
  return QCoreApplication::applicationDirPath().toStdString();
}

void SetProjectDir(const std::filesystem::path& dir) { projectDirOverride = dir; }

int GetFileInfo(const std::filesystem::path& file, std::int64_t& size) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    size = 0;
    return 0;
  }
  const auto s = std::filesystem::file_size(file, ec);
  // A file can vanish after the check above; size is then 0 while the result stays 1.
  size = ec ? 0 : static_cast<std::int64_t>(s);
  return 1;
}

DateTimeText DateTimeStr() {
  const QDateTime now = wallClockOverride ? QDateTime::fromMSecsSinceEpoch(wallClockOverride())
                                          : QDateTime::currentDateTime();
  return {now.toString(QStringLiteral("MM-dd-yyyy")).toStdString(),
          now.toString(QStringLiteral("HH:mm:ss")).toStdString()};
}

void SetWallClockForTest(std::function<std::int64_t()> msSinceEpoch) {
  wallClockOverride = std::move(msSinceEpoch);
}

void Shift(std::span<double> values, int by) {
  const std::size_t n = values.size();
  // Capped at the length: shifting 3 values by 5 gives k = 3 and clears them all.
  const std::size_t k = std::min<std::size_t>(n, static_cast<std::size_t>(by < 0 ? -by : by));
  if (by < 0) {
    std::move(values.begin() + k, values.end(), values.begin());
    std::fill(values.end() - k, values.end(), 0.0);
  } else if (by > 0) {
    // Works from the back because the ranges overlap: {1, 2, 3} by 1 becomes {0, 1, 2}.
    std::move_backward(values.begin(), values.end() - k, values.end());
    std::fill(values.begin(), values.begin() + k, 0.0);
  }
}

}  // namespace platform
