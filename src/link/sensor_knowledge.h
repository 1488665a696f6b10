// What the program knows of the sensor's parameter sets: the RAM and the EEPROM as its answers
// last showed them, each unknown until an answer vouches for it. The marker of values not stored,
// compare, diff, report and the exit statuses are read from here and nowhere else.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace sensorlink {

class SensorKnowledge {
 public:
  using Set = std::array<std::uint16_t, 16>;

  const std::optional<Set>& Ram() const { return ram_; }
  const std::optional<Set>& Eeprom() const { return eeprom_; }
  // Values the RAM held before reading the EEPROM replaced them, when writing them back did not
  // bring them back: SEND restores them.
  const std::optional<Set>& LostRam() const { return lostRam_; }

  // The RAM holds values not stored in the EEPROM: both known and different, or values sent
  // since the last store or load, or values lost that were never restored.
  bool RamNotStored() const;
  // Whether RamNotStored can be told at all: not while the RAM is unknown (no link, or a write
  // that went unanswered), unless values are known to be lost from it.
  bool RamStoredKnown() const { return ram_.has_value() || lostRam_.has_value(); }

  // A link is being opened: whatever answers may be another sensor, or this one restarted.
  void Reconnecting();
  // The sensor answered its identification; values lost from another sensor's RAM are forgotten.
  // The same sensor again, once its RAM reads as it was, still holds the values sent to it and not
  // stored. (What its EEPROM holds is not carried over: another program may have written it.)
  void Identified(const std::string& identification);

  // Answers to requests. A command-3 reply: the RAM, and the EEPROM too right after a load.
  void RamRead(const Set& ram);
  // A command-1 echo: what the sensor echoed is what it holds, clamped or not.
  void RamWritten(const Set& sent, const Set& echoed);
  // A confirmed command 6: the EEPROM holds what the RAM holds.
  void Stored();
  // A confirmed command 8: the RAM holds the EEPROM's values, known once the RAM is read.
  void Loaded();
  // A request of this command went without a complete reply: what a write or a store may have
  // changed is unknown.
  void Unanswered(std::uint16_t command);

  // Reading the EEPROM replaced `held` in the RAM, and a write-back was to bring them back: unless
  // the RAM is known to hold them again, they are kept as lost (earlier lost values stay).
  void KeepUnlessRestored(const Set& held);
  // The user chose not to send the lost values back.
  void ForgetLostRam() { lostRam_.reset(); }

 private:
  std::optional<Set> ram_, eeprom_, lostRam_;
  bool ramSent_ = false;      // the RAM holds values written since the last store or load
  bool ramIsEeprom_ = false;  // a load was confirmed and the RAM has not been read since
  std::string sensor_;        // the identification of the sensor the lost values came from
  // What was known before the link was opened again, for the same sensor answering again.
  struct Before {
    std::optional<Set> ram;
    bool ramSent = false;
  } before_;
  std::optional<Set> expectRam_;  // the same sensor again: the RAM it held when last known
  bool expectSent_ = false;
};

}  // namespace sensorlink
