#include "platform/transport/tcp.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QHostInfo>
#include <QTcpSocket>
#include <QTimer>
#include <map>
#include <memory>
#include <vector>

#include "platform/runtime/pump.h"
#include "platform/runtime/pump_passes.h"
#include "platform/runtime/services.h"

namespace platform {
namespace {

struct Conversation {
  std::unique_ptr<QTcpSocket> socket;
  TcpCallback callback = nullptr;
  bool inCallback = false;
  bool disconnectPending = false;
  unsigned long offeredInPass = 0;
};

std::map<unsigned, Conversation> conversations;
NameLookup nameLookup;  // empty: the system's resolver

struct Lookup {
  bool done = false;
  std::vector<std::string> addresses;
};
unsigned nextHandle = 1;
bool deliveryScheduled = false;
int pumpDepth = 0;          // ProcessSystemEvents calls on the stack
unsigned long passId = 1;   // one per pump pass, or per delivery outside the pump
int delivering = 0;         // data-ready callbacks on the stack

bool Deliver();

// Outside the pump (in the main loop or a modal dialog's loop) deliveries are driven by the
// sockets' signals; inside it, the pump delivers once at the end of each pass (and does not sleep
// while a delivery is due), so no timer wakes it.
void ScheduleDelivery() {
  if (deliveryScheduled || (pumpDepth > 0 && !detail::modalDialogOpen())) return;
  deliveryScheduled = true;
  QTimer::singleShot(0, QCoreApplication::instance(), [] {
    deliveryScheduled = false;
    if (pumpDepth > 0 && !detail::modalDialogOpen()) return;
    ++passId;
    Deliver();
  });
}

int MapConnectError(QAbstractSocket::SocketError e) {
  switch (e) {
    case QAbstractSocket::ConnectionRefusedError: return TCP_UNABLE_TO_ESTABLISH_CONNECTION;
    case QAbstractSocket::HostNotFoundError: return TCP_FAILED_TO_CONNECT;
    case QAbstractSocket::SocketTimeoutError: return TCP_TIMEOUT;
    case QAbstractSocket::NetworkError: return TCP_NETWORK_NOT_READY;
    default: return TCP_GENERAL_IO_ERROR;
  }
}

// True when some conversation was offered its bytes or told of its end.
bool Deliver() {
  bool delivered = false;
  std::vector<unsigned> handles;
  for (auto& [h, c] : conversations) handles.push_back(h);
  for (unsigned h : handles) {
    auto it = conversations.find(h);
    if (it == conversations.end() || it->second.inCallback) continue;
    Conversation& c = it->second;
    if (c.offeredInPass == passId) continue;
    if (c.socket->bytesAvailable() > 0) {
      c.offeredInPass = passId;
      c.inCallback = true;
      delivered = true;
      ++delivering;
      const TcpCallback callback = c.callback;  // the callback may disconnect, which erases c
      callback(h, TCP_DATAREADY, 0);
      --delivering;
      auto again = conversations.find(h);  // the callback may have disconnected
      if (again != conversations.end()) {
        again->second.inCallback = false;
        if (again->second.socket->bytesAvailable() > 0 || again->second.disconnectPending)
          ScheduleDelivery();
      }
    } else if (c.disconnectPending) {
      TcpCallback cb = c.callback;
      conversations.erase(it);
      delivered = true;
      cb(h, TCP_DISCONNECT, 0);
    }
  }
  return delivered;
}

}  // namespace

namespace {

void BeginPumpPass() {
  ++pumpDepth;
  ++passId;
}

bool EndPumpPass() {
  const bool delivered = Deliver();
  --pumpDepth;
  return delivered;
}

bool DeliveryPending() {
  // A callback that pumps while it takes its bytes must get back to its caller, not sleep there.
  if (delivering > 0) return true;
  for (const auto& [h, c] : conversations)
    if (!c.inCallback && (c.disconnectPending || c.socket->bytesAvailable() > 0)) return true;
  return false;
}

// Every pass of the event pump, from the start of the program, brackets the delivery of TCP events.
const bool kPassWorkSet = (detail::passWork = {BeginPumpPass, EndPumpPass, DeliveryPending}, true);

}  // namespace

void SetNameLookup(NameLookup lookup) { nameLookup = std::move(lookup); }

int ConnectToTCPServer(unsigned& handle, int port, const std::string& server, TcpCallback callback,
                       int timeoutMs) {
  if (port <= 0 || port > 65535 || server.empty() || !callback) return TCP_INVALID_PARAMETER;
  // The whole connect, name lookup included, ends by the deadline or a signal to end; events keep
  // flowing meanwhile.
  const double deadline = Timer() + timeoutMs / 1000.0;
  auto waiting = [deadline] { return Timer() < deadline && InterruptSignal() == 0; };
  std::vector<std::string> addresses;
  if (QHostAddress literal; literal.setAddress(QString::fromStdString(server))) {
    addresses.push_back(server);
  } else {
    auto lookup = std::make_shared<Lookup>();
    auto found = [lookup](std::vector<std::string> a) {
      lookup->done = true;
      lookup->addresses = std::move(a);
    };
    int systemLookupId = -1;
    if (nameLookup) {
      nameLookup(server, found);
    } else {
      systemLookupId = QHostInfo::lookupHost(QString::fromStdString(server), QCoreApplication::instance(),
                                             [found](const QHostInfo& info) {
                                               std::vector<std::string> a;
                                               for (const QHostAddress& x : info.addresses())
                                                 a.push_back(x.toString().toStdString());
                                               found(std::move(a));
                                             });
    }
    while (!lookup->done && waiting()) ProcessSystemEventsUntil(deadline);
    if (!lookup->done) {
      if (systemLookupId >= 0) QHostInfo::abortHostLookup(systemLookupId);
      return TCP_TIMEOUT;
    }
    if (lookup->addresses.empty()) return TCP_FAILED_TO_CONNECT;
    addresses = std::move(lookup->addresses);
  }

  std::unique_ptr<QTcpSocket> socket;
  int result = TCP_TIMEOUT;
  for (const std::string& address : addresses) {  // a name may stand for several; take the first that answers
    socket = std::make_unique<QTcpSocket>();
    // Bounded: a flooding server waits in the kernel instead of growing this process.
    socket->setReadBufferSize(64 * 1024);
    socket->connectToHost(QHostAddress(QString::fromStdString(address)), static_cast<quint16>(port));
    while (socket->state() != QAbstractSocket::ConnectedState &&
           socket->state() != QAbstractSocket::UnconnectedState && waiting())
      ProcessSystemEventsUntil(deadline);
    if (socket->state() == QAbstractSocket::ConnectedState) {
      result = 0;
      break;
    }
    result = socket->state() == QAbstractSocket::UnconnectedState ? MapConnectError(socket->error()) : TCP_TIMEOUT;
    socket->abort();
    if (!waiting()) break;
  }
  if (result < 0) return result;
  socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  const unsigned h = nextHandle++;
  QTcpSocket* raw = socket.get();
  QObject::connect(raw, &QTcpSocket::readyRead, raw, [] { ScheduleDelivery(); });
  QObject::connect(raw, &QTcpSocket::disconnected, raw, [h] {
    auto it = conversations.find(h);
    if (it == conversations.end()) return;
    it->second.disconnectPending = true;
    ScheduleDelivery();
  });
  conversations[h] = Conversation{std::move(socket), callback, false, false};
  handle = h;
  return 0;
}

int ClientTCPWrite(unsigned handle, std::span<const std::uint8_t> bytes, int timeoutMs) {
  auto it = conversations.find(handle);
  if (it == conversations.end()) return TCP_INVALID_PARAMETER;
  QTcpSocket* s = it->second.socket.get();
  if (s->state() != QAbstractSocket::ConnectedState) return TCP_CONNECTION_CLOSED;
  const qint64 n =
      s->write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
  if (n < 0) return TCP_WRITE_FAILED;
  s->flush();
  if (s->bytesToWrite() > 0 && !s->waitForBytesWritten(timeoutMs)) return TCP_TIMEOUT;
  return static_cast<int>(n);
}

int ClientTCPRead(unsigned handle, std::span<std::uint8_t> buffer) {
  auto it = conversations.find(handle);
  if (it == conversations.end()) return TCP_INVALID_PARAMETER;
  // Take in what the kernel holds too, so "what is waiting" is everything that has arrived.
  if (it->second.socket->bytesAvailable() == 0) it->second.socket->waitForReadyRead(0);
  const qint64 n = it->second.socket->read(reinterpret_cast<char*>(buffer.data()),
                                           static_cast<qint64>(buffer.size()));
  return n < 0 ? TCP_GENERAL_IO_ERROR : static_cast<int>(n);
}

int DisconnectFromTCPServer(unsigned handle) {
  auto it = conversations.find(handle);
  if (it == conversations.end()) return TCP_INVALID_PARAMETER;
  it->second.socket->disconnect();  // no disconnect event for a drop the program asked for
  it->second.socket->abort();
  conversations.erase(it);
  return 0;
}

}  // namespace platform
