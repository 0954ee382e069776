// UTF-8 codecs shared by every platform: file names, console output and text files.
#include "os/Text.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace rivanome::os
{
namespace
{

constexpr bool kWide16 = sizeof(wchar_t) == 2;

// Writes cp at at; returns where the next one goes.
char* PutUtf8(char* at, char32_t cp)
{
    if (cp < 0x80) {
        *at++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *at++ = static_cast<char>(0xC0 | (cp >> 6));
        *at++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *at++ = static_cast<char>(0xE0 | (cp >> 12));
        *at++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *at++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *at++ = static_cast<char>(0xF0 | (cp >> 18));
        *at++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *at++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *at++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return at;
}

} // namespace

namespace
{

// Decodes the sequence at bytes[i]: its length and code point, or 0 when it is not UTF-8 (overlong forms,
// surrogates, values past U+10FFFF, cut or broken sequences).
std::size_t DecodeUtf8At(std::string_view bytes, std::size_t i, char32_t& cp)
{
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    std::size_t len = 0;
    char32_t minimum = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2, cp = b0 & 0x1F, minimum = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3, cp = b0 & 0x0F, minimum = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4, cp = b0 & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    if (i + len > bytes.size())
        return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(bytes[i + k]);
        if ((b & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

} // namespace

void AppendCodePoint(std::wstring& out, char32_t cp)
{
    if (kWide16 && cp > 0xFFFF) {
        cp -= 0x10000;
        out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(static_cast<wchar_t>(cp));
    }
}

std::wstring Utf8ToWide(std::string_view bytes)
{
    std::wstring out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        char32_t cp = 0;
        const std::size_t len = DecodeUtf8At(bytes, i, cp);
        if (len == 0) {
            // Not UTF-8: the lead byte is escaped, so it comes back unchanged.
            out.push_back(static_cast<wchar_t>(0xDC00 + static_cast<unsigned char>(bytes[i])));
            ++i;
            continue;
        }
        AppendCodePoint(out, cp);
        i += len;
    }
    return out;
}

bool IsValidUtf8(std::string_view bytes)
{
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t cp = 0;
        const std::size_t len = DecodeUtf8At(bytes, i, cp);
        if (len == 0)
            return false;
        i += len;
    }
    return true;
}

bool IsAscii(std::wstring_view text)
{
    return std::all_of(text.begin(), text.end(), [](wchar_t c) { return static_cast<std::uint32_t>(c) < 0x80; });
}

std::string WideToUtf8(std::wstring_view text)
{
    // Sized for the longest result and cut after: names and journal lines go through here for every file.
    std::string out(text.size() * (kWide16 ? 3 : 4), '\0');
    char* at = out.data();
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto cp = static_cast<char32_t>(text[i]);
        if (cp < 0x80) {
            *at++ = static_cast<char>(cp);
            continue;
        }
        if (cp >= 0xDC80 && cp <= 0xDCFF) {
            // An escaped byte from Utf8ToWide goes back as that byte.
            *at++ = static_cast<char>(cp - 0xDC00);
            continue;
        }
        if (kWide16 && cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size()) {
            const auto low = static_cast<char32_t>(text[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            cp = 0xFFFD;
        at = PutUtf8(at, cp);
    }
    out.resize(static_cast<std::size_t>(at - out.data()));
    return out;
}

void AppendPackedText(std::string& out, std::wstring_view text)
{
    for (const wchar_t c : text) {
        const auto code = static_cast<char32_t>(c);
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
            continue;
        }
        // UTF-8's pattern carried on past U+10FFFF: the lead byte says the length, and longer is greater.
        int tail = code < 0x800 ? 1 : code < 0x10000 ? 2 : code < 0x200000 ? 3 : code < 0x4000000 ? 4 : 5;
        if (code >= 0x80000000U)
            tail = 6;
        const auto lead = static_cast<unsigned char>(tail == 6 ? 0xFE : (0xFF00 >> (tail + 1)) & 0xFF);
        out.push_back(static_cast<char>(lead | (tail == 6 ? 0 : code >> (6 * tail))));
        for (int shift = 6 * (tail - 1); shift >= 0; shift -= 6)
            out.push_back(static_cast<char>(0x80 | ((code >> shift) & 0x3F)));
    }
}

std::wstring UnpackText(std::string_view packed)
{
    std::wstring out;
    out.reserve(packed.size());
    for (std::size_t i = 0; i < packed.size();) {
        const auto lead = static_cast<unsigned char>(packed[i++]);
        if (lead < 0x80) {
            out.push_back(static_cast<wchar_t>(lead));
            continue;
        }
        const int tail = lead == 0xFE   ? 6
                         : lead >= 0xFC ? 5
                         : lead >= 0xF8 ? 4
                         : lead >= 0xF0 ? 3
                         : lead >= 0xE0 ? 2
                                        : 1;
        std::uint32_t code = tail == 6 ? 0 : lead & (0x3FU >> tail);
        for (int k = 0; k < tail && i < packed.size(); ++k)
            code = (code << 6) | (static_cast<unsigned char>(packed[i++]) & 0x3FU);
        out.push_back(static_cast<wchar_t>(code));
    }
    return out;
}

std::wstring Utf16ToWide(std::string_view bytes, bool bigEndian)
{
    std::wstring out;
    out.reserve(bytes.size() / 2);
    // An odd last byte is half a character: dropped.
    const std::size_t count = bytes.size() / 2;
    auto unitAt = [&](std::size_t k) {
        const auto a = static_cast<unsigned char>(bytes[2 * k]);
        const auto b = static_cast<unsigned char>(bytes[2 * k + 1]);
        return bigEndian ? static_cast<char32_t>((a << 8) | b) : static_cast<char32_t>((b << 8) | a);
    };
    for (std::size_t k = 0; k < count; ++k) {
        const char32_t unit = unitAt(k);
        if (!kWide16 && unit >= 0xD800 && unit <= 0xDBFF && k + 1 < count) {
            const char32_t next = unitAt(k + 1);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                out.push_back(static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00)));
                ++k;
                continue;
            }
        }
        // A lone surrogate stays: on POSIX it is how a name's byte that is not UTF-8 is held, so such a name
        // written to a UTF-16 file reads back as the same name.
        out.push_back(static_cast<wchar_t>(unit));
    }
    return out;
}

} // namespace rivanome::os
