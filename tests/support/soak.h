// Long runs against the simulated sensor: a triggered recording and a GO run, watching memory,
// open files and lost frames. Used by the soak test (short) and the benchmarks (10 minutes).
#pragma once

#include <QTimer>
#include <dirent.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "link/sensor_link.h"
#include "platform/panels/panels.h"
#include "platform/panels/runtime.h"
#include "platform/runtime/services.h"
#include "recorder/record_file.h"
#include "simulator.h"
#include "ui/panels.h"
#include "ui/window.h"

namespace testsupport {

inline long RssKiB() {
  std::ifstream status("/proc/self/status");
  std::string key;
  long value = 0;
  while (status >> key) {
    if (key == "VmRSS:") return status >> value, value;
    status.ignore(1 << 12, '\n');
  }
  return 0;
}

// What each open descriptor of this process refers to, by its number, leaving out those the
// simulated sensor holds: a stray connection to its port from another test is not the program's.
inline std::map<int, std::string> OpenFiles(sim::Simulator& sensor) {
  const std::vector<int> simulators = sensor.descriptors();
  std::map<int, std::string> files;
  if (DIR* d = opendir("/proc/self/fd")) {
    const int own = dirfd(d);
    while (const dirent* e = readdir(d)) {
      const int fd = std::atoi(e->d_name);
      if (e->d_name[0] == '.' || fd == own ||
          std::find(simulators.begin(), simulators.end(), fd) != simulators.end())
        continue;
      char target[512] = {};
      const auto link = std::string("/proc/self/fd/") + e->d_name;
      const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
      files[fd] = n > 0 ? std::string(target, static_cast<std::size_t>(n)) : "?";
    }
    closedir(d);
  }
  return files;
}

// The descriptors open in `after` that were not, or not to the same file, in `before`.
inline std::string NewFiles(const std::map<int, std::string>& before,
                            const std::map<int, std::string>& after) {
  std::string added;
  for (const auto& [fd, target] : after) {
    const auto was = before.find(fd);
    if (was == before.end() || was->second != target) added += std::to_string(fd) + " -> " + target + "\n";
  }
  return added;
}

struct SoakResult {
  std::uint64_t offered = 0;     // stream frames the sensor sent (triggered run only)
  std::size_t lines = 0;         // lines in the record file
  double rssGrowthPercent = 0;   // RSS at the end against RSS after the warm-up
  int fileGrowth = 0;            // open descriptors at the end against after the warm-up
  std::string newFiles;          // what the descriptors opened since the warm-up refer to
  long samples = 0;              // measurements of the GO run
  double cpuPercent = 0;         // of one core, this (the user-interface) thread, after the warm-up
  long wakeups = 0;              // times this thread slept and woke again, after the warm-up
  double measuredSeconds = 0;    // from the warm-up to the end
};

inline double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

// Voluntary context switches of this thread: each is a sleep that something woke.
inline long ThreadWakeups() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return u.ru_nvcsw;
}

// Runs `loop` of `window` for `seconds`; samples memory and descriptors after `warmup` seconds and
// at the end. `beforeStop` runs first when the time is up (the sensor stops streaming), the window's
// RunFlag is cleared half a second later.
inline SoakResult Soak(ui::Window& window, sim::Simulator& sensor, double seconds, double warmup, const std::function<void()>& loop,
                       const std::function<void()>& beforeStop) {
  SoakResult r;
  long rssWarm = 0;
  std::map<int, std::string> filesWarm;
  double cpuWarm = 0, timeWarm = 0;
  long wakeupsWarm = 0;
  QTimer::singleShot(static_cast<int>(warmup * 1000), [&] {
    rssWarm = RssKiB();
    filesWarm = OpenFiles(sensor);
    cpuWarm = ThreadCpuSeconds();
    wakeupsWarm = ThreadWakeups();
    timeWarm = platform::Timer();
  });
  QTimer::singleShot(static_cast<int>(seconds * 1000), [&] {
    if (beforeStop) beforeStop();
    r.rssGrowthPercent = rssWarm ? 100.0 * (RssKiB() - rssWarm) / rssWarm : 0;
    const auto filesEnd = OpenFiles(sensor);
    r.fileGrowth = static_cast<int>(filesEnd.size()) - static_cast<int>(filesWarm.size());
    r.newFiles = NewFiles(filesWarm, filesEnd);
    r.measuredSeconds = platform::Timer() - timeWarm;
    r.cpuPercent = 100.0 * (ThreadCpuSeconds() - cpuWarm) / r.measuredSeconds;
    r.wakeups = ThreadWakeups() - wakeupsWarm;
  });
  QTimer::singleShot(static_cast<int>(seconds * 1000) + 500, [&window] { window.link().Stop(); });
  loop();
  return r;
}

inline std::size_t CountLines(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::size_t n = 0;
  std::string line;
  while (std::getline(in, line)) ++n;
  return n;
}

// A triggered recording of `window` at `rate` frames/s into `file` for `seconds`.
inline SoakResult SoakTriggered(ui::Window& window, sim::Simulator& sensor, double rate, double seconds, double warmup,
                                const std::filesystem::path& file) {
  window.recorder.recordPath = file;
  std::uint64_t before = 0;
  sensor.withCore([&](sim::SensorCore& c) {
    c.setStreamRate(rate);
    c.stopStream();
    before = c.streamFramesSent();
  });
  SoakResult r = Soak(window, sensor, seconds, warmup, [&window] { window.recorder.RunTriggeredRecording(); },
                      [&] { sensor.withCore([](sim::SensorCore& c) { c.stopStream(); }); });
  sensor.withCore([&](sim::SensorCore& c) { r.offered = c.streamFramesSent() - before; });
  r.lines = CountLines(file);
  return r;
}

// A GO run of `window` for `seconds`.
inline SoakResult SoakGo(ui::Window& window, sim::Simulator& sensor, double seconds, double warmup) {
  const auto before = sensor.requestCount(sensorlink::CMD_READ_MEASUREMENT);
  SoakResult r = Soak(window, sensor, seconds, warmup, [&window] { window.data.AcquisitionLoop(); }, nullptr);
  r.samples = static_cast<long>(sensor.requestCount(sensorlink::CMD_READ_MEASUREMENT) - before);
  return r;
}

}  // namespace testsupport
