// The program's panels on the offscreen platform, for fuzz targets that go through them.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "platform/panels/popups.h"
#include "platform/panels/runtime.h"
#include "platform/runtime/services.h"
#include "settings/settings.h"
#include "ui/window.h"

namespace fuzz {

inline std::filesystem::path ProgramDir() {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("ovantis-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(d);
    std::filesystem::copy_file(std::filesystem::path(OVANTIS_RESOURCES) / "OvantisV30.uir", d / "OvantisV30.uir",
                               std::filesystem::copy_options::overwrite_existing);
    return d;
  }();
  return dir;
}

// The one window of a fuzz run; made by StartProgram, it lives as long as the process.
inline ui::Window& Window() {
  static ui::Window* window = new ui::Window;
  return *window;
}

inline void StartProgram(int* argc, char*** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  platform::InitRunTime(*argc, *argv);
  platform::SetProjectDir(ProgramDir());
  platform::ScriptPopups(true);
  ui::Window& window = Window();
  if (!window.LoadPanels()) std::abort();
  settings::BuildPaths(window.files, ProgramDir());
}

}  // namespace fuzz
