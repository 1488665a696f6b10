// Benchmarks of the program's loops against the simulated sensor, with the real panels.
#pragma once

#include <functional>
#include <string>

namespace bench {

using Print = std::function<void(const std::string& name, double value)>;

// acquisition_tcp_ratio, acquisition_pty_ratio (and the round trips they are measured against).
void AcquisitionFigures(const Print& print);
// graph_point_ms_1k, graph_point_ms_10k, graph_point_ms_100k, graph_bytes_per_point,
// graph_bytes_at_10m_points.
void GraphFigures(const Print& print);
// stream_pty_lost (with frames offered and lines written), stream_cpu_percent and
// stream_wakeups_per_frame: a triggered recording of `seconds` fed at 320 frames/s over a pty;
// stream_tcp_lost: the same at 2 000 frames/s over TCP.
void StreamFigures(const Print& print, double seconds, bool pty, bool tcp);
// stream_tcp_max_lossless_per_s; stream_stop_ms: from STOP being pressed during a 256 000 frames/s
// TCP stream to the end of the run.
void StreamSearchFigures(const Print& print);
// go_cpu_percent: the user-interface thread while GO runs.
void GoFigures(const Print& print);
// soak_rss_growth_percent, soak_open_files_growth, soak_stream_lost, soak_peak_rss_kib: a triggered
// recording at 320/s and then a GO run of `seconds` each.
void SoakFigures(const Print& print, double seconds);
// timed_interval_error_ms_mean, timed_interval_error_ms_worst: start-to-start spacing of a timed
// run of `records` requests at a 1 s interval, against 1 000 ms.
void TimedIntervalFigures(const Print& print, int records);

// record_open_10m_ms: a 10-million-line record file opened on the graph page and drawn;
// record_zoom_10m_ms: one wheel notch on it.
void RecordOpenFigures(const Print& print);

// publish_lost, publish_cpu_percent_per_sensor, publish_latency_p99_ms: `cli` watch with 4 sensors
// at 320 frames/s each for `seconds`, publishing to a broker started here; with `withRestart`,
// publish_broker_restart_lost of a second run whose broker is stopped for 10 s a third of the way in.
void PublishFigures(const Print& print, const std::string& cli, double seconds, bool withRestart);

}  // namespace bench
