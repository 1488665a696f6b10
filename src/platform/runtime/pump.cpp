#include "platform/runtime/pump.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <ctime>

#ifdef __linux__
#include <sys/prctl.h>
#include <sys/timerfd.h>
#endif
#include <fcntl.h>
#include <unistd.h>

#include "platform/runtime/pump_passes.h"
#include "platform/runtime/services.h"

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
std::function<void()> onInterrupt;  // called from the pump, never from the signal handler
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

void StopOnInterrupt(std::function<void()> stop) {
  onInterrupt = std::move(stop);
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

void StopAfter(double seconds, std::function<void()> stop) {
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
constexpr double kUnannouncedWakeSeconds = 0.020;
// A pass waits only right after an idle pass of the same loop: a single pass called later (at the
// start of a command, say) never sleeps.
constexpr double kSameLoopSeconds = 0.002;

// Ends a pass's sleep at a point of the run-time clock. A timer descriptor wakes it to the
// microsecond, where Qt's timers count whole milliseconds (a 10 ms pause would last up to 11).
class WakeAlarm {
 public:
  WakeAlarm() {
#ifdef __linux__
    fd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd_ >= 0) {
      notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, QCoreApplication::instance());
      QObject::connect(notifier_, &QSocketNotifier::activated, [this] { clear(); });
      return;
    }
#endif
    timer_ = new QTimer(QCoreApplication::instance());
    timer_->setSingleShot(true);
    timer_->setTimerType(Qt::PreciseTimer);
  }
  // The object whose events are the alarm's own, not work for the loop.
  QObject* source() const { return notifier_ ? static_cast<QObject*>(notifier_) : timer_; }
  void set(double seconds) {
#ifdef __linux__
    if (fd_ >= 0) {
      timespec now{};
      clock_gettime(CLOCK_MONOTONIC, &now);
      const long long ns = now.tv_nsec + static_cast<long long>(seconds * 1e9);
      itimerspec at{};
      at.it_value.tv_sec = now.tv_sec + static_cast<time_t>(ns / 1'000'000'000);
      at.it_value.tv_nsec = static_cast<long>(ns % 1'000'000'000);
      timerfd_settime(fd_, TFD_TIMER_ABSTIME, &at, nullptr);
      return;
    }
#endif
    // Rounded up: woken at or after the deadline, never just before it for another turn.
    timer_->start(static_cast<int>(std::min(std::ceil(seconds * 1000.0), 2147483647.0)));
  }
  void cancel() {
#ifdef __linux__
    if (fd_ >= 0) {
      const itimerspec off{};
      timerfd_settime(fd_, 0, &off, nullptr);
      clear();
      return;
    }
#endif
    timer_->stop();
  }

 private:
  void clear() {
    std::uint64_t expirations = 0;
    [[maybe_unused]] const auto n = read(fd_, &expirations, sizeof expirations);
  }
  int fd_ = -1;
  QSocketNotifier* notifier_ = nullptr;
  QTimer* timer_ = nullptr;
};

struct Pump {
  WakeAlarm* alarm;
  EventCounter* counter;
  bool lastPassIdle = false;
  double lastPassEnd = 0.0;
};

Pump& ThePump() {
  static Pump pump = [] {
    auto* alarm = new WakeAlarm;
    auto* c = new EventCounter(alarm->source());
    c->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(c);
    return Pump{alarm, c};
  }();
  return pump;
}

// One pass that may sleep up to `wait` seconds when the loop has nothing to do; `waiting`: the
// loop has nothing to do but wait, even right after work.
void Pass(double wait, bool waiting = false) {
  Pump& pump = ThePump();
  detail::passWork.begin();
  const unsigned long before = pump.counter->count;
  const double start = Timer();
  // A pass after work never sleeps, so a loop that pumps once between its own jobs is not slowed;
  // neither does one while work is waiting that no descriptor will announce. (A sleeping pass
  // still dispatches what is pending first, and does not sleep then.)
  if (wait > 0 && (waiting || (pump.lastPassIdle && start - pump.lastPassEnd < kSameLoopSeconds)) &&
      !detail::passWork.deliveryPending()) {
    pump.alarm->set(wait);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    pump.alarm->cancel();
  } else {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  const bool idle = pump.counter->count == before;
  // A pass that only handed TCP bytes to their callback did work too.
  pump.lastPassIdle = !detail::passWork.end() && idle;
  pump.lastPassEnd = Timer();
}

}  // namespace

void ProcessSystemEvents() { Pass(kUnannouncedWakeSeconds); }

void ProcessSystemEventsUntil(double deadline) { Pass(deadline - Timer()); }

void WaitForSystemEventsUntil(double deadline) { Pass(deadline - Timer(), true); }

void PumpFor(double seconds) {
  const double end = Timer() + seconds;
  while (Timer() < end) ProcessSystemEventsUntil(end);
}

}  // namespace platform
