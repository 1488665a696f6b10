// The 36-byte request frame and the echo check of replies.
#include <algorithm>

#include "sensor_link.h"

namespace sensorlink {

void SensorLink::PutWord(int byteIndex, std::uint16_t word) {
  transmitBuffer[byteIndex] = static_cast<std::uint8_t>(word >> 8);
  transmitBuffer[byteIndex + 1] = static_cast<std::uint8_t>(word & 0xFF);
}

void SensorLink::BuildRequestFrame(std::uint16_t command, std::uint16_t argument) {
  PutWord(0, RequestStartWord);
  PutWord(2, command);
  if (command == CMD_CHANGE_BAUD) {
    // Bytes 6-35 keep what the previous frame left there.
    PutWord(4, argument);
    return;
  }
  for (int i = 0; i < ParameterCount; ++i) PutWord(4 + 2 * i, frameParameterWords[i]);
}

void SensorLink::VerifyEcho(int words) {
  const auto& rx = receiveBuffer;
  const auto& tx = transmitBuffer;
  transactionOk_ = 1;
  if (rx[0] != 0x00) transactionOk_ = 0;
  if (rx[1] != 0xAA) transactionOk_ = 0;
  const int last = 2 * std::min(words, FrameWordCount) - 1;
  for (int i = 2; i <= last; ++i)
    if (rx[i] != tx[i]) transactionOk_ = 0;
}

}  // namespace sensorlink
