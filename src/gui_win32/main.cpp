#include "gui_win32/UnitRivanome.h"
#include "os/Console.h"
#include "os/Text.h"

#include <windows.h>

#include <commctrl.h>
#include <objbase.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int showCommand)
{
    rivanome::os::InitLocale();
    // The autocomplete object, the open-file dialog and the taskbar object are COM objects of this thread.
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    INITCOMMONCONTROLSEX controls{sizeof(controls),
                                  ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES | ICC_LINK_CLASS | ICC_PROGRESS_CLASS};
    ::InitCommonControlsEx(&controls);
    // The window's own argument handling is the presenter's; the command line is read as wide text.
    const int status = rivanome::win32::RunFormRivanome(rivanome::os::CommandLineArgs(0, nullptr), showCommand);
    if (SUCCEEDED(com))
        ::CoUninitialize();
    return status;
}
