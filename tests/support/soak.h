// Long runs against the simulated sensor: a triggered recording and a GO run, watching memory,
// open files and lost frames. Used by the soak test (short) and the benchmarks (10 minutes).
#pragma once

#include <QTimer>
#include <dirent.h>
#include <sys/resource.h>
#include <time.h>
#include <filesystem>
#include <fstream>
#include <string>

#include "link/sensor_link.h"
#include "platform/panels/panels.h"
#include "platform/panels/runtime.h"
#include "platform/runtime/services.h"
#include "recorder/record_file.h"
#include "simulator.h"
#include "ui/data_page.h"
#include "ui/panels.h"
#include "ui/recorder_page.h"
#include "ui/report_on_pages.h"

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

inline int OpenFiles() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  return n;
}

struct SoakResult {
  std::uint64_t offered = 0;     // stream frames the sensor sent (triggered run only)
  std::size_t lines = 0;         // lines in the record file
  double rssGrowthPercent = 0;   // RSS at the end against RSS after the warm-up
  int fileGrowth = 0;            // open descriptors at the end against after the warm-up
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

// Runs `loop` for `seconds`; samples memory and descriptors after `warmup` seconds and at the end.
// `beforeStop` runs first when the time is up (the sensor stops streaming), the RunFlag is cleared
// half a second later.
inline SoakResult Soak(double seconds, double warmup, const std::function<void()>& loop,
                       const std::function<void()>& beforeStop) {
  SoakResult r;
  long rssWarm = 0;
  int filesWarm = 0;
  double cpuWarm = 0, timeWarm = 0;
  long wakeupsWarm = 0;
  QTimer::singleShot(static_cast<int>(warmup * 1000), [&] {
    rssWarm = RssKiB();
    filesWarm = OpenFiles();
    cpuWarm = ThreadCpuSeconds();
    wakeupsWarm = ThreadWakeups();
    timeWarm = platform::Timer();
  });
  QTimer::singleShot(static_cast<int>(seconds * 1000), [&] {
    if (beforeStop) beforeStop();
    r.rssGrowthPercent = rssWarm ? 100.0 * (RssKiB() - rssWarm) / rssWarm : 0;
    r.fileGrowth = OpenFiles() - filesWarm;
    r.measuredSeconds = platform::Timer() - timeWarm;
    r.cpuPercent = 100.0 * (ThreadCpuSeconds() - cpuWarm) / r.measuredSeconds;
    r.wakeups = ThreadWakeups() - wakeupsWarm;
  });
  QTimer::singleShot(static_cast<int>(seconds * 1000) + 500, [] { ui::Sensor().runFlag = 0; });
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

// A triggered recording at `rate` frames/s into `file` for `seconds`.
inline SoakResult SoakTriggered(sim::Simulator& sensor, double rate, double seconds, double warmup,
                                const std::filesystem::path& file) {
  recorder::state.recordPath = file;
  std::uint64_t before = 0;
  sensor.withCore([&](sim::SensorCore& c) {
    c.setStreamRate(rate);
    c.stopStream();
    before = c.streamFramesSent();
  });
  SoakResult r = Soak(seconds, warmup, ui::RunTriggeredRecording,
                      [&] { sensor.withCore([](sim::SensorCore& c) { c.stopStream(); }); });
  sensor.withCore([&](sim::SensorCore& c) { r.offered = c.streamFramesSent() - before; });
  r.lines = CountLines(file);
  return r;
}

// A GO run for `seconds`.
inline SoakResult SoakGo(sim::Simulator& sensor, double seconds, double warmup) {
  const auto before = sensor.requestCount(sensorlink::CMD_READ_MEASUREMENT);
  SoakResult r = Soak(seconds, warmup, ui::AcquisitionLoop, nullptr);
  r.samples = static_cast<long>(sensor.requestCount(sensorlink::CMD_READ_MEASUREMENT) - before);
  return r;
}

}  // namespace testsupport
