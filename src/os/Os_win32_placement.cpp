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

// Leaves wp ready for WritePlacement: the callers change some fields and pass the same structure
// on.
bool ReadPlacement(TNativeWindow window, WINDOWPLACEMENT& wp)
{
    wp = WINDOWPLACEMENT{};
    // Must be set before the call, because Windows rejects a placement whose length is wrong. The
    // value stays in wp and serves SetWindowPlacement too.
    wp.length = sizeof(wp);
    return ::GetWindowPlacement(Handle(window), &wp) != FALSE;
}

// Applying a record to a hidden window must not show it.
bool WritePlacement(TNativeWindow window, WINDOWPLACEMENT& wp)
{
    // GetWindowPlacement reports a normal, minimized or maximized state even for a hidden window,
    // so writing showCmd back as it was read would show it.
    if (::IsWindowVisible(Handle(window)) == FALSE)
        wp.showCmd = SW_HIDE;
    return ::SetWindowPlacement(Handle(window), &wp) != FALSE;
}

} // namespace

// showCmd has no place in the record. On failure the record is left as it was.
bool GetPlacementRecord(TNativeWindow window, TWindowPlacement& record)
{
    WINDOWPLACEMENT wp;
    if (!ReadPlacement(window, wp))
        return false;
    record.flags = static_cast<int>(wp.flags);
    record.minX = wp.ptMinPosition.x;
    record.minY = wp.ptMinPosition.y;
    record.maxX = wp.ptMaxPosition.x;
    record.maxY = wp.ptMaxPosition.y;
    record.left = wp.rcNormalPosition.left;
    record.top = wp.rcNormalPosition.top;
    record.right = wp.rcNormalPosition.right;
    record.bottom = wp.rcNormalPosition.bottom;
    return true;
}

bool SetPlacementRecord(TNativeWindow window, const TWindowPlacement& record)
{
    WINDOWPLACEMENT wp;
    // Read first so that length and showCmd keep the window's present values; the record replaces
    // the rest.
    if (!ReadPlacement(window, wp))
        return false;
    wp.flags = static_cast<UINT>(record.flags);
    wp.ptMinPosition = POINT{record.minX, record.minY};
    wp.ptMaxPosition = POINT{record.maxX, record.maxY};
    wp.rcNormalPosition = RECT{record.left, record.top, record.right, record.bottom};
    return WritePlacement(window, wp);
}

bool ResetMaximizedPosition(TNativeWindow window)
{
    WINDOWPLACEMENT wp;
    if (!ReadPlacement(window, wp))
        return false;
    // Moves the frame off the screen's top left edge: with a frame 4 pixels thick the position is
    // (-4, -4).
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
    // Spans all monitors. It is a width, not a right edge, since the virtual screen may start at a
    // negative x.
    return ::GetSystemMetrics(SM_CXVIRTUALSCREEN);
}

int VirtualDesktopHeight()
{
    return ::GetSystemMetrics(SM_CYVIRTUALSCREEN);
}

bool PointOnMonitor(int x, int y)
{
    // MONITOR_DEFAULTTONULL gives null for a point outside every monitor, where the other defaults
    // would name some monitor anyway.
    return ::MonitorFromPoint(POINT{x, y}, MONITOR_DEFAULTTONULL) != nullptr;
}

} // namespace rivanome::os
