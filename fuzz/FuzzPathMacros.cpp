// The path-macro expander over any text, with the machine pinned: the environment holds a few variables whose
// values hold macros again, and the clock stands still.
#include "VyxFunct/PathMacros.h"
#include "os/Os.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace rivanome;
    // Built on the first input and reused as const by the later ones.
    static const vyx::TMacroContext context = [] {
        vyx::TMacroContext c;
        c.FindEnvVar = [](std::wstring_view name, std::wstring& value) {
            // A gives %B% and B gives %A% back, a cycle: however the values are expanded again,
            // expansion has to end by itself.
            if (name == L"A") {
                value = L"%B%";
                return true;
            }
            if (name == L"B") {
                value = L"%A%%DATE-ISO%";
                return true;
            }
            if (name == L"HOME") {
                value = L"/home/fuzz";
                return true;
            }
            // Any other name counts as not set, and value stays untouched.
            return false;
        };
        c.SpecialFolder = [](int csidl) { return L"/special/" + std::to_wstring(csidl); };
        c.IPAddress = [] { return std::wstring(L"127.0.0.1"); };
        c.DiskSerialNumber = [] { return std::wstring(L"0000-0000"); };
        c.ExePath = [] { return std::wstring(L"/nonexistent/rivanome-fuzz/rivanome"); };
        c.Now = [] { return vyx::TDateTime{46000.5}; };
        return c;
    }();
    const std::wstring text = os::Utf8ToWide(std::string_view(reinterpret_cast<const char*>(data), size));
    (void)vyx::ExpandPathMacros(text, context);
    (void)vyx::ExpandEnvironmentText(text, context);
    // Neither result is compared with anything: an input fails only through a crash, a hang or a
    // sanitizer report.
    return 0;
}
