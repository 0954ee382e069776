#include "gui_win32/Handover.h"
#include "gui_win32/UnitRivanome.h"
#include "os/Console.h"
#include "os/Text.h"

#include <windows.h>

#include <commctrl.h>
#include <objbase.h>
#include <string>
#include <vector>

namespace
{

// The arguments as paths. A Windows path holds no double quote, so one in an argument is the closing quote of
// a path that ends in a backslash ("D:\" as Explorer hands a drive), which the command line's rules read as an
// escaped quote: it stands for that backslash, and what follows it after blanks is the next path.
std::vector<std::wstring> PathArguments(const std::vector<std::wstring>& args)
{
    std::vector<std::wstring> paths;
    for (const std::wstring& arg : args) {
        std::size_t start = 0;
        for (std::size_t quote = arg.find(L'"'); quote != std::wstring::npos; quote = arg.find(L'"', start)) {
            paths.push_back(arg.substr(start, quote - start) + L'\\');
            start = arg.find_first_not_of(L" \t", quote + 1);
            if (start == std::wstring::npos)
                break;
        }
        if (start != std::wstring::npos)
            paths.push_back(arg.substr(start));
    }
    return paths;
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int showCommand)
{
    rivanome::os::InitLocale();
    // The autocomplete object, the open-file dialog and the taskbar object are COM objects of this thread.
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    INITCOMMONCONTROLSEX controls{sizeof(controls),
                                  ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES | ICC_LINK_CLASS | ICC_PROGRESS_CLASS};
    ::InitCommonControlsEx(&controls);
    // The window's own argument handling is the presenter's; the command line is read as wide text.
    const std::vector<std::wstring> args = PathArguments(rivanome::os::CommandLineArgs(0, nullptr));
    // A start with paths while another start runs is one more item of an Explorer selection: its window
    // takes them. Without paths (the Start menu) a start opens its own window, as before.
    const bool another = rivanome::win32::MarkRunningStart();
    if (another && !args.empty() && rivanome::win32::HandPathsToRunningWindow(args)) {
        if (SUCCEEDED(com))
            ::CoUninitialize();
        return 0;
    }
    const int status = rivanome::win32::RunFormRivanome(args, showCommand);
    if (SUCCEEDED(com))
        ::CoUninitialize();
    return status;
}
