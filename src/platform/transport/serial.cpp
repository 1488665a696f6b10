#include "platform/transport/serial.h"

#include <QSerialPort>
#include <QSerialPortInfo>
#include <QPointer>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <fstream>
#include <memory>
#include <sstream>

#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "platform/runtime/services.h"

namespace platform {
namespace {

struct ComPort {
  std::unique_ptr<QSerialPort> port;
  double timeout = 5.0;
  int inputQueueSize = 1024;
  // Qt reads the device as its bytes arrive, woken by this notifier of its own, until its queue is
  // full; then it switches the notifier off, and reading part of the queue does not switch it on
  // again. Null when Qt keeps it elsewhere: the queue is then topped up by polling.
  QPointer<QSocketNotifier> reader;
};

std::map<int, ComPort> ports;
std::map<int, std::filesystem::path> overrides;
std::string openFailureReason;

ComPort* Open(int port) {
  auto it = ports.find(port);
  return it == ports.end() ? nullptr : &it->second;
}

// Once the queue has room again, Qt's reading of the device resumes.
void ResumeReading(ComPort& p) {
  if (!p.port->isOpen() || p.port->bytesAvailable() >= p.inputQueueSize) return;
  if (!p.reader) {
    p.port->waitForReadyRead(0);  // takes what the device holds; never blocks
  } else if (!p.reader->isEnabled()) {
    p.reader->setEnabled(true);
  }
}

QSocketNotifier* ReadNotifierOf(QSerialPort& port) {
  for (QSocketNotifier* n : port.findChildren<QSocketNotifier*>())
    if (n->type() == QSocketNotifier::Read && n->socket() == port.handle()) return n;
  return nullptr;
}

// True when the device behind an open port has gone away; the port is then closed.
bool DeviceError(QSerialPort::SerialPortError e) {
  return e == QSerialPort::ResourceError || e == QSerialPort::ReadError;
}

bool Vanished(ComPort& p) {
  if (p.port->isOpen() && !DeviceError(p.port->error())) return false;
  p.port->close();
  return true;
}

int MapOpenError(QSerialPort::SerialPortError e) {
  switch (e) {
    case QSerialPort::DeviceNotFoundError: return COM_NO_PORT_FOUND;
    // A port held by another program (lock file) and a missing permission look alike here.
    case QSerialPort::PermissionError:
    case QSerialPort::OpenError: return COM_CANNOT_OPEN;
    case QSerialPort::UnsupportedOperationError: return COM_INVALID_PARAMETER;
    default: return COM_UNKNOWN_SYSTEM_ERROR;
  }
}

// The process holding an advisory lock on the device at `device` (by any of its names), from the
// kernel's list of locks; 0 when none does or the list cannot be read.
long LockHolder(const std::string& device) {
  struct stat st {};
  if (stat(device.c_str(), &st) != 0) return 0;
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    // "1: FLOCK  ADVISORY  WRITE 4711 00:18:3 0 EOF": pid, then device (hex) and inode.
    std::istringstream fields(line);
    std::string number, kind, mode, access, file;
    long pid = 0;
    if (!(fields >> number >> kind >> mode >> access >> pid >> file)) continue;
    unsigned major = 0, minor = 0;
    unsigned long long inode = 0;
    if (std::sscanf(file.c_str(), "%x:%x:%llu", &major, &minor, &inode) == 3 && major == ::major(st.st_dev) &&
        minor == ::minor(st.st_dev) && inode == st.st_ino && pid > 0)
      return pid;
  }
  return 0;
}

std::string InUseReason(const std::string& device) {
  const long holder = LockHolder(device);
  return holder > 0 ? "in use by PID " + std::to_string(holder) : "in use by another program";
}

// What stands in the way of opening `device`, once the open has failed with `error`.
std::string OpenFailureReason(const std::string& device, const QSerialPort& port) {
  struct stat st {};
  if (stat(device.c_str(), &st) != 0) return "no such device";
  if (LockHolder(device) > 0) return InUseReason(device);
  if (access(device.c_str(), R_OK | W_OK) != 0 && errno == EACCES)
    return "permission denied (the user needs to be in the dialout group)";
  if (port.error() == QSerialPort::PermissionError) return InUseReason(device);  // another program's lock file
  return port.errorString().toStdString();
}

}  // namespace

std::string ComOpenFailureReason() { return openFailureReason; }

std::string ComDeviceName(int port) {
#ifdef _WIN32
  return port >= COM_FIRST && port <= COM_LAST ? "COM" + std::to_string(port) : std::string();
#else
  if (port >= 1 && port <= 16) return "/dev/ttyS" + std::to_string(port - 1);
  if (port >= 17 && port <= 32) return "/dev/ttyUSB" + std::to_string(port - 17);
  if (port >= 33 && port <= 48) return "/dev/ttyACM" + std::to_string(port - 33);
  return {};
#endif
}

bool ComDevicePresent(int port) {
  auto o = overrides.find(port);
  const std::filesystem::path dev =
      o != overrides.end() ? o->second : std::filesystem::path(ComDeviceName(port));
  std::error_code ec;
  return !dev.empty() && std::filesystem::exists(dev, ec);
}

std::map<int, std::string> KnownComPorts() {
  std::map<int, std::string> known;
  const QList<QSerialPortInfo> system = QSerialPortInfo::availablePorts();
  for (int port = COM_FIRST; port <= COM_LAST; ++port) {
    if (overrides.count(port)) {
      if (ComDevicePresent(port)) known[port] = "";
      continue;
    }
    const QString device = QString::fromStdString(ComDeviceName(port));
    for (const QSerialPortInfo& info : system) {
      if (info.systemLocation() != device) continue;
      QStringList details;
      for (const QString& s : {info.manufacturer().trimmed(), info.description().trimmed()})
        if (!s.isEmpty() && !details.contains(s)) details << s;
      if (!info.serialNumber().isEmpty()) details << "SN " + info.serialNumber();
      known[port] = details.join("  ").toStdString();
    }
  }
  return known;
}

std::string UsbSerialNumber(const std::filesystem::path& device) {
  std::error_code ec;
  const QString location = QString::fromStdString(std::filesystem::canonical(device, ec).string());
  if (ec) return "";
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
    if (info.systemLocation() == location) return info.serialNumber().trimmed().toStdString();
  return "";
}

void SetComDeviceOverride(int port, const std::filesystem::path& device) {
  if (device.empty())
    overrides.erase(port);
  else
    overrides[port] = device;
}

int OpenComConfig(int port, const std::string& deviceName, long baud, int parity, int dataBits,
                  int stopBits, int inputQueueSize, int outputQueueSize) {
  std::string device = deviceName;
  if (device.empty()) {
    auto o = overrides.find(port);
    device = o != overrides.end() ? o->second.string() : ComDeviceName(port);
  }
  openFailureReason.clear();
  if (device.empty()) return COM_INVALID_PORT;
  if (std::error_code ec; std::filesystem::is_directory(device, ec)) {
    openFailureReason = "a directory, not a serial device";
    return COM_CANNOT_OPEN;
  }
  if (baud <= 0 || dataBits < 5 || dataBits > 8 || parity < 0 || parity > 2 || stopBits < 1 ||
      stopBits > 2 || inputQueueSize <= 0 || outputQueueSize <= 0)
    return COM_INVALID_PARAMETER;
  ports.erase(port);

  auto sp = std::make_unique<QSerialPort>();
  sp->setPortName(QString::fromStdString(device));
  sp->setReadBufferSize(inputQueueSize);
  if (!sp->open(QIODevice::ReadWrite)) {
    openFailureReason = OpenFailureReason(device, *sp);
    return MapOpenError(sp->error());
  }
  // The exclusive open does not stop root, nor the lock file a second name of the device: the lock
  // on the device itself does.
  if (flock(static_cast<int>(sp->handle()), LOCK_EX | LOCK_NB) != 0) {
    sp->close();
    openFailureReason = InUseReason(device);
    return COM_CANNOT_OPEN;
  }
  const bool ok = sp->setBaudRate(static_cast<qint32>(baud)) &&
                  sp->setDataBits(static_cast<QSerialPort::DataBits>(dataBits)) &&
                  sp->setParity(parity == 0   ? QSerialPort::NoParity
                                : parity == 1 ? QSerialPort::OddParity
                                              : QSerialPort::EvenParity) &&
                  sp->setStopBits(stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop) &&
                  sp->setFlowControl(QSerialPort::NoFlowControl);
  if (!ok) return COM_INVALID_PARAMETER;
  // A device that goes away (an unplugged adapter, a pty whose other side closed) keeps its
  // descriptor readable forever and every read fails: close the port, or every event pass would
  // wake for it.
  QSerialPort* raw = sp.get();
  QObject::connect(raw, &QSerialPort::errorOccurred, raw, [raw](QSerialPort::SerialPortError e) {
    if (DeviceError(e)) QMetaObject::invokeMethod(raw, [raw] { raw->close(); }, Qt::QueuedConnection);
  });
  QSocketNotifier* reader = ReadNotifierOf(*sp);
  ports[port] = ComPort{std::move(sp), 5.0, inputQueueSize, reader};
  return 0;
}

int CloseCom(int port) {
  if (!Open(port)) return COM_PORT_NOT_OPEN;
  ports.erase(port);
  return 0;
}

int ComWrt(int port, std::span<const std::uint8_t> bytes) {
  ComPort* p = Open(port);
  if (!p) return COM_PORT_NOT_OPEN;
  if (Vanished(*p)) return COM_IO_ERROR;
  const qint64 n = p->port->write(reinterpret_cast<const char*>(bytes.data()),
                                  static_cast<qint64>(bytes.size()));
  if (n < 0) return COM_IO_ERROR;
  p->port->flush();
  return static_cast<int>(n);
}

int ComRd(int port, std::span<std::uint8_t> buffer, int count) {
  ComPort* p = Open(port);
  if (!p) return COM_PORT_NOT_OPEN;
  if (!p->port->isOpen()) return COM_IO_ERROR;  // closed when its device went away
  count = std::clamp(count, 0, static_cast<int>(buffer.size()));
  int got = 0;
  const double t0 = Timer();
  while (got < count) {
    const qint64 n = p->port->read(reinterpret_cast<char*>(buffer.data()) + got, count - got);
    if (n < 0) return got > 0 ? got : COM_IO_ERROR;
    got += static_cast<int>(n);
    if (got >= count) break;
    if (Vanished(*p)) return got > 0 ? got : COM_IO_ERROR;
    const double left = p->timeout - (Timer() - t0);
    if (left <= 0) break;
    p->port->waitForReadyRead(std::max(1, static_cast<int>(left * 1000)));
  }
  ResumeReading(*p);
  return got;
}

int GetInQLen(int port) {
  ComPort* p = Open(port);
  if (!p) return COM_PORT_NOT_OPEN;
  // Bytes reach the queue as they arrive, from the event pump; this only looks.
  ResumeReading(*p);
  if (p->port->bytesAvailable() == 0 && Vanished(*p)) return COM_IO_ERROR;
  return static_cast<int>(std::min<qint64>(p->port->bytesAvailable(), p->inputQueueSize));
}

int FlushInQ(int port) {
  ComPort* p = Open(port);
  if (!p) return COM_PORT_NOT_OPEN;
  if (!p->port->isOpen()) return COM_IO_ERROR;
  p->port->clear(QSerialPort::Input);
  p->port->readAll();
  ResumeReading(*p);
  return 0;
}

int FlushOutQ(int port) {
  ComPort* p = Open(port);
  if (!p) return COM_PORT_NOT_OPEN;
  if (!p->port->isOpen()) return COM_IO_ERROR;
  p->port->clear(QSerialPort::Output);
  return 0;
}

int SetComTime(int port, double seconds) {
  ComPort* p = Open(port);
  if (!p) return COM_PORT_NOT_OPEN;
  p->timeout = seconds;
  return 0;
}

int SetCTSMode(int port, int mode) {
  ComPort* p = Open(port);
  if (!p) return COM_PORT_NOT_OPEN;
  return p->port->setFlowControl(mode ? QSerialPort::HardwareControl : QSerialPort::NoFlowControl)
             ? 0
             : COM_INVALID_PARAMETER;
}

}  // namespace platform
