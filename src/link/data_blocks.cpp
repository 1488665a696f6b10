// Copy rules between the ParameterBlock, the FrameParameterWords, the ReceivedWords and the
// MeasurementBlock.
#include <cstring>

#include "sensor_link.h"

namespace sensorlink {

std::uint16_t ReceiveWord(int i) {
  return static_cast<std::uint16_t>(state.receiveBuffer[2 * i] << 8 | state.receiveBuffer[2 * i + 1]);
}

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
  const char* text = state.identificationText.data();
  return std::string(text, strnlen(text, FrameBytes));
}

}  // namespace sensorlink
