// ovantis-cli: parses the command line, runs one command against one sensor, exits with its status.
#include <csignal>
#include <iostream>

#include "cli.h"
#include "platform/runtime/pump.h"

namespace {

// Ends as the signal would have ended it had it not been caught, so the shell sees 128 + its
// number and a loop around the command stops on Ctrl-C.
[[noreturn]] void EndBySignal(int signal) {
  std::cerr.flush();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
  std::_Exit(128 + signal);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  cli::Options options;
  std::string error;
  if (!cli::ParseArguments(args, options, error)) {
    std::cerr << "ovantis-cli: " << error << "\nTry 'ovantis-cli --help'.\n";
    return cli::EXIT_USAGE;
  }
  if (options.version) {
    std::cout << "ovantis-cli " << OVANTIS_VERSION << "\n";
    return cli::EXIT_OK;
  }
  if (options.help) {
    std::cout << cli::HelpText(options.command);
    return cli::EXIT_OK;
  }
  // Drawing a record file needs no sensor, and no run-time of the link.
  if (options.command == cli::Command::Plot) return cli::Plot(options);
  // A reader of standard output that goes away is noticed at the write, on either transport, and
  // the port is closed before the process ends as SIGPIPE would have ended it.
  std::signal(SIGPIPE, SIG_IGN);
  platform::InitConsoleRunTime(argc, argv);
  if (options.command == cli::Command::Watch) {
    // Runs until asked to stop: SIGTERM and Ctrl-C are its normal end.
    const int code = cli::Watch(options);
    platform::CloseConsoleRunTime();
    return code;
  }
  bool outputReaderGone = false;
  int code = cli::Run(options, outputReaderGone);
  platform::CloseConsoleRunTime();
  if (const int signal = platform::InterruptSignal()) EndBySignal(signal);
  if (outputReaderGone) EndBySignal(SIGPIPE);
  if (!std::cout.flush() && code == cli::EXIT_OK) {
    std::cerr << "ovantis-cli: standard output could not be written\n";
    code = cli::EXIT_FILE;
  }
  return code;
}
