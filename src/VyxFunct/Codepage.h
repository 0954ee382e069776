#ifndef RIVANOME_VYXFUNCT_CODEPAGE_H
#define RIVANOME_VYXFUNCT_CODEPAGE_H

#include <string>
#include <string_view>

// Windows-1252, the 8-bit code page that stands for the system's ANSI code page on every platform.
namespace rivanome::vyx
{

// One character per byte; the five bytes that code page leaves undefined map to U+0081, U+008D, ...
wchar_t Cp1252Char(unsigned char byte);
std::wstring Cp1252ToWide(std::string_view bytes);
// Characters outside the code page become "?", as the platform's conversion does.
std::string WideToCp1252(std::wstring_view text);

} // namespace rivanome::vyx

#endif
