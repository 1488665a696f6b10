// The one loop that asks the sensor for one measurement after another.
#include <algorithm>

#include "platform/runtime/pump.h"
#include "platform/runtime/services.h"
#include "sensor_link.h"

namespace sensorlink {

bool SensorLink::MeasuringLoop(double interval, const std::function<bool()>& sample) {
  if (Busy()) return false;
  runFlag = 1;
  // A process asked to end (Ctrl-C while the link opened, say) takes no more measurements.
  while (runFlag == 1 && platform::InterruptSignal() == 0) {
    const double requested = platform::Timer();
    if (!ReadMeasurement()) return false;
    // A stop that came during the reply wait still lets this reply be used.
    bool more = false;
    {
      const HandOut out(*this);
      more = sample();
    }
    if (!more) break;
    const double next = std::max(platform::Timer() + MeasurementPauseSeconds, requested + interval);
    // At least one pass: a loop of fast replies still lets STOP and the pages through.
    do {
      ProcessEventsUntil(next);
    } while (runFlag == 1 && platform::Timer() < next);
  }
  runFlag = 0;
  return true;
}

}  // namespace sensorlink
