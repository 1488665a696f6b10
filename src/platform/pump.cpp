#include "pump.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <csignal>

#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <fcntl.h>
#include <unistd.h>

#include "pump_passes.h"

namespace platform {

namespace detail {
void TightenTimerSlack() {
#ifdef __linux__
  prctl(PR_SET_TIMERSLACK, 1000UL);
#endif
}
}  // namespace detail

namespace {
QCoreApplication* consoleApp = nullptr;

// A signal only writes a byte into this pipe; the pump reads it and calls the program back.
int interruptPipe[2] = {-1, -1};
void (*onInterrupt)() = nullptr;
volatile std::sig_atomic_t interruptSignal = 0;

extern "C" void WriteInterrupt(int signal) {
  if (interruptSignal != 0) {  // the clean-up takes too long for the user: end now
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    return;
  }
  interruptSignal = signal;
  const char byte = 1;
  [[maybe_unused]] const auto n = write(interruptPipe[1], &byte, 1);
}

}  // namespace

void StopOnInterrupt(void (*stop)()) {
  onInterrupt = stop;
  if (interruptPipe[0] < 0) {
    if (pipe(interruptPipe) != 0) return;
    for (int fd : interruptPipe) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    auto* notifier = new QSocketNotifier(interruptPipe[0], QSocketNotifier::Read,
                                         QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
      char bytes[16];
      while (read(interruptPipe[0], bytes, sizeof bytes) > 0) {
      }
      if (onInterrupt) onInterrupt();
    });
  }
  struct sigaction action {};
  action.sa_handler = WriteInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

int InterruptSignal() { return interruptSignal; }

void StopAfter(double seconds, void (*stop)()) {
  const double ms = std::clamp(seconds * 1000.0, 0.0, 2147483647.0);  // Qt counts in int ms
  QTimer::singleShot(static_cast<int>(ms), Qt::PreciseTimer, QCoreApplication::instance(), stop);
}

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

int InitConsoleRunTime(int& argc, char** argv) {
  detail::TightenTimerSlack();
  if (!QCoreApplication::instance()) consoleApp = new QCoreApplication(argc, argv);
  return 0;
}

void CloseConsoleRunTime() {
  delete consoleApp;
  consoleApp = nullptr;
}

namespace {

// Counts the events the application dispatches, so the pump knows whether a pass found work.
class EventCounter : public QObject {
 public:
  explicit EventCounter(QObject* wake) : wake_(wake) {}
  unsigned long count = 0;
  bool eventFilter(QObject* obj, QEvent*) override {
    if (obj != wake_) ++count;
    return false;
  }

 private:
  QObject* wake_;
};

}  // namespace

void ProcessSystemEvents() {
  // A pass that follows an idle pass may wait in the OS for the next event, at most 1 ms (a
  // precise timer wakes it): a polling loop then costs about 1 % of a core instead of 100 %,
  // yet re-checks its clock every millisecond. A pass after work never waits, so a loop that
  // pumps once between its own jobs is not slowed.
  struct Pump {
    QTimer* wake;
    EventCounter* counter;
    bool lastPassIdle = false;
  };
  static Pump pump = [] {
    auto* t = new QTimer(QCoreApplication::instance());
    t->setSingleShot(true);
    t->setTimerType(Qt::PreciseTimer);
    auto* c = new EventCounter(t);
    c->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(c);
    return Pump{t, c};
  }();
  detail::BeginPumpPass();
  const unsigned long before = pump.counter->count;
  if (pump.lastPassIdle) {
    pump.wake->start(1);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  } else {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  pump.lastPassIdle = pump.counter->count == before;
  detail::EndPumpPass();
}

}  // namespace platform
