// The INI reader on any bytes.
#include <cstdint>
#include <fstream>
#include <string>
#include <unistd.h>

#include "platform/files/ini.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The process id keeps fuzzers running side by side off each other's file. The name is built
  // once, and each input overwrites the file the last one left.
  static const std::string path = "/tmp/ovantis-fuzz-ini-" + std::to_string(getpid());
  // The temporary stream is closed at the end of this statement, so the bytes are in the file
  // before the reader opens it.
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                 static_cast<std::streamsize>(size));
  platform::IniText ini = platform::Ini_New(false);
  platform::Ini_ReadFromFile(ini, path);
  std::string s;
  int v = 0;
  platform::Ini_GetStringIntoBuffer(ini, "GENERAL INFO", "FILE TYPE:", s, 1024);
  for (const char* tag : {"MAINPANEL FULLSCREEN", "MAINPANEL LEFT", "MAINPANEL WIDTH"})
    platform::Ini_GetInt(ini, "PANEL POSITION", tag, v);
  platform::Ini_WriteToFile(ini, path);
  platform::Ini_Dispose(ini);
  return 0;
}
