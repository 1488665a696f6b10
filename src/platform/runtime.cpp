#include "runtime.h"

#include <QApplication>
#include <QEventLoop>
#include <QHash>
#include <QTimer>

#ifdef __linux__
#include <sys/prctl.h>
#endif

#include "panel_registry.h"

namespace platform {
namespace {

QApplication* app = nullptr;
QHash<QString, Callback> callbacks;
QEventLoop* mainLoop = nullptr;
bool quitRequested = false;
int quitCode = 0;
bool waitCursor = false;

}  // namespace

int InitRunTime(int& argc, char** argv) {
#ifdef __linux__
  // Timed waits wake within microseconds instead of the default 50 us slack: a loop that pauses
  // 10 ms per turn then pauses 10 ms, not 10.1.
  prctl(PR_SET_TIMERSLACK, 1000UL);
#endif
  if (!QApplication::instance()) app = new QApplication(argc, argv);
  return 0;
}

void CloseRunTime() {
  delete app;
  app = nullptr;
}

void RegisterCallback(const std::string& name, Callback fn) {
  callbacks.insert(QString::fromStdString(name), fn);
}

namespace detail {
Callback LookupCallback(const QString& name) { return callbacks.value(name, Callback()); }
}  // namespace detail

int RunUserInterface() {
  if (quitRequested) {
    quitRequested = false;
    return quitCode;
  }
  QEventLoop loop;
  mainLoop = &loop;
  const int code = loop.exec();
  mainLoop = nullptr;
  quitRequested = false;
  return code;
}

void QuitUserInterface(int code) {
  quitCode = code;
  if (mainLoop)
    mainLoop->exit(code);
  else
    quitRequested = true;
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

void SetWaitCursor(int on) {
  if ((on != 0) == waitCursor) return;
  waitCursor = on != 0;
  if (waitCursor)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

}  // namespace platform
