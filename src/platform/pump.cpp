#include "pump.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <csignal>

#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <fcntl.h>
#include <unistd.h>

#include "pump_passes.h"
#include "services.h"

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

extern "C" void WriteInterrupt(int) {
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

namespace {

// A loop that does not say when it must wake is woken after this long at the latest, so a loop
// that watches the clock without passing a deadline still ends; a loop that waits for bytes or a
// click sleeps through in one piece until they come.
constexpr int kUnannouncedWakeMs = 20;
// A pass waits only right after an idle pass of the same loop: a single pass called later (at the
// start of a command, say) never sleeps.
constexpr double kSameLoopSeconds = 0.002;

struct Pump {
  QTimer* wake;
  EventCounter* counter;
  bool lastPassIdle = false;
  double lastPassEnd = 0.0;
};

Pump& ThePump() {
  static Pump pump = [] {
    auto* t = new QTimer(QCoreApplication::instance());
    t->setSingleShot(true);
    t->setTimerType(Qt::PreciseTimer);
    auto* c = new EventCounter(t);
    c->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(c);
    return Pump{t, c};
  }();
  return pump;
}

// One pass that may sleep up to waitMs when the loop has nothing to do.
void Pass(int waitMs) {
  Pump& pump = ThePump();
  detail::BeginPumpPass();
  const unsigned long before = pump.counter->count;
  // A pass after work never waits, so a loop that pumps once between its own jobs is not slowed;
  // neither does one while work is waiting that no descriptor will announce.
  const bool wait = pump.lastPassIdle && Timer() - pump.lastPassEnd < kSameLoopSeconds &&
                    waitMs != 0 && !detail::DeliveryPending();
  if (wait) {
    pump.wake->start(waitMs);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    pump.wake->stop();
  } else {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  const bool idle = pump.counter->count == before;
  pump.lastPassIdle = idle;  // what nested passes in the deliveries see
  pump.lastPassIdle = !detail::EndPumpPass() && idle;
  pump.lastPassEnd = Timer();
}

}  // namespace

void ProcessSystemEvents() { Pass(kUnannouncedWakeMs); }

void ProcessSystemEventsUntil(double deadline) {
  const double left = deadline - Timer();
  if (!(left > 0)) {
    Pass(0);
    return;
  }
  // Rounded up: woken at or after the deadline, never just before it for another turn.
  Pass(static_cast<int>(std::min(std::ceil(left * 1000.0), 2147483647.0)));
}

}  // namespace platform
