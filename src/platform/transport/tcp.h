// TCP client conversations.
//
// Data ready is level-triggered: while bytes wait, the callback is offered EVENT data ready once per
// ProcessSystemEvents pass (never inside its own run). The server closing the connection is
// delivered as the disconnect event after the remaining bytes were offered.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>
#include <span>
#include <string>

namespace platform {

constexpr int TCP_DISCONNECT = 2;
constexpr int TCP_DATAREADY = 3;

// Error codes of the TCP functions.
constexpr int TCP_UNABLE_TO_ESTABLISH_CONNECTION = -2;
constexpr int TCP_FAILED_TO_CONNECT = -4;
constexpr int TCP_WRITE_FAILED = -8;
constexpr int TCP_INVALID_PARAMETER = -9;
constexpr int TCP_TIMEOUT = -11;
constexpr int TCP_NO_CONNECTION_ESTABLISHED = -12;
constexpr int TCP_GENERAL_IO_ERROR = -13;
constexpr int TCP_CONNECTION_CLOSED = -14;
constexpr int TCP_NETWORK_NOT_READY = -17;

using TcpCallback = std::function<int(unsigned handle, int event, int error)>;

// Looks a server name up: calls `found` with its addresses (none when the name is unknown), now,
// later from the event loop, or never. The connect gives up on it at its time-out.
using NameLookup = std::function<void(const std::string& name, std::function<void(std::vector<std::string>)> found)>;
// Tests: replaces the system's resolver; an empty lookup restores it.
void SetNameLookup(NameLookup lookup);

// Connects within timeoutMs, name lookup included, pumping events while it waits; on success `handle` is set and 0 returned, else a code above.
int ConnectToTCPServer(unsigned& handle, int port, const std::string& server, TcpCallback callback,
                       int timeoutMs);
// Writes all bytes within timeoutMs; returns the count written or a negative code.
int ClientTCPWrite(unsigned handle, std::span<const std::uint8_t> bytes, int timeoutMs);
// Reads up to buffer.size() bytes that are already waiting; 0 at once when none wait (it never
// blocks, so it takes no time-out). Negative for an unknown handle.
int ClientTCPRead(unsigned handle, std::span<std::uint8_t> buffer);
int DisconnectFromTCPServer(unsigned handle);

}  // namespace platform
