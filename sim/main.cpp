// ovantis-sensor-sim: a simulated sensor on a loopback TCP port and/or a pty.
#include <chrono>
#include <csignal>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <unistd.h>

#include "simulator.h"

namespace {

const char* const kHelp =
    "usage: ovantis-sensor-sim [--tcp PORT] [--pty PATH] [--log FILE] [--rate N]\n"
    "  --tcp PORT   serve the sensor on 127.0.0.1:PORT (0 picks a free port and prints it\n"
    "               first: \"listening on 127.0.0.1:PORT\")\n"
    "  --pty PATH   serve it on a pty and link the pty's slave device to PATH\n"
    "  --log FILE   append every frame received (RX) and sent (TX), with times, to FILE\n"
    "  --rate N     frames per second of the triggered stream (default 100)\n"
    "Faults are switched while it runs by lines on standard input; type \"help\" for the list.\n";

volatile std::sig_atomic_t stopRequested = 0;

}  // namespace

int main(int argc, char** argv) {
  sim::Options options;
  double rate = 100;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--tcp" && hasValue) options.tcpPort = std::atoi(argv[++i]);
    else if (arg == "--pty" && hasValue) options.pty = true, options.ptyLink = argv[++i];
    else if (arg == "--log" && hasValue) options.logFile = argv[++i];
    else if (arg == "--rate" && hasValue) rate = std::atof(argv[++i]);
    else {
      std::fputs(kHelp, arg == "--help" ? stdout : stderr);
      return arg == "--help" ? 0 : 2;
    }
  }
  if (options.tcpPort < 0 && !options.pty) options.tcpPort = 0;

  sim::Simulator simulator(options);
  std::string error;
  if (!simulator.start(error)) {
    std::fprintf(stderr, "ovantis-sensor-sim: %s\n", error.c_str());
    return 1;
  }
  simulator.withCore([rate](sim::SensorCore& core) { core.setStreamRate(rate); });
  if (options.tcpPort >= 0) std::printf("listening on 127.0.0.1:%d\n", simulator.tcpPort());
  if (options.pty) std::printf("pty %s linked at %s\n", simulator.ptyPath().c_str(), options.ptyLink.c_str());
  std::fflush(stdout);

  // Without SA_RESTART a stop signal also interrupts the wait for the next control line.
  struct sigaction stop {};
  stop.sa_handler = [](int) { stopRequested = 1; };
  sigaction(SIGTERM, &stop, nullptr);
  sigaction(SIGINT, &stop, nullptr);
  std::string line;
  while (!stopRequested && std::getline(std::cin, line)) {
    if (line.empty()) continue;
    std::cout << simulator.command(line) << std::endl;
  }
  // Without a control channel (stdin closed) the sensor serves until it is told to stop. The flag
  // is looked at ten times a second rather than waited for with pause(): the stop signal may be
  // handled on the sensor's own thread, or come between the test and the wait, and pause() would
  // then never return.
  while (!stopRequested) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  simulator.stop();
  return 0;
}
