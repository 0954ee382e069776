// POSIX implementation of the locale, case rules, error texts and message catalogue of Text.h.
#include "os/Text.h"

#include <clocale>
#include <cstring>
#include <cwctype>
#include <libintl.h>
#include <string>

namespace rivanome::os
{
namespace
{

bool IsPlainCLocale(const char* name)
{
    return name == nullptr || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0;
}

} // namespace

void InitLocale()
{
    std::setlocale(LC_ALL, "");
    // Case mapping needs Unicode tables; plain C would leave every letter above 127 alone.
    if (IsPlainCLocale(std::setlocale(LC_CTYPE, nullptr)))
        std::setlocale(LC_CTYPE, "C.UTF-8");
    ::bind_textdomain_codeset("rivanome", "UTF-8");
}

wchar_t UpperChar(wchar_t c)
{
    return static_cast<wchar_t>(std::towupper(static_cast<std::wint_t>(c)));
}

std::wstring UpperCase(std::wstring_view text)
{
    std::wstring out(text);
    for (auto& c : out)
        c = UpperChar(c);
    return out;
}

int CompareTextIgnoreCase(std::wstring_view a, std::wstring_view b)
{
    const std::wstring ua = UpperCase(a);
    const std::wstring ub = UpperCase(b);
    // wcscoll stops at an embedded NUL; file names never hold one.
    const int r = std::wcscoll(ua.c_str(), ub.c_str());
    if (r != 0)
        return r;
    return ua.compare(ub);
}

std::wstring ErrorText(const std::error_code& ec)
{
    return Utf8ToWide(ec.message());
}

std::wstring TranslateMessage(std::wstring_view msgId)
{
    // gettext answers the empty id with the catalogue's header.
    if (msgId.empty())
        return {};
    const std::string key = WideToUtf8(msgId);
    const char* translated = ::dgettext("rivanome", key.c_str());
    if (translated == nullptr || translated == key.c_str())
        return std::wstring(msgId);
    return Utf8ToWide(translated);
}

} // namespace rivanome::os
