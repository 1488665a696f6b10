// A long record file opened on the graph page: how long until it is drawn, and a zoom step on it.
#include <qcustomplot.h>
#include <QWheelEvent>

#include <cstdio>
#include <fstream>

#include "app_bench.h"
#include "platform/panels/panel_registry.h"
#include "platform/panels/panels.h"
#include "platform/runtime/services.h"
#include "temp_dir.h"
#include "ui/panels.h"
#include "ui/window.h"

namespace bench {

void RecordOpenFigures(const Print& print) {
  ui::Window window;
  if (!window.LoadPanels()) return;
  platform::DisplayPanel(window.panels.mainp);
  platform::DisplayPanel(window.panels.graphp);
  testsupport::TempDir dir;
  const std::filesystem::path file = dir / "shift.dat";
  {
    // Ten million lines as the recorder writes them: 8.7 hours at 320 frames a second.
    std::ofstream out(file, std::ios::binary);
    out << "DATE\tTIME\tRAW\tTEMP\t\r\n";
    char line[64];
    for (long i = 0; i < 10'000'000; ++i) {
      const long s = i / 320;
      const int n = std::snprintf(line, sizeof line, "12-17-2026\t%02ld:%02ld:%02ld\t%ld\t%ld\r\n", s / 3600 % 24,
                                  s / 60 % 60, s % 60, 1000 + (i * 37) % 2000, 2600 + i % 50);
      out.write(line, n);
    }
  }
  auto* chart = dynamic_cast<QCustomPlot*>(platform::detail::FindControl(window.panels.graphp, ui::GRAPHP_RAW_GRAPH));
  const double t0 = platform::Timer();
  window.graph.OpenRecordOnGraph(file);
  chart->replot(QCustomPlot::rpImmediateRefresh);
  print("record_open_10m_ms", 1000.0 * (platform::Timer() - t0));

  // One wheel notch on the whole file: every pixel column's extremes found again, then drawn.
  const double t1 = platform::Timer();
  const QPointF at = chart->axisRect()->rect().center();
  QWheelEvent wheel(at, chart->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(chart, &wheel);
  chart->replot(QCustomPlot::rpImmediateRefresh);
  print("record_zoom_10m_ms", 1000.0 * (platform::Timer() - t1));
  window.graph.ShowLiveGraph();
  window.ShutDown();
}

}  // namespace bench
