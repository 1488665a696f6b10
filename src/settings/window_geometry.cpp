#include "platform/files/ini.h"
#include "platform/panels/panels.h"
#include "platform/runtime/services.h"
#include "settings.h"

namespace settings {
namespace {

const char* const kGeneral = "GENERAL INFO";
const char* const kPosition = "PANEL POSITION";
constexpr std::int64_t kPanelSettingsMaxBytes = 1 << 20;

}  // namespace

void SaveWindowGeometry(Files& files, int w) {
  platform::IniText ini = platform::Ini_New(false);
  platform::Ini_PutString(ini, kGeneral, "FILE TYPE:", "Panel Settings");
  int zoom = 0, left = 0, top = 0, width = 0, height = 0;
  platform::GetPanelAttribute(w, platform::PanelAttr::ZoomState, zoom);
  platform::Ini_PutInt(ini, kPosition, "MAINPANEL FULLSCREEN", zoom);
  platform::GetPanelAttribute(w, platform::PanelAttr::Left, left);
  platform::GetPanelAttribute(w, platform::PanelAttr::Top, top);
  platform::GetPanelAttribute(w, platform::PanelAttr::Width, width);
  platform::GetPanelAttribute(w, platform::PanelAttr::Height, height);
  platform::Ini_PutInt(ini, kPosition, "MAINPANEL LEFT", left);
  platform::Ini_PutInt(ini, kPosition, "MAINPANEL TOP", top);
  platform::Ini_PutInt(ini, kPosition, "MAINPANEL WIDTH", width);
  platform::Ini_PutInt(ini, kPosition, "MAINPANEL HEIGHT", height);
  // The window is closing: a failure is named on standard error at exit rather than in a box.
  NoteSave(files, files.panelSettingsPath, platform::Ini_WriteToFile(ini, files.panelSettingsPath) == 0, false);
  platform::Ini_Dispose(ini);
}

void LoadWindowGeometry(const Files& files, int w) {
  std::int64_t size = 0;
  if (platform::GetFileInfo(files.panelSettingsPath, size) <= 0) return;
  // The file holds about 200 bytes; one of megabytes is damaged and is not read into memory.
  if (size > kPanelSettingsMaxBytes) return;
  platform::IniText ini = platform::Ini_New(false);
  platform::Ini_ReadFromFile(ini, files.panelSettingsPath);
  std::string type;
  if (platform::Ini_GetStringIntoBuffer(ini, kGeneral, "FILE TYPE:", type, 1024) <= 0) type.clear();
  int zoom = 0;
  if (type == "Panel Settings" && platform::Ini_GetInt(ini, kPosition, "MAINPANEL FULLSCREEN", zoom) > 0) {
    if (zoom == platform::ZOOM_MAXIMISED) {
      platform::SetPanelAttribute(w, platform::PanelAttr::ZoomState, platform::ZOOM_MAXIMISED);
    } else {
      auto read = [ini](const char* tag, int fallback) {
        int v = 0;
        return platform::Ini_GetInt(ini, kPosition, tag, v) > 0 ? v : fallback;
      };
      int left = read("MAINPANEL LEFT", 10), top = read("MAINPANEL TOP", 40);
      const int width = read("MAINPANEL WIDTH", 790), height = read("MAINPANEL HEIGHT", 548);
      // A window that would open outside every screen comes back where it starts by default.
      if (!platform::RectOnScreen(left, top, width, height)) left = 10, top = 40;
      platform::SetPanelPos(w, top, left);
      platform::SetPanelSize(w, height, width);
    }
  }
  platform::Ini_Dispose(ini);
}

}  // namespace settings
