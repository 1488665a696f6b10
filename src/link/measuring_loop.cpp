// The one loop that asks the sensor for one measurement after another.
#include <algorithm>

#include "platform/runtime/pump.h"
#include "platform/runtime/services.h"
#include "sensor_link.h"

namespace sensorlink {

Outcome SensorLink::MeasuringLoop(double interval, const std::function<bool()>& sample) {
  if (Busy()) return Outcome::Busy;
  runFlag_ = 1;
  // A process asked to end (Ctrl-C while the link opened, say) takes no more measurements.
  while (runFlag_ == 1 && platform::InterruptSignal() == 0) {
    const double requested = platform::Timer();
    if (const Outcome read = ReadMeasurement(); read != Outcome::Ok) return read;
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
    } while (runFlag_ == 1 && platform::Timer() < next);
  }
  runFlag_ = 0;
  return Outcome::Ok;
}

}  // namespace sensorlink
