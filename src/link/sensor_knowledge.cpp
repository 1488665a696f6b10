#include "sensor_knowledge.h"

#include "sensor_link.h"

namespace sensorlink {

bool SensorKnowledge::RamNotStored() const {
  if (lostRam_) return true;
  if (!ram_) return false;
  return eeprom_ ? *ram_ != *eeprom_ : ramSent_;
}

void SensorKnowledge::Reconnecting() {
  // A failed attempt knows nothing new: what was known before it is still the one to keep.
  if (ram_) before_ = {ram_, ramSent_};
  expectRam_.reset();
  ram_.reset();
  eeprom_.reset();
  ramSent_ = false;
  ramIsEeprom_ = false;
}

void SensorKnowledge::Identified(const std::string& identification) {
  if (identification != sensor_) {
    lostRam_.reset();
    before_ = {};
  } else {
    expectRam_ = before_.ram;
    expectSent_ = before_.ramSent;
  }
  sensor_ = identification;
}

void SensorKnowledge::RamRead(const Set& ram) {
  // The sensor kept its RAM through the lost link: what was sent to it is still not stored.
  if (expectRam_ == ram) ramSent_ = expectSent_;
  expectRam_.reset();
  ram_ = ram;
  if (ramIsEeprom_) eeprom_ = ram;
  ramIsEeprom_ = false;
  if (lostRam_ == ram_) lostRam_.reset();  // nothing is missing from the RAM after all
}

void SensorKnowledge::RamWritten(const Set& sent, const Set& echoed) {
  ram_ = echoed;
  ramSent_ = true;
  ramIsEeprom_ = false;
  // Values sent and taken as they were are what the RAM is to hold now; lost ones are superseded.
  if (echoed == sent) lostRam_.reset();
}

void SensorKnowledge::Stored() {
  eeprom_ = ram_;
  ramSent_ = false;
  lostRam_.reset();  // what the RAM holds now is what the user chose to keep
}

void SensorKnowledge::Loaded() {
  ram_.reset();
  ramSent_ = false;
  ramIsEeprom_ = true;
}

void SensorKnowledge::Unanswered(std::uint16_t command) {
  if (command == CMD_WRITE_RAM) {
    ram_.reset();
    ramIsEeprom_ = false;
    ramSent_ = true;  // the values may have been taken: once the RAM is read again they count as not stored
  } else if (command == CMD_STORE_EEPROM) {
    eeprom_.reset();
  }
  // A load nobody confirmed counts as not done, as the page, which is not rewritten, takes it.
}

void SensorKnowledge::KeepUnlessRestored(const Set& held) {
  if (ram_ != held && !lostRam_) lostRam_ = held;
}

}  // namespace sensorlink
