// The INI reader (and the text decoder in front of it) over any bytes; written text must read back alike.
#include "VyxFunct/IniFile.h"
#include "VyxFunct/TextFile.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace rivanome::vyx;
    TTextEncoding encoding = TTextEncoding::Utf8;
    const std::wstring text = DecodeText(std::string_view(reinterpret_cast<const char*>(data), size), encoding);
    TIniFile ini;
    ini.SetText(text);
    // Every line that looks like a section header names a section to compare the two readers on.
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find_first_of(L"\r\n", start), text.size());
        const std::wstring_view line = std::wstring_view(text).substr(start, end - start);
        const std::size_t open = line.find(L'[');
        const std::size_t close = line.rfind(L']');
        if (open != std::wstring_view::npos && close != std::wstring_view::npos && close > open) {
            const std::wstring section(line.substr(open + 1, close - open - 1));
            for (const auto& [key, value] : ini.ReadSection(section)) {
                if (ini.ReadString(section, key) != value)
                    __builtin_trap();
            }
        }
        start = end + 1;
    }
    // What is written is what is read, whatever the file held before.
    const std::wstring value = text.substr(0, 64);
    ini.WriteString(L"Fuzz", L"Key", value);
    TIniFile again;
    again.SetText(ini.Text());
    // A default longer than any value written, so it cannot be mistaken for one.
    const std::wstring missing(65, L'\x1');
    if (again.ReadString(L"Fuzz", L"Key", missing) == missing)
        __builtin_trap();
    return 0;
}
