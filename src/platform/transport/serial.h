// RS-232 ports by COM number.
//
// COM numbers map to devices by one fixed rule: COM1-16 -> /dev/ttyS0-15, COM17-32 ->
// /dev/ttyUSB0-15, COM33-48 -> /dev/ttyACM0-15 (COMn on Windows). Input and output queues hold
// 1024 bytes; GetInQLen never reports more.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>

namespace platform {

// Error codes of the serial functions.
constexpr int COM_UNKNOWN_SYSTEM_ERROR = -1;
constexpr int COM_INVALID_PORT = -2;
constexpr int COM_PORT_NOT_OPEN = -3;
constexpr int COM_IO_ERROR = -4;
constexpr int COM_INVALID_PARAMETER = -5;
constexpr int COM_NO_PORT_FOUND = -6;
constexpr int COM_CANNOT_OPEN = -7;
constexpr int COM_TIMEOUT = -99;

constexpr int COM_FIRST = 1;
constexpr int COM_LAST = 48;

// Device the COM number maps to ("" outside 1..48).
std::string ComDeviceName(int port);
// True when that device exists on this machine.
bool ComDevicePresent(int port);
// The COM numbers whose devices the system knows as serial ports (and those a test pointed at a
// path that exists), each with what is known of it: USB maker, product, serial number. One scan.
std::map<int, std::string> KnownComPorts();
// The USB serial number of the adapter or sensor behind a serial device, by any of its names
// (a /dev/serial/by-id link, say); "" when it has none (a built-in port, a pty).
std::string UsbSerialNumber(const std::filesystem::path& device);
// Tests: points a COM number at any path (a pty); an empty path removes the override.
void SetComDeviceOverride(int port, const std::filesystem::path& device);

// deviceName "" uses the mapped device. parity 0 none, 1 odd, 2 even. Returns 0 or a code above.
int OpenComConfig(int port, const std::string& deviceName, long baud, int parity, int dataBits,
                  int stopBits, int inputQueueSize, int outputQueueSize);
// The device stays locked (an advisory lock on the open descriptor, whatever name it was opened
// by) until CloseCom: a second opener, in this program or another, gets COM_CANNOT_OPEN.
int CloseCom(int port);
// Why the last OpenComConfig failed, in the system's words ("in use by PID 4711", "permission
// denied ...", "no such device"); "" after a successful open.
std::string ComOpenFailureReason();
// Queues the bytes for sending; returns the count queued or a negative code.
int ComWrt(int port, std::span<const std::uint8_t> bytes);
// Reads `count` bytes, waiting up to the port's time-out for missing ones; returns the count read.
int ComRd(int port, std::span<std::uint8_t> buffer, int count);
// Bytes waiting in the input queue (at most its size).
int GetInQLen(int port);
int FlushInQ(int port);
int FlushOutQ(int port);
int SetComTime(int port, double seconds);
// 0 switches hardware handshake off, non-zero on.
int SetCTSMode(int port, int mode);

}  // namespace platform
