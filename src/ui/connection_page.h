// The connection page: where the user edits the LinkSettings, connects and accepts them.
#pragma once

#include <map>
#include <string>

namespace ui {

class Window;

class ConnectionPage {
 public:
  explicit ConnectionPage(Window& window) : w_(window) {}

  // Lists the COM port numbers with the device each maps to, absent ones marked; the ports this
  // machine has come first, with what the system knows of them (a scan of its devices).
  void FillComPortList();
  // Lists the COM port numbers in order with their devices, absent ones marked, without the scan:
  // the list at start-up, filled in when the user first opens it.
  void ListComPortNumbers();
  // Stores the interface control into the LinkSettings and shows the fields that interface uses.
  void ApplyInterfaceVisibility();

  int CBF_EditCommunicationProtocol(int panel, int control, int event);
  int CBF_EditSelectComPort(int panel, int control, int event);
  int CBF_EditSelectBaudrate(int panel, int control, int event);
  int CBF_StringIpAdress(int panel, int control, int event);
  int CBF_StringPortNumber(int panel, int control, int event);
  int CBF_ButtonTryToConnect(int panel, int control, int event);
  int CBF_ButtonAccept(int panel, int control, int event);
  int CBF_ButtonChangeBaudrate(int panel, int control, int event);
  int CBF_EditID(int panel, int control, int event);

 private:
  void Dim(int control);
  void Show(int control, bool visible);
  void ListComPorts(const std::map<int, std::string>& known);

  Window& w_;
};

}  // namespace ui
