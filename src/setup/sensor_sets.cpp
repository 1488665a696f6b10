/*
 * Reads a sensor's RAM and EEPROM sets, lists the words in which two sets differ, and measures a
 * given number of samples. ReadSensorSets borrows the link's fields for its reads and takes the
 * results from link.knowledge.
 */
#include <algorithm>

#include "platform/runtime/pump.h"
#include "platform/runtime/services.h"
#include "setup.h"

namespace setup {
namespace {

// The sensor's answers go into its knowledge; true when they were a parameter reply.
bool ReadSet(sensorlink::SensorLink& link, std::uint16_t target) {
  link.transferTarget = target;
  const sensorlink::Outcome read = link.ReadParameters();
  const auto& fp = link.frameParameterWords;
  return read == sensorlink::Outcome::Ok && fp[0] == sensorlink::ReplyStartWord && fp[1] == sensorlink::CMD_READ_PARAMETERS;
}

}  // namespace

bool ReadSensorSets(sensorlink::SensorLink& link, ParameterSet& ram, ParameterSet& eeprom) {
  const auto parameters = link.parameters;
  const auto frameWords = link.frameParameterWords;
  const auto target = link.transferTarget;
  auto& known = link.knowledge;
  bool ok = ReadSet(link, sensorlink::TARGET_RAM);
  if (ok) {
    // This has to be a copy: the EEPROM read can change what known.Ram() gives, and the comparison
    // and the write-back need the earlier values.
    const ParameterSet held = *known.Ram();
    ok = ReadSet(link, sensorlink::TARGET_EEPROM);
    if (ok && known.Ram() != held) ok = link.WriteRam(held) == sensorlink::Outcome::Ok;
    known.KeepUnlessRestored(held);
  }
  // Restored before the failure return, so the caller's fields come back on both paths.
  link.parameters = parameters;
  link.frameParameterWords = frameWords;
  link.transferTarget = target;
  if (!ok) return false;
  ram = *known.Ram();
  eeprom = *known.Eeprom();
  return true;
}

std::vector<Difference> Differences(const ParameterSet& left, const ParameterSet& right) {
  std::vector<Difference> d;
  for (int i = 0; i < sensorlink::ParameterCount; ++i)
    if (left[i] != right[i]) d.push_back({i, left[i], right[i]});
  return d;
}

bool MeasureSwitching(sensorlink::SensorLink& link, int samples, const ParameterSet& p,
                      monitor::SwitchingWatch& watch) {
  const auto& m = link.measurement;
  int taken = 0;
  const bool answered = link.MeasuringLoop(0, [&] {
    monitor::WatchSwitching(watch, m[sensorlink::M_RAW], m[sensorlink::M_REF], m[sensorlink::M_OUTPUT],
                            platform::Timer(), monitor::ThresholdSettingsOf(p));
    // With samples = 3 the counts 1 and 2 go on and 3 stops the loop. One sample is taken before
    // the test, so samples must be at least 1.
    return ++taken < samples;
  }) == sensorlink::Outcome::Ok;
  return answered && taken == samples;
}

}  // namespace setup
