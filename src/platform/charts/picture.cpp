// A series drawn as the graph page draws a file, without a window.
#include "platform/charts/charts.h"

#include <QApplication>
#include <algorithm>
#include <cerrno>

#include "platform/charts/widgets.h"

namespace platform {

using detail::Graph;

int DrawSeriesPicture(const SeriesPicture& picture, const std::filesystem::path& file) {
  if (!picture.timesMs || !picture.values || picture.values->empty()) return -3;
  // The toolkit's own remarks (a missing runtime directory, say) are no concern of the command's
  // user: it says itself what failed, with the system's reason.
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  // Drawing needs a GUI application; without a display it draws offscreen.
  std::unique_ptr<QApplication> app;
  if (!QApplication::instance()) {
    static int argc = 1;
    static char name[] = "ovantis-cli";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    app = std::make_unique<QApplication>(argc, argv);
  }
  bool written = false;
  int error = 0;  // taking the drawing and the application down may set errno
  {
    Graph graph;
    graph.setProperty("seriesName", QString::fromStdString(picture.name));
    graph.xAxis->setLabel("time");
    graph.yAxis->setLabel(QString::fromStdString(picture.yLabel));
    graph.resize(picture.width, picture.height);
    graph.replot(QCustomPlot::rpImmediateRefresh);  // lays the axes out: their width sets the columns
    graph.setTimeAxis(true);
    graph.showSeries(picture.timesMs, picture.values, static_cast<QRgb>(picture.color) & 0xFFFFFF);
    const long last = static_cast<long>(picture.values->size()) - 1;
    const long to = picture.to < 0 ? last : std::min(picture.to, last);
    const long from = std::clamp(picture.from, 0L, to);
    graph.xAxis->setRange(static_cast<double>(from), static_cast<double>(std::max(to, from + 1)));
    std::uint16_t low = 65535, high = 0;
    for (long i = from; i <= to; ++i) {
      low = std::min(low, (*picture.values)[static_cast<std::size_t>(i)]);
      high = std::max(high, (*picture.values)[static_cast<std::size_t>(i)]);
    }
    const double margin = std::max(1.0, (high - low) * 0.05);
    graph.yAxis->setRange(low - margin, high + margin);
    written = graph.exportImage(QString::fromStdString(file.string()), picture.width, picture.height,
                                QString::fromStdString(picture.caption));
    error = errno;
  }
  app.reset();
  if (written) return 0;
  errno = error;
  return -3;
}

}  // namespace platform
