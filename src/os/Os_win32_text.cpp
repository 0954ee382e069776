// Win32 implementation of the locale, case rules, error texts and message catalogue of Text.h.
#include "os/Text.h"

#include <windows.h>

#include <clocale>
#include <string>
#include <utility>

namespace rivanome::os
{
namespace
{

std::wstring TrimLineEnd(std::wstring text)
{
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
        text.pop_back();
    return text;
}

} // namespace

void InitLocale()
{
    std::setlocale(LC_ALL, "");
    // The CLI writes UTF-8; a console left on the OEM code page would show it garbled.
    ::SetConsoleOutputCP(CP_UTF8);
}

wchar_t UpperChar(wchar_t c)
{
    wchar_t out = c;
    if (::LCMapStringEx(LOCALE_NAME_USER_DEFAULT, LCMAP_UPPERCASE, &c, 1, &out, 1, nullptr, nullptr, 0) != 1)
        return c;
    return out;
}

std::wstring UpperCase(std::wstring_view text)
{
    std::wstring out(text);
    if (text.empty())
        return out;
    const int length = static_cast<int>(text.size());
    // Upper-casing maps code unit to code unit, so the length never changes; on any surprise keep the text.
    if (::LCMapStringEx(LOCALE_NAME_USER_DEFAULT, LCMAP_UPPERCASE, text.data(), length, out.data(), length, nullptr,
                        nullptr, 0) != length)
        return std::wstring(text);
    return out;
}

int CompareTextIgnoreCase(std::wstring_view a, std::wstring_view b)
{
    const int r = ::CompareStringEx(LOCALE_NAME_USER_DEFAULT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()),
                                    b.data(), static_cast<int>(b.size()), nullptr, nullptr, 0);
    if (r != 0 && r != CSTR_EQUAL)
        return r - CSTR_EQUAL;
    // Collation may call distinct names equal (ignorable characters); order them by code so a sorted
    // list is the same on every run.
    return UpperCase(a).compare(UpperCase(b));
}

std::wstring ErrorText(const std::error_code& ec)
{
    if (ec.category() != std::system_category())
        return Utf8ToWide(ec.message());
    wchar_t* message = nullptr;
    // Language 0: the user's language, falling back as the system does.
    const DWORD n =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, static_cast<DWORD>(ec.value()), 0, reinterpret_cast<LPWSTR>(&message), 0, nullptr);
    if (n == 0 || message == nullptr)
        return L"Error " + std::to_wstring(static_cast<DWORD>(ec.value()));
    std::wstring text(message, n);
    ::LocalFree(message);
    return TrimLineEnd(std::move(text));
}

std::wstring TranslateMessage(std::wstring_view msgId)
{
    // No message catalogue ships with the Windows build: the Italian text is the message.
    return std::wstring(msgId);
}

} // namespace rivanome::os
