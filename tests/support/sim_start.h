// The simulated sensor every fixture talks to: TCP on a free loopback port plus a pty.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "simulator.h"

namespace testsupport {

// A started simulator, or nullptr (and a failed test) when it could not start.
inline std::unique_ptr<sim::Simulator> StartSimulator() {
  sim::Options options;
  options.tcpPort = 0;
  options.pty = true;
  auto simulator = std::make_unique<sim::Simulator>(options);
  std::string error;
  if (simulator->start(error)) return simulator;
  ADD_FAILURE() << "the simulator did not start: " << error;
  return nullptr;
}

}  // namespace testsupport
