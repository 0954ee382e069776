#ifndef RIVANOME_GUI_WIN32_TASKBARPROGRESS_H
#define RIVANOME_GUI_WIN32_TASKBARPROGRESS_H

#include "gui_win32/Win32Owners.h"

#include <shobjidl.h>

// The run's progress on the window's taskbar button (ITaskbarList3).
namespace rivanome::win32
{

class TTaskbarProgress
{
public:
    TTaskbarProgress() = default;
    TTaskbarProgress(const TTaskbarProgress&) = delete;
    TTaskbarProgress& operator=(const TTaskbarProgress&) = delete;

    // The shell has made the window's taskbar button ("TaskbarButtonCreated", again after Explorer
    // restarts): takes the shell's taskbar object. Without one (no shell, an older system) the progress
    // shows in the window only.
    void Attach();
    void Detach() { fTaskbar.reset(); }
    // done of total on the button while visible; the button's plain look otherwise.
    void Show(HWND window, bool visible, int done, int total);

private:
    TComOwner<ITaskbarList3> fTaskbar;
};

} // namespace rivanome::win32

#endif
