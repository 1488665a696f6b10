// The one loop that asks the sensor for one measurement after another.
#include <algorithm>

#include "platform/runtime/pump.h"
#include "platform/runtime/services.h"
#include "sensor_link.h"

namespace sensorlink {

bool MeasuringLoop(double interval, const std::function<bool()>& sample) {
  state.runFlag = 1;
  // A process asked to end (Ctrl-C while the link opened, say) takes no more measurements.
  while (state.runFlag == 1 && platform::InterruptSignal() == 0) {
    const double requested = platform::Timer();
    if (!ReadMeasurement()) return false;
    // A stop that came during the reply wait still lets this reply be used.
    if (!sample()) break;
    const double next = std::max(platform::Timer() + MeasurementPauseSeconds, requested + interval);
    // At least one pass: a loop of fast replies still lets STOP and the pages through.
    do {
      platform::ProcessSystemEventsUntil(next);
    } while (state.runFlag == 1 && platform::Timer() < next);
  }
  state.runFlag = 0;
  return true;
}

}  // namespace sensorlink
