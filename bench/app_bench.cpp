/*
 * Runs the real window and its loops against a simulated sensor and passes each result to the
 * caller's print function as a name and a number. A run builds a fresh window and, except for the
 * graph figures, a simulator; if either cannot start, the run returns without printing. The sensor
 * is connected by filling in the interface panel's controls and calling the link, as opposed to a
 * shortcut past the panel. The window is created before the sensor, so on return the serial port
 * is closed and the simulator gone before the window shuts down. The device override and the popup
 * scripting live outside these objects and are therefore undone explicitly.
 */
#include "app_bench.h"

#include <QAbstractButton>
#include <QTimer>
#include <malloc.h>

#include <ctime>
#include <fstream>
#include <memory>

#include "link/sensor_link.h"
#include "platform/panels/panel_registry.h"
#include "platform/panels/panels.h"
#include "platform/panels/runtime.h"
#include "platform/transport/serial.h"
#include "platform/runtime/services.h"
#include "simulator.h"
#include "ui/panels.h"
#include "platform/panels/chart_controls.h"
#include "recorder/record_file.h"
#include "platform/panels/popups.h"
#include "soak.h"
#include "temp_dir.h"
#include "ui/window.h"
#include <cmath>

namespace bench {
namespace {

constexpr int kComPort = 47;

// The process clock adds up the CPU time of all threads in this process. Only differences between
// two calls mean anything here.
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}


// The main window with its pages, shown (offscreen when there is no display).
class Program {
 public:
  // A failed load leaves ok_ false and skips the panel calls. The destructor still shuts the
  // window down, so callers only have to test ok() before using the panels.
  Program() {
    ok_ = window_.LoadPanels();
    if (!ok_) return;
    window_.ShowPage(ui::PAGE_PARAMETERS);
    platform::DisplayPanel(window_.panels.datap);
    platform::DisplayPanel(window_.panels.mainp);
  }
  ~Program() { window_.ShutDown(); }
  bool ok() const { return ok_; }
  ui::Window& window() { return window_; }

 private:
  ui::Window window_;
  bool ok_ = false;
};

// Runs `loop` until `seconds` have passed, then clears the window's RunFlag as STOP does.
void RunFor(ui::Window& window, double seconds, const std::function<void()>& loop) {
  // The timer fires only while `loop` processes events, so `loop` has to do that itself or it
  // never sees the stop. As a local, the timer is gone on return and cannot stop a later run.
  QTimer stop;
  stop.setSingleShot(true);
  QObject::connect(&stop, &QTimer::timeout, [&window] { window.link().Stop(); });
  stop.start(static_cast<int>(seconds * 1000));
  loop();
}

// The simulator on TCP and a pty, and the program connected to it by the given interface.
struct Sensor {
  // Long runs keep no frames in memory, so the figures measure the program, not the simulator.
  explicit Sensor(bool memoryLog = true)
      : simulator([memoryLog] {
          sim::Options o;
          // With port 0 the real port is known only after the start; connect() asks the simulator
          // for it through tcpPort().
          o.tcpPort = 0;
          o.pty = true;
          o.memoryLog = memoryLog;
          return o;
        }()) {}
  sim::Simulator simulator;
  bool start() {
    std::string error;
    if (!simulator.start(error)) return false;
    // Needs the started simulator, as the pty path is read here. From now on opening port 47 leads
    // to that pty.
    platform::SetComDeviceOverride(kComPort, simulator.ptyPath());
    return true;
  }
  // Fills in the serial and the TCP fields alike, so the interface value alone decides which of
  // them counts. The list entry for the port is inserted before the port is selected. Requires
  // start() to have succeeded, and returns false unless the link's last outcome is Ok.
  bool connect(ui::Window& window, std::uint16_t interface) {
    const int p = window.panels.interfacep;
    platform::SetCtrlVal(p, ui::INTERFACEP_INTERFACE, interface);
    platform::InsertListItem(p, ui::INTERFACEP_COM_PORT, -1, "bench", kComPort);
    platform::SetCtrlVal(p, ui::INTERFACEP_COM_PORT, kComPort);
    platform::SetCtrlVal(p, ui::INTERFACEP_BAUD, 4);
    platform::SetCtrlVal(p, ui::INTERFACEP_SERVER, "127.0.0.1");
    platform::SetCtrlVal(p, ui::INTERFACEP_TCP_PORT, std::to_string(simulator.tcpPort()));
    window.link().ConnectSensor();
    return window.link().LastOutcome() == sensorlink::Outcome::Ok;
  }
  // The body runs before the simulator member is destroyed, so the port is closed while its pty
  // still exists.
  ~Sensor() {
    platform::CloseCom(kComPort);
    platform::SetComDeviceOverride(kComPort, {});
  }
};

// Gives the measured sample rate as a fraction of the rate that the pause and the round trip
// allow. A failed connection yields 0.
double AcquisitionRatio(ui::Window& window, Sensor& sensor, std::uint16_t interface) {
  if (!sensor.connect(window, interface)) return 0;

  // The round trip of one measurement as the loop meets it (after a 10 ms pause, when the sensor
  // side has gone idle), then the loop itself with its pause and the chart drawing.
  long trips = 0;
  double inTrips = 0;
  const double t0 = platform::Timer();
  while (platform::Timer() - t0 < 1.0) {
    const double start = platform::Timer();
    if (window.link().ReadMeasurement() == sensorlink::Outcome::Ok) ++trips;
    // Only the time inside ReadMeasurement is added up; the 10 ms sleep stays out, because the
    // limit below adds it separately.
    inTrips += platform::Timer() - start;
    platform::Sleep(10);
  }
  const double roundTrip = inTrips / trips;

  // Drops the commands of the round-trip phase, so that the count below covers the loop alone.
  sensor.simulator.clearLog();
  const double t1 = platform::Timer();
  RunFor(window, 3.0, [&window] { window.data.AcquisitionLoop(); });
  const double elapsed = platform::Timer() - t1;
  long samples = 0;
  // Samples are counted from what the simulator received, not from what the program claims to have
  // read.
  for (auto c : sensor.simulator.commandsReceived()) samples += c == sensorlink::CMD_READ_MEASUREMENT;
  // With a round trip of 2.5 ms the limit is 1 / 0.0125 = 80 samples/s. A loop that took 228
  // samples in 3 s ran at 76/s, which gives a ratio of 0.95.
  const double limit = 1.0 / (0.010 + roundTrip);
  return samples / elapsed / limit;
}

}  // namespace

void AcquisitionFigures(const Print& print) {
  Program program;
  Sensor sensor;
  if (!program.ok() || !sensor.start()) return;
  print("acquisition_tcp_ratio", AcquisitionRatio(program.window(), sensor, sensorlink::TCPIP));
  print("acquisition_pty_ratio", AcquisitionRatio(program.window(), sensor, sensorlink::RS232));
}

void GraphFigures(const Print& print) {
  Program program;
  if (!program.ok()) return;
  ui::Window& window = program.window();
  platform::DisplayPanel(window.panels.graphp);
  platform::HidePanel(window.panels.datap);
  window.graph.ResetSignalGraph();
  // The counter n lives in the closure and runs on through all stages, so the signal never
  // restarts. Raw values stay within 2000 to 2399 and go through all 400 before repeating, since
  // 37 and 400 share no factor: n = 10 gives 2370, n = 11 gives 2007. The temperature climbs from
  // 2600 to 2649 and starts over.
  auto addPoint = [&window, n = 0]() mutable {
    window.link().measurement[sensorlink::M_RAW] = static_cast<std::uint16_t>(2000 + (n * 37) % 400);
    window.link().measurement[sensorlink::M_TEMP] = static_cast<std::uint16_t>(2600 + (n % 50));
    ++n;
    window.graph.PlotSignalGraph();
  };
  const long rss0 = testsupport::RssKiB();
  int points = 0;
  // Points accumulate from stage to stage. If the first stage ends at 2 000 points, the second
  // adds only the 8 000 lacking to 10 000 before its timed second begins.
  for (auto [target, name] : {std::pair{1000, "graph_point_ms_1k"}, std::pair{10000, "graph_point_ms_10k"},
                              std::pair{100000, "graph_point_ms_100k"}}) {
    while (points < target) addPoint(), ++points;
    platform::ProcessSystemEvents();
    // One second of points arriving at 1000/s, each followed by event processing until the next.
    const double c0 = CpuSeconds(), t0 = platform::Timer();
    int added = 0;
    while (platform::Timer() - t0 < 1.0) {
      addPoint();
      ++added;
      // Due times count from t0, so a late point does not shift the ones after it. When a point
      // takes longer than its millisecond, the wait is skipped and the next one is added at once.
      const double next = t0 + added / 1000.0;
      while (platform::Timer() < next) platform::ProcessSystemEvents();
    }
    points += added;
    // CPU milliseconds per point, event processing included: 0.25 s of CPU for 1 000 points gives
    // 0.25.
    print(name, 1000.0 * (CpuSeconds() - c0) / added);
  }
  // Each step adds a raw and a temperature point, hence the factor 2; 1024 turns KiB into bytes.
  print("graph_bytes_per_point", 1024.0 * (testsupport::RssKiB() - rss0) / (2.0 * points));

  // Heap held by both graphs after 10 million recorded points, nothing drawn in between.
  window.graph.ResetSignalGraph();
  // Lets work left over from the reset finish before the heap baseline is taken.
  platform::ProcessSystemEvents();
  // Counts bytes in live allocations, so memory that was freed but kept by the allocator does not
  // show, unlike in the resident size used above.
  const std::size_t heap0 = mallinfo2().uordblks;
  for (long i = 0; i < 10'000'000; ++i) addPoint();
  print("graph_bytes_at_10m_points", static_cast<double>(mallinfo2().uordblks - heap0));
  window.graph.ResetSignalGraph();
}

}  // namespace bench

namespace bench {

void StreamFigures(const Print& print, double seconds, bool pty, bool tcp) {
  Program program;
  Sensor sensor;
  if (!program.ok() || !sensor.start()) return;
  ui::Window& window = program.window();
  testsupport::TempDir dir;
  // Switched on only after the early return, so each return path that sets it also reaches the
  // reset at the end.
  platform::ScriptPopups(true);
  for (auto [interface, rate, name] : {std::tuple{sensorlink::RS232, 320.0, "pty"},
                                       std::tuple{sensorlink::TCPIP, 2000.0, "tcp"}}) {
    // The wish is tested first, so an unwanted interface is never connected. A failed connection
    // skips that interface's figures and goes on with the next.
    if (!(interface == sensorlink::RS232 ? pty : tcp) || !sensor.connect(window, interface)) continue;
    const auto r = testsupport::SoakTriggered(window, sensor.simulator, rate, seconds, 1.0,
                                              dir / (std::string("stream-") + name + ".dat"));
    const std::string prefix = std::string("stream_") + name;
    print(prefix + "_offered", static_cast<double>(r.offered));
    print(prefix + "_lines", static_cast<double>(r.lines));
    // Both counts become doubles before the subtraction, so more lines than frames would show as a
    // negative number and not wrap around.
    print(prefix + "_lost", static_cast<double>(r.offered) - static_cast<double>(r.lines));
    if (interface == sensorlink::RS232) {
      print("stream_cpu_percent", r.cpuPercent);
      // Expected frames are rate times measured time: 320/s over 29 s is 9 280 frames, so 9 280
      // wakeups would give 1.
      print("stream_wakeups_per_frame", static_cast<double>(r.wakeups) / (rate * r.measuredSeconds));
    }
  }
  platform::ScriptPopups(false);
}

void StreamSearchFigures(const Print& print) {
  Program program;
  Sensor sensor;
  ui::Window& window = program.window();
  if (!program.ok() || !sensor.start() || !sensor.connect(window, sensorlink::TCPIP)) return;
  testsupport::TempDir dir;
  platform::ScriptPopups(true);
  // The highest TCP rate that still loses nothing, doubling from 2 000 frames/s; the first loss
  // ends the search. A run streams for 5 s and has half a second to take what is still on its way.
  double best = 0;
  // At most eight runs, as 2 000 doubled seven times is 256 000. If the first already loses
  // frames, best stays 0 and is printed as such.
  for (double rate = 2000; rate <= 256000; rate *= 2) {
    const auto r = testsupport::SoakTriggered(window, sensor.simulator, rate, 5.0, 1.0, dir / "max.dat");
    // Removes the file, so the next, larger run neither meets it nor needs disk space for both.
    std::filesystem::remove(dir / "max.dat");
    std::fprintf(stderr, "stream search: %.0f frames/s, %llu offered, %zu recorded\n", rate,
                 static_cast<unsigned long long>(r.offered), r.lines);
    if (r.lines != r.offered) break;
    best = rate;
  }
  print("stream_tcp_max_lossless_per_s", best);

  // STOP pressed during a 256 000 frames/s stream: from the press being due to the run's end.
  sensor.simulator.withCore([](sim::SensorCore& c) {
    c.setStreamRate(256000);
    c.stopStream();
  });
  window.recorder.recordPath = dir / "stop.dat";
  // The cast gives null if the control is not a button; then nothing is clicked and no stop time
  // is printed.
  auto* stop = qobject_cast<QAbstractButton*>(platform::detail::FindControl(window.panels.mainp, ui::MAINP_STOP));
  // The press is due 2 s in; a timer that fires late because the loop holds the events counts.
  const double pressDue = platform::Timer() + 2.0;
  bool pressed = false;
  // The recording call below blocks until the run ends, so the press has to come from a timer
  // served by the recording's own event processing.
  QTimer::singleShot(2000, Qt::PreciseTimer, [&] {
    if (stop) stop->click();
    pressed = stop != nullptr;
  });
  window.recorder.RunTriggeredRecording();
  if (pressed) print("stream_stop_ms", 1000.0 * (platform::Timer() - pressDue));
  platform::ScriptPopups(false);
}

void GoFigures(const Print& print) {
  Program program;
  Sensor sensor;
  ui::Window& window = program.window();
  if (!program.ok() || !sensor.start() || !sensor.connect(window, sensorlink::TCPIP)) return;
  const auto r = testsupport::SoakGo(window, sensor.simulator, 10.0, 2.0);
  print("go_cpu_percent", r.cpuPercent);
}

void SoakFigures(const Print& print, double seconds) {
  Program program;
  Sensor sensor(false);
  if (!program.ok() || !sensor.start()) return;
  ui::Window& window = program.window();
  testsupport::TempDir dir;
  platform::ScriptPopups(true);
  // A quarter of the run, capped at a minute: 600 s gives 60 s, 120 s gives 30 s.
  const double warmup = std::min(60.0, seconds / 4);
  double growth = 0;
  int files = 0;
  if (sensor.connect(window, sensorlink::RS232)) {
    const auto r = testsupport::SoakTriggered(window, sensor.simulator, 320, seconds, warmup, dir / "soak.dat");
    print("soak_stream_lost", static_cast<double>(r.offered) - static_cast<double>(r.lines));
    print("soak_peak_rss_kib", static_cast<double>(testsupport::RssKiB()));
    // Points the signal graph holds at the end: bounded, whatever the length of the run.
    print("soak_graph_points", platform::GraphPointCount(window.panels.graphp, ui::GRAPHP_RAW_GRAPH) +
                                   platform::GraphPointCount(window.panels.graphp, ui::GRAPHP_TEMP_GRAPH));
    // Keeps the worse of the two runs. Starting from 0, a process that shrank is reported as 0.
    growth = std::max(growth, r.rssGrowthPercent);
    files = std::max(files, r.fileGrowth);
  }
  if (sensor.connect(window, sensorlink::TCPIP)) {
    const auto r = testsupport::SoakGo(window, sensor.simulator, seconds, warmup);
    growth = std::max(growth, r.rssGrowthPercent);
    files = std::max(files, r.fileGrowth);
  }
  print("soak_rss_growth_percent", growth);
  print("soak_open_files_growth", files);
  platform::ScriptPopups(false);
}

void TimedIntervalFigures(const Print& print, int records) {
  Program program;
  Sensor sensor;
  ui::Window& window = program.window();
  if (!program.ok() || !sensor.start() || !sensor.connect(window, sensorlink::TCPIP)) return;
  testsupport::TempDir dir;
  window.recorder.recordPath = dir / "timed.dat";
  platform::SetCtrlVal(window.panels.recp, ui::RECP_MODE, ui::MODE_TIMED_COUNTED);
  platform::SetCtrlVal(window.panels.recp, ui::RECP_INTERVAL, 1);
  platform::SetCtrlVal(window.panels.recp, ui::RECP_COUNT, records);
  // Leaves the connection's own traffic out of the log, whose received entries are taken as
  // request starts below.
  sensor.simulator.clearLog();
  window.recorder.RunTimedRecording();
  std::vector<double> starts;
  for (const auto& e : sensor.simulator.log())
    if (e.received) starts.push_back(e.time);
  double sum = 0, worst = 0;
  // Compares neighbours only, so one late request does not count against all later ones. Starts at
  // 10.000, 11.002 and 12.001 s give errors of 2 and 1 ms: mean 1.5, worst 2.
  for (std::size_t i = 1; i < starts.size(); ++i) {
    const double error = std::fabs((starts[i] - starts[i - 1]) - 1.0) * 1000.0;
    sum += error;
    worst = std::max(worst, error);
  }
  // With fewer than two starts there is no interval; dividing by 1 then gives 0 and not a division
  // by zero.
  const double n = starts.size() > 1 ? static_cast<double>(starts.size() - 1) : 1.0;
  print("timed_interval_error_ms_mean", sum / n);
  print("timed_interval_error_ms_worst", worst);
}

}  // namespace bench
