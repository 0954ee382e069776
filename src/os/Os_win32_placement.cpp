// Win32 implementation of WindowPlacement.h: the window placement record and the screen facts.
#include "os/WindowPlacement.h"

#include <windows.h>

namespace rivanome::os
{

namespace
{

HWND Handle(TNativeWindow window)
{
    return static_cast<HWND>(window);
}

bool ReadPlacement(TNativeWindow window, WINDOWPLACEMENT& wp)
{
    wp = WINDOWPLACEMENT{};
    wp.length = sizeof(wp);
    return ::GetWindowPlacement(Handle(window), &wp) != FALSE;
}

// Applying a record to a hidden window must not show it.
bool WritePlacement(TNativeWindow window, WINDOWPLACEMENT& wp)
{
    if (::IsWindowVisible(Handle(window)) == FALSE)
        wp.showCmd = SW_HIDE;
    return ::SetWindowPlacement(Handle(window), &wp) != FALSE;
}

} // namespace

bool GetPlacementRecord(TNativeWindow window, TPlacementRecord& record)
{
    WINDOWPLACEMENT wp;
    if (!ReadPlacement(window, wp))
        return false;
    record.Flags = static_cast<int>(wp.flags);
    record.MinX = wp.ptMinPosition.x;
    record.MinY = wp.ptMinPosition.y;
    record.MaxX = wp.ptMaxPosition.x;
    record.MaxY = wp.ptMaxPosition.y;
    record.Left = wp.rcNormalPosition.left;
    record.Top = wp.rcNormalPosition.top;
    record.Right = wp.rcNormalPosition.right;
    record.Bottom = wp.rcNormalPosition.bottom;
    return true;
}

bool SetPlacementRecord(TNativeWindow window, const TPlacementRecord& record)
{
    WINDOWPLACEMENT wp;
    if (!ReadPlacement(window, wp))
        return false;
    wp.flags = static_cast<UINT>(record.Flags);
    wp.ptMinPosition = POINT{record.MinX, record.MinY};
    wp.ptMaxPosition = POINT{record.MaxX, record.MaxY};
    wp.rcNormalPosition = RECT{record.Left, record.Top, record.Right, record.Bottom};
    return WritePlacement(window, wp);
}

bool ResetMaximizedPosition(TNativeWindow window)
{
    WINDOWPLACEMENT wp;
    if (!ReadPlacement(window, wp))
        return false;
    wp.ptMaxPosition = POINT{-::GetSystemMetrics(SM_CXFRAME), -::GetSystemMetrics(SM_CYFRAME)};
    return WritePlacement(window, wp);
}

int ScreenPixelsPerInch()
{
    constexpr int kDefaultPixelsPerInch = 96;
    HDC screen = ::GetDC(nullptr);
    if (screen == nullptr)
        return kDefaultPixelsPerInch;
    const int pixelsPerInch = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    return pixelsPerInch > 0 ? pixelsPerInch : kDefaultPixelsPerInch;
}

int VirtualDesktopWidth()
{
    return ::GetSystemMetrics(SM_CXVIRTUALSCREEN);
}

int VirtualDesktopHeight()
{
    return ::GetSystemMetrics(SM_CYVIRTUALSCREEN);
}

bool PointOnMonitor(int x, int y)
{
    return ::MonitorFromPoint(POINT{x, y}, MONITOR_DEFAULTTONULL) != nullptr;
}

} // namespace rivanome::os
