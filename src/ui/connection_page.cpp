#include "connection_page.h"

#include "panels.h"
#include "platform/panels.h"
#include "platform/serial.h"

namespace ui {

void FillComPortList() {
  std::uint16_t current = 1;
  platform::GetCtrlVal(panels.interfacep, INTERFACEP_COM_PORT, current);
  platform::ClearListCtrl(panels.interfacep, INTERFACEP_COM_PORT);
  for (int port = platform::COM_FIRST; port <= platform::COM_LAST; ++port) {
    const std::string label = "COM" + std::to_string(port) + "  " + platform::ComDeviceName(port) +
                              (platform::ComDevicePresent(port) ? "" : "  (absent)");
    platform::InsertListItem(panels.interfacep, INTERFACEP_COM_PORT, -1, label, port);
  }
  platform::SetCtrlVal(panels.interfacep, INTERFACEP_COM_PORT, current);
}

}  // namespace ui
