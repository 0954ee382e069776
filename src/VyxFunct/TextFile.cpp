/*
 * Converts whole text files between bytes and wide strings. Reading loads all the bytes, picks the
 * encoding from a leading mark or from UTF-8 validity, and hands that encoding back so that the
 * caller can pass it to WriteTextFile and keep the file's format. NewFileEncoding makes the choice
 * for a file that has no encoding yet. SplitLines drops the line ends, so a caller that must keep
 * their style takes it from FirstLineBreak on the same text.
 */
#include "VyxFunct/TextFile.h"

#include "VyxFunct/Codepage.h"
#include "os/Files.h"
#include "os/System.h"
#include "os/Text.h"

namespace rivanome::vyx
{
namespace
{

// True on Windows, where wide text already consists of UTF-16 units; with a 32-bit wchar_t one
// character may need two units.
constexpr bool kWide16 = sizeof(wchar_t) == 2;
constexpr wchar_t kReplacement = 0xFFFD;

bool StartsWith(std::string_view bytes, std::string_view prefix)
{
    return bytes.substr(0, prefix.size()) == prefix;
}

// Writes only the low 16 bits, so larger code points must be split by the caller.
void AppendUnit(std::string& out, char32_t unit, bool bigEndian)
{
    const auto high = static_cast<char>((unit >> 8) & 0xFF);
    const auto low = static_cast<char>(unit & 0xFF);
    if (bigEndian) {
        out.push_back(high);
        out.push_back(low);
    } else {
        out.push_back(low);
        out.push_back(high);
    }
}

std::string EncodeUtf16(std::wstring_view text, bool bigEndian)
{
    std::string out;
    out.reserve(2 + text.size() * 2);
    // The mark takes the same route as the text, so its bytes match the chosen order: FF FE for
    // little-endian, FE FF for big-endian.
    AppendUnit(out, 0xFEFF, bigEndian);
    for (const wchar_t c : text) {
        auto cp = static_cast<char32_t>(c);
        if (!kWide16 && cp > 0xFFFF) {
            if (cp > 0x10FFFF) {
                AppendUnit(out, kReplacement, bigEndian);
                continue;
            }
            // Splits a code point into a surrogate pair. U+1F600 less 0x10000 is 0xF600; its upper
            // bits 0x3D give D83D and its lower ten bits 0x200 give DE00.
            cp -= 0x10000;
            AppendUnit(out, 0xD800 + (cp >> 10), bigEndian);
            AppendUnit(out, 0xDC00 + (cp & 0x3FF), bigEndian);
        } else {
            AppendUnit(out, cp, bigEndian);
        }
    }
    return out;
}

} // namespace

bool FitsCp1252(std::wstring_view text)
{
    // A character the code page lacks cannot survive the way there and back, so the comparison
    // exposes it.
    return Cp1252ToWide(WideToCp1252(text)) == text;
}

TTextEncoding NewFileEncoding(std::wstring_view text, bool ansiSystem)
{
    if (!ansiSystem)
        return TTextEncoding::Utf8;
    // "è" has the byte E8 and stays Ansi; "Ω" has none and leads to Utf8Bom.
    return FitsCp1252(text) ? TTextEncoding::Ansi : TTextEncoding::Utf8Bom;
}

TTextEncoding NewFileEncoding(std::wstring_view text)
{
    // The profile functions are the system's own INI reader, and they read a file without a mark as ANSI.
    return NewFileEncoding(text, os::HasProfileFunctions());
}

std::wstring DecodeText(std::string_view bytes, TTextEncoding& encoding)
{
    // The marks are tested before UTF-8 validity, because this one is itself valid UTF-8 and would
    // otherwise stay in the text as U+FEFF.
    if (StartsWith(bytes, "\xEF\xBB\xBF")) {
        encoding = TTextEncoding::Utf8Bom;
        return os::Utf8ToWide(bytes.substr(3));
    }
    if (StartsWith(bytes, "\xFF\xFE")) {
        encoding = TTextEncoding::Utf16Le;
        return os::Utf16ToWide(bytes.substr(2), false);
    }
    if (StartsWith(bytes, "\xFE\xFF")) {
        encoding = TTextEncoding::Utf16Be;
        return os::Utf16ToWide(bytes.substr(2), true);
    }
    // Plain ASCII also lands here and is reported as Utf8. A lone byte E8 before an ASCII letter
    // is not valid UTF-8, so such a file is taken as Ansi.
    if (os::IsValidUtf8(bytes)) {
        encoding = TTextEncoding::Utf8;
        return os::Utf8ToWide(bytes);
    }
    encoding = TTextEncoding::Ansi;
    return Cp1252ToWide(bytes);
}

std::string EncodeText(std::wstring_view text, TTextEncoding encoding)
{
    switch (encoding) {
    case TTextEncoding::Utf8Bom:
        return "\xEF\xBB\xBF" + os::WideToUtf8(text);
    case TTextEncoding::Utf16Le:
        return EncodeUtf16(text, false);
    case TTextEncoding::Utf16Be:
        return EncodeUtf16(text, true);
    case TTextEncoding::Ansi:
        return WideToCp1252(text);
    case TTextEncoding::Utf8:
        break;
    }
    return os::WideToUtf8(text);
}

std::vector<std::wstring> SplitLines(std::wstring_view text)
{
    std::vector<std::wstring> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of(L"\r\n", start);
        if (end == std::wstring_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
        // CR LF is passed as one line end: "a\r\nb\n" gives "a" and "b", while "a\n\nb" keeps an
        // empty line in the middle.
        if (text[end] == L'\r' && start < text.size() && text[start] == L'\n')
            ++start;
    }
    return lines;
}

// The result points into text, so it must not outlive the string behind it.
std::wstring_view FirstLineBreak(std::wstring_view text)
{
    const std::size_t at = text.find_first_of(L"\r\n");
    if (at == std::wstring_view::npos)
        return {};
    if (text[at] == L'\r' && at + 1 < text.size() && text[at + 1] == L'\n')
        return text.substr(at, 2);
    return text.substr(at, 1);
}

bool ReadTextFile(std::wstring_view path, std::wstring& text, TTextEncoding& encoding, std::error_code& ec)
{
    text.clear();
    encoding = TTextEncoding::Utf8;
    std::string bytes;
    if (!os::ReadWholeFile(path, kMaxTextFileBytes, bytes, ec))
        return false;
    text = DecodeText(bytes, encoding);
    return true;
}

bool ReadTextFileLines(std::wstring_view path, std::vector<std::wstring>& lines, std::error_code& ec)
{
    lines.clear();
    std::wstring text;
    // The encoding found is dropped here; a caller that wants to write the file back needs
    // ReadTextFile.
    TTextEncoding encoding = TTextEncoding::Utf8;
    if (!ReadTextFile(path, text, encoding, ec))
        return false;
    lines = SplitLines(text);
    return true;
}

bool WriteTextFile(std::wstring_view path, std::wstring_view text, TTextEncoding encoding, std::error_code& ec)
{
    // Ansi can hold only what FitsCp1252 accepts, so test changed text with it before writing it
    // back as Ansi.
    return os::WriteWholeFile(path, EncodeText(text, encoding), ec);
}

} // namespace rivanome::vyx
