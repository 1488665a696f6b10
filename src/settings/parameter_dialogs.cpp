// Saving and loading a parameter file through the file dialog.
#include <cerrno>
#include <cstring>

#include "link/sensor_link.h"
#include "platform/panels/popups.h"
#include "settings.h"

namespace settings {

int ChooseParameterFile() {
  const platform::FileSelectArgs args{"Parameter.ini", "*.ini", "Parameter", "OK"};
  return platform::FileSelectPopup(args, settings::state.parameterFilePath);
}

void SaveParameterFile(sensorlink::SensorLink& link) {
  if (ChooseParameterFile() <= 0) return;
  link.Observer().TakeParameters(link.parameters);
  link.CopyParametersToFrameWords();
  if (!WriteParameterFile(settings::state.parameterFilePath, link.frameParameterWords))
    platform::MessagePopup("ATTENTION!", "The parameter file could not be written:\n" +
                                             settings::state.parameterFilePath.string() + "\n" +
                                             std::strerror(errno));
}

void LoadParameterFile(sensorlink::SensorLink& link) {
  if (ChooseParameterFile() <= 0) return;
  std::vector<std::uint16_t> values;
  if (!ReadParameterValues(settings::state.parameterFilePath, values)) {
    platform::MessagePopup("ATTENTION!", "Not a parameter file (16 values from 0 to 65535 expected):\n" +
                                             settings::state.parameterFilePath.string());
    return;
  }
  for (int i = 0; i < sensorlink::ParameterCount; ++i) link.frameParameterWords[i] = values[i];
  link.CopyFrameWordsToParameters();
  link.Observer().ShowParameters(link.parameters);
}

}  // namespace settings
