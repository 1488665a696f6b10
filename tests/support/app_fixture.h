// A fresh main window per test, its six panels from the real resource file in a fresh program
// directory, with the simulated sensor reachable over TCP and over a pty (COM5), and popups
// answered by the test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "link/sensor_link.h"
#include "platform/panels/panels.h"
#include "platform/panels/popups.h"
#include "platform/panels/runtime.h"
#include "platform/transport/serial.h"
#include "platform/runtime/services.h"
#include "platform/transport/tcp.h"
#include "simulator.h"
#include "sim_start.h"
#include "temp_dir.h"
#include "settings/settings.h"
#include "ui/panels.h"
#include "ui/window.h"

namespace testsupport {

constexpr int kAppComPort = 5;

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::copy_file(std::filesystem::path(OVANTIS_RESOURCES) / "OvantisV30.uir",
                               programDir / "OvantisV30.uir");
    platform::SetProjectDir(programDir.path());
    platform::ScriptPopups(true);
    window = std::make_unique<ui::Window>();
    ASSERT_TRUE(W().LoadPanels());
    platform::DisplayPanel(W().panels.datap);
    platform::DisplayPanel(W().panels.mainp);
    W().ShowPage(ui::PAGE_PARAMETERS);

    simulator = testsupport::StartSimulator();
    ASSERT_NE(simulator, nullptr);
    platform::SetComDeviceOverride(kAppComPort, simulator->ptyPath());
  }

  void TearDown() override {
    if (window) W().ShutDown();
    window.reset();
    platform::CloseCom(kAppComPort);
    platform::SetComDeviceOverride(kAppComPort, {});
    platform::ScriptPopups(false);
    platform::SetProjectDir({});
    simulator.reset();
  }

  // The window under test.
  ui::Window& W() { return *window; }

  // The settings files in `dir`, as the start-up builds them; the window still shows their
  // failures in its boxes.
  void UseSettingsIn(const std::filesystem::path& dir) { settings::BuildPaths(W().files, dir); }

  // Puts the connection settings for the simulator on the connection page.
  void ChooseInterface(std::uint16_t interface) {
    const int p = W().panels.interfacep;
    platform::SetCtrlVal(p, ui::INTERFACEP_INTERFACE, interface);
    platform::InsertListItem(p, ui::INTERFACEP_COM_PORT, -1, "COM5", kAppComPort);
    platform::SetCtrlVal(p, ui::INTERFACEP_COM_PORT, kAppComPort);
    platform::SetCtrlVal(p, ui::INTERFACEP_BAUD, 4);
    platform::SetCtrlVal(p, ui::INTERFACEP_SERVER, "127.0.0.1");
    platform::SetCtrlVal(p, ui::INTERFACEP_TCP_PORT, std::to_string(simulator->tcpPort()));
  }

  // Connects to the simulator and forgets the frames of the connection.
  void Connect(std::uint16_t interface) {
    ChooseInterface(interface);
    W().link().ConnectSensor();
    ASSERT_EQ(W().link().LastOutcome(), sensorlink::Outcome::Ok) << Status(W().panels.datap, ui::DATAP_STATUS);
    simulator->clearLog();
    platform::TakePopupLog();
  }

  void Faults(const std::function<void(sim::Faults&)>& change) {
    simulator->withCore([&](sim::SensorCore& core) { change(core.faults); });
  }
  sim::Parameters SensorRam() {
    sim::Parameters p;
    simulator->withCore([&](sim::SensorCore& core) { p = core.ram; });
    return p;
  }

  static std::string Status(int panel, int control) {
    std::string s;
    platform::GetCtrlVal(panel, control, s);
    return s;
  }
  static int Dimmed(int panel, int control) {
    int v = -1;
    platform::GetCtrlAttribute(panel, control, platform::CtrlAttr::Dimmed, v);
    return v;
  }
  static std::uint16_t Value(int panel, int control) {
    std::uint16_t v = 0;
    platform::GetCtrlVal(panel, control, v);
    return v;
  }
  // True when the left-hand page is the connection page.
  bool ConnectionPageShown() {
    return PanelShown(W().panels.interfacep) && !PanelShown(W().panels.parap) &&
           !PanelShown(W().panels.recp);
  }
  static bool PanelShown(int panel) {
    int v = 0;
    platform::GetPanelAttribute(panel, platform::PanelAttr::Visible, v);
    return v == 1;
  }

  // Puts a neutral text into the status fields, so a later "TIMEOUT" is this step's.
  void ShowStatusBefore() { W().link().ShowStatus("-"); }

 public:
  static void PumpFor(double seconds) {
    const double t0 = platform::Timer();
    while (platform::Timer() - t0 < seconds) platform::ProcessSystemEvents();
  }


 protected:
  TempDir programDir;
  std::unique_ptr<sim::Simulator> simulator;
  std::unique_ptr<ui::Window> window;
};

class AppBothTransports : public AppTest, public ::testing::WithParamInterface<std::uint16_t> {};

inline std::string AppTransportName(const ::testing::TestParamInfo<std::uint16_t>& info) {
  return info.param == sensorlink::RS232 ? "Serial" : "Tcp";
}

}  // namespace testsupport
