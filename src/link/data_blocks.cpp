// Copy rules between the ParameterBlock, the FrameParameterWords, the ReceivedWords and the
// MeasurementBlock.
#include <cstring>
#include <string_view>

#include "sensor_link.h"

namespace sensorlink {

std::uint16_t SensorLink::ReceiveWord(int i) const { return WordAt(receiveBuffer.data(), i); }
std::uint16_t SensorLink::TransmitWord(int i) const { return WordAt(transmitBuffer.data(), i); }

void SensorLink::CopyParametersToFrameWords() {
  for (int i = 0; i < ParameterCount; ++i) frameParameterWords[i] = parameters[i];
}

void SensorLink::AcceptParameterReply() {
  const auto& fp = frameParameterWords;
  if (fp[0] != ReplyStartWord || fp[1] != CMD_READ_PARAMETERS) return;
  for (int i = 0; i < ParameterCount; ++i) parameters[i] = fp[i + 2];
}

void SensorLink::CopyFrameWordsToParameters() {
  for (int i = 0; i < ParameterCount; ++i) parameters[i] = frameParameterWords[i];
}

void SensorLink::DecodeReplyToFrameWords() {
  for (int i = 0; i < FrameWordCount; ++i) frameParameterWords[i] = ReceiveWord(i);
}

void SensorLink::DecodeReplyToReceivedWords() {
  for (int i = 0; i < FrameWordCount; ++i) receivedWords[i] = ReceiveWord(i);
}

void SensorLink::CopyMeasurementWords() {
  for (int i = 0; i < ParameterCount; ++i) measurement[i] = receivedWords[i + 2];
}

std::string SensorLink::IdentificationString() const {
  // Each byte is shown as its own character (the sensor's bytes are Latin-1, not UTF-8); texts
  // are UTF-8 from here on.
  const char* text = identificationText.data();
  std::string shown;
  for (const char c : std::string_view(text, strnlen(text, FrameBytes))) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      shown += c;
    } else {
      shown += static_cast<char>(0xC0 | (byte >> 6));
      shown += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return shown;
}

}  // namespace sensorlink
