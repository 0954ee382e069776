/*
 * Shows a run's progress on the taskbar button through the shell's taskbar object, which Attach
 * obtains and Show uses.
 */
#include "gui_win32/TaskbarProgress.h"

#include <windows.h>

#include <objbase.h>
#include <utility>

namespace rivanome::win32
{

void TTaskbarProgress::Attach()
{
    ITaskbarList3* taskbar = nullptr;
    if (FAILED(::CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                  reinterpret_cast<void**>(&taskbar))))
        return;
    // Held locally until HrInit succeeds: on failure fTaskbar keeps what it had, and Show never
    // meets an object that is not initialised.
    TComOwner<ITaskbarList3> owner(taskbar);
    if (FAILED(owner->HrInit()))
        return;
    fTaskbar = std::move(owner);
}

void TTaskbarProgress::Show(HWND window, bool visible, int done, int total)
{
    // Without an attached object the call does nothing, so callers need no check.
    if (!fTaskbar)
        return;
    if (!visible) {
        (void)fTaskbar->SetProgressState(window, TBPF_NOPROGRESS);
        return;
    }
    (void)fTaskbar->SetProgressState(window, TBPF_NORMAL);
    (void)fTaskbar->SetProgressValue(window, static_cast<ULONGLONG>(done), static_cast<ULONGLONG>(total));
}

} // namespace rivanome::win32
