#include "gui_win32/UnitRivanome.h"
#include "os/Os.h"

#include <windows.h>

#include <commctrl.h>
#include <objbase.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int showCommand)
{
    rivanome::os::InitLocale();
    // The autocomplete object and the open-file dialog are COM objects of this thread.
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES | ICC_LINK_CLASS};
    ::InitCommonControlsEx(&controls);
    const int status = rivanome::win32::RunFormRivanome(rivanome::win32::DefaultSettingsPath(), showCommand);
    if (SUCCEEDED(com))
        ::CoUninitialize();
    return status;
}
