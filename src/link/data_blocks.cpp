// Copy rules between the ParameterBlock, the FrameParameterWords, the ReceivedWords and the
// MeasurementBlock.
#include <cstring>
#include <string_view>

#include "sensor_link.h"

namespace sensorlink {

std::uint16_t ReceiveWord(int i) { return WordAt(state.receiveBuffer.data(), i); }
std::uint16_t TransmitWord(int i) { return WordAt(state.transmitBuffer.data(), i); }

void CopyParametersToFrameWords() {
  for (int i = 0; i < ParameterCount; ++i) state.frameParameterWords[i] = state.parameters[i];
}

void AcceptParameterReply() {
  const auto& fp = state.frameParameterWords;
  if (fp[0] != ReplyStartWord || fp[1] != CMD_READ_PARAMETERS) return;
  for (int i = 0; i < ParameterCount; ++i) state.parameters[i] = fp[i + 2];
}

void CopyFrameWordsToParameters() {
  for (int i = 0; i < ParameterCount; ++i) state.parameters[i] = state.frameParameterWords[i];
}

void DecodeReplyToFrameWords() {
  for (int i = 0; i < FrameWordCount; ++i) state.frameParameterWords[i] = ReceiveWord(i);
}

void DecodeReplyToReceivedWords() {
  for (int i = 0; i < FrameWordCount; ++i) state.receivedWords[i] = ReceiveWord(i);
}

void CopyMeasurementWords() {
  for (int i = 0; i < ParameterCount; ++i) state.measurement[i] = state.receivedWords[i + 2];
}

std::string IdentificationString() {
  // Each byte is shown as its own character (the sensor's bytes are Latin-1, not UTF-8); texts
  // are UTF-8 from here on.
  const char* text = state.identificationText.data();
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
