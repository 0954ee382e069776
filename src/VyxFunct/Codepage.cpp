/*
 * Converts between Windows-1252 bytes and wide text, with one table serving both directions for
 * 0x80..0x9F. Each input unit gives one output unit, so lengths stay equal. Bytes survive the trip
 * to wide text and back.
 */
#include "VyxFunct/Codepage.h"

#include <array>

namespace rivanome::vyx
{
namespace
{

// 0x80..0x9F; the rest of the code page equals Latin-1.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

wchar_t Cp1252Char(unsigned char byte)
{
    if (byte >= 0x80 && byte <= 0x9F)
        return static_cast<wchar_t>(kHigh[byte - 0x80]);
    return static_cast<wchar_t>(byte);
}

std::wstring Cp1252ToWide(std::string_view bytes)
{
    std::wstring text(bytes.size(), L'\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        text[i] = Cp1252Char(static_cast<unsigned char>(bytes[i]));
    return text;
}

std::string WideToCp1252(std::wstring_view text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (wchar_t c : text) {
        // NOLINTNEXTLINE(bugprone-signed-char-misuse): c is a wchar_t, which the check takes for a char
        const auto code = static_cast<unsigned long>(c);
        // U+0080..U+009F must not pass straight through, as those bytes mostly mean other
        // characters: U+0085 is not in the table and becomes "?".
        if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) {
            bytes.push_back(static_cast<char>(code));
            continue;
        }
        char out = '?';
        for (std::size_t i = 0; i < kHigh.size(); ++i) {
            // The index gives the byte: U+20AC is entry 0, hence 0x80.
            if (kHigh[i] == code) {
                out = static_cast<char>(0x80 + i);
                break;
            }
        }
        bytes.push_back(out);
    }
    return bytes;
}

} // namespace rivanome::vyx
