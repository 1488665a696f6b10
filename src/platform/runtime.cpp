#include "runtime.h"

#include <QApplication>
#include <QEventLoop>
#include <QHash>
#include <QTimer>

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
Callback LookupCallback(const QString& name) { return callbacks.value(name, nullptr); }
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

void ProcessSystemEvents() {
  // A precise 1 ms timer bounds the wait when nothing is pending: the pump sleeps in the OS
  // instead of spinning, yet a waiting loop still re-checks its clock every millisecond.
  static QTimer* wake = [] {
    auto* t = new QTimer(QCoreApplication::instance());
    t->setSingleShot(true);
    t->setTimerType(Qt::PreciseTimer);
    return t;
  }();
  detail::BeginPumpPass();
  wake->start(1);
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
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
