// Saving and loading a parameter file through the file dialog.
#include <cerrno>
#include <cstring>

#include "link/sensor_link.h"
#include "platform/panels/popups.h"
#include "settings.h"

namespace settings {

// Zero or less means that no file was chosen, and both callers then stop. The chosen path stays in
// files.parameterFilePath, where they pick it up.
int ChooseParameterFile(Files& files) {
  const platform::FileSelectArgs args{"Parameter.ini", "*.ini", "Parameter", "OK"};
  return platform::FileSelectPopup(args, files.parameterFilePath);
}

void SaveParameterFile(Files& files, sensorlink::SensorLink& link) {
  if (ChooseParameterFile(files) <= 0) return;
  // The order matters: the front end's values go into the parameters, then into the frame words,
  // and those words are what is written.
  link.Observer().TakeParameters(link.parameters);
  link.CopyParametersToFrameWords();
  if (!WriteParameterFile(files.parameterFilePath, link.frameParameterWords))
    platform::MessagePopup("ATTENTION!", "The parameter file could not be written:\n" +
                                             files.parameterFilePath.string() + "\n" +
                                             std::strerror(errno));
}

void LoadParameterFile(Files& files, sensorlink::SensorLink& link) {
  if (ChooseParameterFile(files) <= 0) return;
  // Read into a local list first, so a refused file leaves the link's parameters as they were.
  std::vector<std::uint16_t> values;
  if (!ReadParameterValues(files.parameterFilePath, values)) {
    platform::MessagePopup("ATTENTION!", "Not a parameter file (16 values from 0 to 65535 expected):\n" +
                                             files.parameterFilePath.string());
    return;
  }
  // ReadParameterValues succeeds only with exactly ParameterCount values, so the index stays in
  // range. The frame words must be filled before they are copied to the parameters and shown.
  for (int i = 0; i < sensorlink::ParameterCount; ++i) link.frameParameterWords[i] = values[i];
  link.CopyFrameWordsToParameters();
  link.Observer().ShowParameters(link.parameters);
}

}  // namespace settings
