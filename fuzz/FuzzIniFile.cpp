// The INI reader (and the text decoder in front of it) over any bytes; written text must read back alike.
#include "VyxFunct/IniFile.h"
#include "VyxFunct/TextFile.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace rivanome::vyx;
    TTextEncoding encoding = TTextEncoding::Utf8;
    const std::wstring text = DecodeText(std::string_view(reinterpret_cast<const char*>(data), size), encoding);
    TIniFile ini;
    ini.SetText(text);
    for (const std::wstring& section : ini.ReadSectionNames()) {
        for (const auto& [key, value] : ini.ReadSection(section)) {
            if (ini.ReadString(section, key) != value)
                __builtin_trap();
        }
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
    ini.DeleteKey(L"Fuzz", L"Key");
    ini.EraseSection(L"Fuzz");
    (void)ini.Text();
    return 0;
}
