#include "platform/runtime/services.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {
std::filesystem::path projectDirOverride;
std::function<std::int64_t()> wallClockOverride;
}

double Timer() {
  using namespace std::chrono;
  static const steady_clock::time_point start = steady_clock::now();
  return duration<double>(steady_clock::now() - start).count();
}

void Sleep(unsigned milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::filesystem::path GetProjectDir() {
  if (!projectDirOverride.empty()) return projectDirOverride;
  // The kernel's bytes, not Qt's decoded text: a folder name that is not valid UTF-8 survives.
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) return exe.parent_path();
  return QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString();
}

void SetProjectDir(const std::filesystem::path& dir) { projectDirOverride = dir; }

int WriteFileReplacing(const std::filesystem::path& file, const std::string& bytes) {
  // Appended piece by piece: "." + name makes GCC 12 at -O2/-O3 warn of an overlapping copy that
  // cannot happen (-Wrestrict).
  std::string name = ".";
  name += file.filename().string();
  name += ".XXXXXX";
  std::string temp = (file.parent_path() / name).string();
  const int fd = mkstemp(temp.data());
  if (fd < 0) return -1;
  // mkstemp makes the file private; a settings file gets the usual rights.
  const mode_t mask = umask(0);
  umask(mask);
  bool ok = fchmod(fd, 0666 & ~mask) == 0;
  for (std::size_t done = 0; ok && done < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  int reason = ok ? 0 : errno;
  ok = fsync(fd) == 0 && ok;
  if (!ok && !reason) reason = errno;
  ok = close(fd) == 0 && ok;
  if (!ok && !reason) reason = errno;
  ok = ok && rename(temp.c_str(), file.c_str()) == 0;
  if (!ok && !reason) reason = errno;
  if (!ok) unlink(temp.c_str());
  errno = reason;  // the first failure, not the clean-up's
  return ok ? 0 : -1;
}
bool StandardOutputClosed() {
  // The write end of a pipe reports an error once no reader is left.
  pollfd out{STDOUT_FILENO, POLLOUT, 0};
  return poll(&out, 1, 0) == 1 && (out.revents & POLLERR) != 0;
}

bool DirectoryWritable(const std::filesystem::path& dir) { return access(dir.c_str(), W_OK) == 0; }

int GetFileInfo(const std::filesystem::path& file, std::int64_t& size) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    size = 0;
    return 0;
  }
  const auto s = std::filesystem::file_size(file, ec);
  size = ec ? 0 : static_cast<std::int64_t>(s);
  return 1;
}

DateTimeText DateTimeStr() {
  // The texts change once a second: they are built (local time, with its time-zone rules) only
  // when a clock reading falls into another second than the last one.
  static std::int64_t shownSecond = INT64_MIN;
  static DateTimeText shown;
  const std::int64_t ms = WallClockMs();
  const std::int64_t second = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
  if (second != shownSecond) {
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(second * 1000);
    shown = {now.toString(QStringLiteral("MM-dd-yyyy")).toStdString(),
             now.toString(QStringLiteral("HH:mm:ss")).toStdString()};
    shownSecond = second;
  }
  return shown;
}

std::string IsoTimestamp() {
  const QDateTime now = QDateTime::fromMSecsSinceEpoch(WallClockMs());
  const int offset = now.offsetFromUtc() / 60;
  const int minutes = offset < 0 ? -offset : offset;
  return now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toStdString() + (offset < 0 ? '-' : '+') +
         QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QChar('0')).arg(minutes % 60, 2, 10, QChar('0')).toStdString();
}

std::int64_t WallClockMs() {
  return wallClockOverride ? wallClockOverride() : QDateTime::currentMSecsSinceEpoch();
}

void SetWallClockForTest(std::function<std::int64_t()> msSinceEpoch) {
  wallClockOverride = std::move(msSinceEpoch);
}

void Shift(std::span<double> values, int by) {
  const std::size_t n = values.size();
  const std::size_t k = std::min<std::size_t>(n, static_cast<std::size_t>(by < 0 ? -by : by));
  if (by < 0) {
    std::move(values.begin() + k, values.end(), values.begin());
    std::fill(values.end() - k, values.end(), 0.0);
  } else if (by > 0) {
    std::move_backward(values.begin(), values.end() - k, values.end());
    std::fill(values.begin(), values.begin() + k, 0.0);
  }
}

}  // namespace platform
