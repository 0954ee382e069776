#ifndef RIVANOME_OS_TEXT_H
#define RIVANOME_OS_TEXT_H

#include <string>
#include <string_view>
#include <system_error>

// Text services: the process locale, UTF-8 and UTF-16 codecs, case rules, system error texts and the message
// catalogue. Implemented in Utf8.cpp (the codecs, every platform) and Os_posix_text.cpp / Os_win32_text.cpp.
namespace rivanome::os
{

// Sets the process locale from the environment (LC_CTYPE falls back to a UTF-8 locale when the
// environment asks for plain C/POSIX). Call once at program start, before any other text work.
void InitLocale();

// Text <-> bytes. UTF-8 bytes that do not decode are mapped to lone surrogates U+DC80..U+DCFF and
// back, so a name that is not valid UTF-8 round-trips unchanged.
std::wstring Utf8ToWide(std::string_view bytes);
std::string WideToUtf8(std::wstring_view text);
// Text held in bulk (listings of names): each character's code in UTF-8's byte pattern, lone surrogates and
// escaped bytes included, so any text packs and unpacks unchanged, a name that is UTF-8 packs to its UTF-8 bytes,
// and packed texts compare byte by byte as the texts do character by character.
void AppendPackedText(std::string& out, std::wstring_view text);
std::wstring UnpackText(std::string_view packed);
// True when every character is ASCII: then each is one byte of UTF-8, the same on every platform.
bool IsAscii(std::wstring_view text);
// True when the bytes are well-formed UTF-8 (what Utf8ToWide decodes without escaping a byte).
bool IsValidUtf8(std::string_view bytes);
// UTF-16 bytes (no byte-order mark) -> text; an odd last byte is dropped, lone surrogates are kept as they
// are, so text with escaped bytes written as UTF-16 reads back unchanged.
std::wstring Utf16ToWide(std::string_view bytes, bool bigEndian);
// Appends one Unicode code point: a surrogate pair where wchar_t has 16 bits.
void AppendCodePoint(std::wstring& out, char32_t cp);

// Upper-cases one character / a whole text with the user's locale; the length never changes.
wchar_t UpperChar(wchar_t c);
std::wstring UpperCase(std::wstring_view text);
// Upper-cases one character of a file name: ASCII letters by themselves (the same in every locale, with no
// call into it: names are mostly ASCII), the rest with the user's locale.
inline wchar_t UpperNameChar(wchar_t c)
{
    if (c >= L'a' && c <= L'z')
        return static_cast<wchar_t>(c - L'a' + L'A');
    return c < 0x80 ? c : UpperChar(c);
}
// Compares ignoring letter case by the user's locale collation: <0, 0, >0.
int CompareTextIgnoreCase(std::wstring_view a, std::wstring_view b);

// Text of a system error in the user's language.
std::wstring ErrorText(const std::error_code& ec);

// The message catalogue (text domain "rivanome"): the translation of msgId, or msgId itself when there
// is no catalogue or no entry.
std::wstring TranslateMessage(std::wstring_view msgId);

} // namespace rivanome::os

#endif
