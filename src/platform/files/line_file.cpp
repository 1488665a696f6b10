#include "platform/files/line_file.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {
constexpr auto kMaxDelay = std::chrono::milliseconds(100);
}

struct LineFile::Impl {
  int fd = -1;
  std::filesystem::path path;
  std::string queued;
  std::chrono::steady_clock::time_point oldestQueued;
  long lost = 0;
  int firstError = 0;
  QTimer timer;
};

LineFile::LineFile() : d_(std::make_unique<Impl>()) {
  d_->timer.setSingleShot(true);
  QObject::connect(&d_->timer, &QTimer::timeout, [this] { flush(); });
}

LineFile::~LineFile() { close(); }

bool LineFile::open(const std::filesystem::path& file) {
  const long lost = close();
  d_->lost = lost;  // still to be reported by the next close()
  d_->firstError = 0;
  d_->fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (d_->fd < 0) return false;
  d_->path = file;
  return true;
}

bool LineFile::isOpen() const { return d_->fd >= 0; }

const std::filesystem::path& LineFile::path() const { return d_->path; }

void LineFile::append(std::string_view line) {
  if (d_->fd < 0) {
    ++d_->lost;
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  if (d_->queued.empty()) {
    d_->oldestQueued = now;
    // The timer needs an event loop; a program without one still flushes on the next append.
    if (QCoreApplication::instance()) d_->timer.start(kMaxDelay);
  }
  d_->queued.append(line);
  if (now - d_->oldestQueued >= kMaxDelay) flush();
}

void LineFile::flush() {
  d_->timer.stop();
  std::string& q = d_->queued;
  if (q.empty() || d_->fd < 0) return;
  const off_t end = lseek(d_->fd, 0, SEEK_END);
  std::size_t done = 0;
  while (done < q.size()) {
    const ssize_t n = write(d_->fd, q.data() + done, q.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && d_->firstError == 0) d_->firstError = errno;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (done < q.size()) {
    // Keep the lines that went out whole; the rest of the batch is lost, and counted.
    const std::size_t lastEnd = done == 0 ? std::string::npos : q.rfind('\n', done - 1);
    const std::size_t kept = lastEnd == std::string::npos ? 0 : lastEnd + 1;
    if (end >= 0) {
      // Should even the cut fail there is nothing more to try; the lines count as lost either way.
      [[maybe_unused]] const int cut = ftruncate(d_->fd, end + static_cast<off_t>(kept));
    }
    d_->lost += static_cast<long>(std::count(q.begin() + static_cast<std::ptrdiff_t>(kept), q.end(), '\n'));
  }
  q.clear();
}

long LineFile::lost() const { return d_->lost; }

int LineFile::firstError() const { return d_->firstError; }

long LineFile::close() {
  if (d_->fd >= 0) {
    flush();
    ::close(d_->fd);
    d_->fd = -1;
  }
  return std::exchange(d_->lost, 0);
}

}  // namespace platform
