// A simulated sensor on TCP and on a pty, the two status fields, and a fresh link state.
#pragma once

#include <gtest/gtest.h>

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
#include "ui/panels.h"
#include "ui/report_on_pages.h"

namespace testsupport {

// Serial tests reach the simulator's pty through this COM number.
constexpr int kSimComPort = 5;

class LinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    simulator = testsupport::StartSimulator();
    ASSERT_NE(simulator, nullptr);
    platform::SetComDeviceOverride(kSimComPort, simulator->ptyPath());

    ui::panels.datap = platform::LoadPanel(0, Fixture("status_panels.uir"), ui::DATAP);
    ui::panels.interfacep = platform::LoadPanel(0, Fixture("status_panels.uir"), ui::INTERFACEP);
    ASSERT_GT(ui::panels.datap, 0);
    ASSERT_GT(ui::panels.interfacep, 0);
    ui::ReportOnPages();
    platform::ScriptPopups(true);

    ui::Sensor().Reset();
    auto& s = ui::Sensor().settings;
    s.comPort = kSimComPort;
    s.baudIndex = 4;
    s.serverName = "127.0.0.1";
    s.tcpPort = simulator->tcpPort();
    s.tcpPortText = std::to_string(s.tcpPort);
  }

  void TearDown() override {
    ui::Sensor().Disconnect();
    platform::CloseCom(kSimComPort);
    platform::SetComDeviceOverride(kSimComPort, {});
    platform::DiscardPanel(ui::panels.datap);
    platform::DiscardPanel(ui::panels.interfacep);
    ui::panels = {};
    platform::ScriptPopups(false);
    simulator.reset();
  }

  // Opens the link of the given interface; returns LinkOpenResult.
  int Open(std::uint16_t interface) {
    ui::Sensor().settings.interface = interface;
    if (interface == sensorlink::RS232)
      ui::Sensor().OpenSerialLink();
    else
      ui::Sensor().OpenTcpLink();
    return ui::Sensor().linkOpenResult;
  }

  void Faults(const std::function<void(sim::Faults&)>& change) {
    simulator->withCore([&](sim::SensorCore& core) { change(core.faults); });
  }

  static std::string Status(int panel, int control) {
    std::string s;
    platform::GetCtrlVal(panel, control, s);
    return s;
  }
  static std::string DataStatus() { return Status(ui::panels.datap, ui::DATAP_STATUS); }
  static std::string InterfaceStatus() { return Status(ui::panels.interfacep, ui::INTERFACEP_STATUS); }

  // Pumps events for a while (lets late bytes arrive).
  static void PumpFor(double seconds) {
    const double t0 = platform::Timer();
    while (platform::Timer() - t0 < seconds) platform::ProcessSystemEvents();
  }

  std::unique_ptr<sim::Simulator> simulator;
};

// Runs a test body once per transport.
class BothTransports : public LinkTest, public ::testing::WithParamInterface<std::uint16_t> {};

inline std::string TransportName(const ::testing::TestParamInfo<std::uint16_t>& info) {
  return info.param == sensorlink::RS232 ? "Serial" : "Tcp";
}

}  // namespace testsupport
