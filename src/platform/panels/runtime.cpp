/*
 * Creates and ends the QApplication, keeps the callbacks registered by name, and runs the loop
 * that dispatches events until a quit. RunUserInterface publishes its local loop in mainLoop,
 * where QuitUserInterface finds it; a quit with no loop running is remembered and ends the next
 * run at once.
 */
#include "platform/panels/runtime.h"

#include <QApplication>
#include <QEventLoop>
#include <QHash>

#include "platform/charts/widgets.h"
#include "platform/panels/panel_registry.h"
#include "platform/runtime/pump_passes.h"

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
  detail::TightenTimerSlack();
  // An application object that already exists is used as it is and app stays null, so CloseRunTime
  // deletes only one made here.
  if (!QApplication::instance()) app = new QApplication(argc, argv);
  detail::modalDialogOpen = [] { return QApplication::activeModalWidget() != nullptr; };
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
Callback LookupCallback(const PanelRecord& panel, const QString& name) {
  // A panel with its own table never falls back to the registered names; an unknown name gives an
  // empty Callback either way.
  if (!panel.callbacks) return callbacks.value(name, Callback());
  const auto it = panel.callbacks->find(name.toStdString());
  return it == panel.callbacks->end() ? Callback() : it->second;
}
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

void AtNextDisplayTick(std::function<void()> show) { detail::AtNextDisplayTick(nullptr, std::move(show)); }

void SetWaitCursor(int on) {
  // Qt stacks override cursors, so repeated calls must not push twice: one restore has to bring
  // the normal cursor back.
  if ((on != 0) == waitCursor) return;
  waitCursor = on != 0;
  if (waitCursor)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

}  // namespace platform
