// Every reader of a file the program opens, on any bytes: connection settings, server history,
// window geometry and parameter files. The first byte chooses the file.
#include <cstdint>
#include <fstream>

#include "platform/panels/combo.h"
#include "platform/panels/popups.h"
#include "program.h"
#include "ui/panels.h"
#include "ui/window.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::StartProgram(argc, argv);
  // Made once for the whole run, since the window outlives each input; case 1 below fills and
  // empties this same control.
  platform::Combo_NewComboBox(fuzz::Window().panels.interfacep, ui::INTERFACEP_SERVER);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  ui::Window& window = fuzz::Window();
  const auto& paths = window.files;
  const std::filesystem::path parameterFile = fuzz::ProgramDir() / "fuzz.ini";
  const std::filesystem::path files[] = {paths.comSettingsPath, paths.serverHistoryPath, paths.panelSettingsPath,
                                         parameterFile};
  // The remainder picks the file here and the reader in the switch, so the array order and the
  // case numbers must stay in step: a first byte of 6 gives 2, the panel settings file and
  // LoadWindowGeometry.
  const std::filesystem::path& file = files[data[0] % 4];
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  switch (data[0] % 4) {
    case 0: settings::LoadLinkSettings(window.files, window.link()); break;
    case 1:
      settings::LoadServerHistory(window.files, window.panels.interfacep, ui::INTERFACEP_SERVER);
      // The window is shared by all inputs, so loaded entries are taken out again rather than left
      // for the next one.
      platform::Combo_DeleteComboItem(window.panels.interfacep, ui::INTERFACEP_SERVER, 0, -1);
      break;
    case 2: settings::LoadWindowGeometry(window.files, window.panels.mainp); break;
    case 3:
      // StartProgram scripted the popups, so the answer has to be queued before the load asks for
      // a file.
      platform::QueueFileSelectAnswer(1, parameterFile);
      settings::LoadParameterFile(window.files, window.link());
      platform::TakePopupLog();
      break;
  }
  std::filesystem::remove(file);
  return 0;
}
