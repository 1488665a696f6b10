// INI files: sections of "tag = value" items.
//
// Writer: "[section]" lines, "tag = value" items, strings in double quotes, decimal integers, one
// empty line after each section, CR LF everywhere, sections and items in the order put.
// Reader: accepts LF or CR LF, ';' comments, blank lines, blanks around section lines, items split
// at the first '=' (tag right-trimmed, value trimmed, surrounding quotes dropped for strings);
// integers only when the whole value is a decimal number with optional sign that fits 32 bits.
#pragma once

#include <filesystem>
#include <string>

namespace platform {

struct IniObject;
using IniText = IniObject*;

// autoSort false keeps sections and items in the order they were put or read.
IniText Ini_New(bool autoSort);
void Ini_Dispose(IniText ini);
// 0 on success, negative when the file cannot be read. Lines beyond 1024 characters are cut there.
int Ini_ReadFromFile(IniText ini, const std::filesystem::path& file);
// Replaces the file as a whole through a new file and a rename (see WriteFileReplacing); 0 on
// success, negative on a write error, which leaves the earlier file.
int Ini_WriteToFile(IniText ini, const std::filesystem::path& file);
int Ini_PutString(IniText ini, const std::string& section, const std::string& tag,
                  const std::string& value);
int Ini_PutInt(IniText ini, const std::string& section, const std::string& tag, int value);
// 1 when found (at most maxLength characters copied), 0 when the item is missing.
int Ini_GetStringIntoBuffer(IniText ini, const std::string& section, const std::string& tag,
                            std::string& value, std::size_t maxLength);
// 1 when found and readable as an integer, 0 when missing, negative when not a valid integer.
int Ini_GetInt(IniText ini, const std::string& section, const std::string& tag, int& value);

}  // namespace platform
