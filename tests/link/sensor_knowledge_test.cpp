// The knowledge of the sensor's sets over sequences of answers: what is known, what the marker of
// values not stored says, and which lost RAM values are kept.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "link/sensor_knowledge.h"

using sensorlink::SensorKnowledge;

namespace {

using Set = SensorKnowledge::Set;

Set Filled(std::uint16_t v) {
  Set s{};
  s.fill(v);
  return s;
}

const Set A = Filled(1), B = Filled(2), C = Filled(3);

// Connected to sensor "S" and its RAM read: A.
void ReadA(SensorKnowledge& k) {
  k.Reconnecting();
  k.Identified("S");
  k.RamRead(A);
}

// The compare tools: RAM A read, the EEPROM (B) loaded into the RAM, and A to be written back.
void LoadB(SensorKnowledge& k) {
  ReadA(k);
  k.Loaded();
  k.RamRead(B);
}

TEST(SensorKnowledge, FollowsTheAnswersOfEachSequence) {
  const struct {
    const char* name;
    std::function<void(SensorKnowledge&)> answers;
    std::optional<Set> ram, eeprom, lost;
    bool notStored;
  } cases[] = {
      {"nothing answered yet", [](auto&) {}, {}, {}, {}, false},
      {"RAM read", ReadA, A, {}, {}, false},
      {"sent to RAM", [](auto& k) { ReadA(k); k.RamWritten(B, B); }, B, {}, {}, true},
      {"sent and stored", [](auto& k) { ReadA(k); k.RamWritten(B, B); k.Stored(); }, B, B, {}, false},
      {"sent, clamped", [](auto& k) { ReadA(k); k.RamWritten(B, C); }, C, {}, {}, true},
      {"sent, the store unanswered", [](auto& k) { ReadA(k); k.RamWritten(B, B); k.Unanswered(6); }, B, {}, {}, true},
      {"sent, unanswered", [](auto& k) { ReadA(k); k.RamWritten(B, B); k.Stored(); k.Unanswered(1); }, {}, B, {},
       false},
      {"sent, unanswered, read back", [](auto& k) { ReadA(k); k.Unanswered(1); k.RamRead(A); }, A, {}, {}, true},
      {"sent, the load unanswered", [](auto& k) { ReadA(k); k.RamWritten(B, B); k.Unanswered(8); }, B, {}, {}, true},
      {"loaded, not yet read", [](auto& k) { ReadA(k); k.Loaded(); }, {}, {}, {}, false},
      {"loaded and read", LoadB, B, B, {}, false},
      {"loaded, read, written back", [](auto& k) { LoadB(k); k.RamWritten(A, A); k.KeepUnlessRestored(A); }, A, B,
       {}, true},
      {"loaded, the read lost", [](auto& k) { ReadA(k); k.Loaded(); k.Unanswered(3); k.KeepUnlessRestored(A); }, {},
       {}, A, true},
      {"loaded, the write-back lost", [](auto& k) { LoadB(k); k.Unanswered(1); k.KeepUnlessRestored(A); }, {}, B, A,
       true},
      {"loaded, the write-back clamped", [](auto& k) { LoadB(k); k.RamWritten(A, C); k.KeepUnlessRestored(A); }, C,
       B, A, true},
      {"lost, then the first loss kept", [](auto& k) { LoadB(k); k.KeepUnlessRestored(A); k.KeepUnlessRestored(C); },
       B, B, A, true},
      {"lost, reconnected", [](auto& k) { LoadB(k); k.KeepUnlessRestored(A); k.Reconnecting(); }, {}, {}, A, true},
      {"lost, the same sensor holds them", [](auto& k) { LoadB(k); k.KeepUnlessRestored(A); ReadA(k); }, A, {}, {},
       false},
      // A lost link: the same sensor's RAM reads as before, so what was sent is still not stored,
      // also after a connect that failed in between.
      {"sent, reconnected", [](auto& k) { ReadA(k); k.RamWritten(B, B); k.Reconnecting(); k.Identified("S");
         k.RamRead(B); }, B, {}, {}, true},
      {"sent, a connect failed, reconnected", [](auto& k) { ReadA(k); k.RamWritten(B, B); k.Reconnecting();
         k.Reconnecting(); k.Identified("S"); k.RamRead(B); }, B, {}, {}, true},
      // Its RAM reads otherwise (switched off and on: the EEPROM's values): nothing is known sent.
      {"sent, reconnected, RAM reads otherwise", [](auto& k) { ReadA(k); k.RamWritten(B, B); k.Reconnecting();
         k.Identified("S"); k.RamRead(A); }, A, {}, {}, false},
      {"stored, reconnected, RAM reads otherwise", [](auto& k) { ReadA(k); k.RamWritten(B, B); k.Stored();
         k.Reconnecting(); k.Identified("S"); k.RamRead(A); }, A, {}, {}, false},
      {"sent, another sensor answers", [](auto& k) { ReadA(k); k.RamWritten(B, B); k.Reconnecting();
         k.Identified("T"); k.RamRead(B); }, B, {}, {}, false},
      {"stored, another sensor answers", [](auto& k) { ReadA(k); k.RamWritten(B, B); k.Stored(); k.Reconnecting();
         k.Identified("T"); k.RamRead(A); }, A, {}, {}, false},
      {"lost, another sensor", [](auto& k) { LoadB(k); k.KeepUnlessRestored(A); k.Identified("T"); }, B, B, {}, false},
      {"lost, sent back", [](auto& k) { LoadB(k); k.KeepUnlessRestored(A); k.RamWritten(A, A); }, A, B, {}, true},
      {"lost, sent back clamped", [](auto& k) { LoadB(k); k.KeepUnlessRestored(A); k.RamWritten(A, C); }, C, B, A,
       true},
      {"lost, other values stored", [](auto& k) { LoadB(k); k.KeepUnlessRestored(A); k.Stored(); }, B, B, {}, false},
      {"lost, declined", [](auto& k) { LoadB(k); k.KeepUnlessRestored(A); k.ForgetLostRam(); }, B, B, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SensorKnowledge k;
    c.answers(k);
    EXPECT_EQ(k.Ram(), c.ram);
    EXPECT_EQ(k.Eeprom(), c.eeprom);
    EXPECT_EQ(k.LostRam(), c.lost);
    EXPECT_EQ(k.RamNotStored(), c.notStored);
  }
}

}  // namespace
