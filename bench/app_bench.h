// Benchmarks of the program's loops against the simulated sensor, with the real panels.
#pragma once

#include <functional>
#include <string>

namespace bench {

using Print = std::function<void(const std::string& name, double value)>;

// acquisition_tcp_ratio, acquisition_pty_ratio (and the round trips they are measured against).
void AcquisitionFigures(const Print& print);
// graph_point_ms_1k, graph_point_ms_10k, graph_point_ms_100k, graph_bytes_per_point.
void GraphFigures(const Print& print);

}  // namespace bench
