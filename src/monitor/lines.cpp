#include "lines.h"

#include "link/sensor_link.h"

namespace monitor {
namespace {

// Sums and differences keep their low 16 bits, as signed 16-bit values.
std::int16_t Wrap(int value) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(value)); }
std::int16_t AtLeastZero(std::int16_t v) { return v < 0 ? std::int16_t{0} : v; }
std::int16_t AtMost4095(std::int16_t v) { return v > 4095 ? std::int16_t{4095} : v; }

}  // namespace

ThresholdSettings ThresholdSettingsOf(const std::array<std::uint16_t, 16>& p) {
  using namespace sensorlink;
  return {p[THRESHOLD_MODE], p[TOLERANCE], p[HYSTERESIS], p[HOLD]};
}

Lines ThresholdLines(std::uint16_t mode, std::uint16_t ref, std::uint16_t tol, std::uint16_t hys) {
  Lines l{};
  if (mode == MODE_LOW) {
    l.th1 = AtLeastZero(Wrap(ref - tol));
    l.th2 = l.th1;
    l.hy1 = AtMost4095(Wrap(l.th1 + hys));
    l.hy2 = l.hy1;
  } else if (mode == MODE_HI) {
    l.th1 = AtMost4095(Wrap(ref + tol));
    l.th2 = l.th1;
    l.hy1 = AtLeastZero(Wrap(l.th1 - hys));
    l.hy2 = l.hy1;
  } else {  // WIN: form both, then clamp TH1, then TH2; the same for the hysteresis lines
    l.th1 = Wrap(ref + tol);
    l.th2 = Wrap(ref - tol);
    l.th1 = AtMost4095(l.th1);
    l.th2 = AtLeastZero(l.th2);
    l.hy1 = Wrap(l.th1 - hys);
    l.hy2 = Wrap(l.th2 + hys);
    l.hy1 = AtLeastZero(l.hy1);
    l.hy2 = AtMost4095(l.hy2);
  }
  return l;
}

}  // namespace monitor
