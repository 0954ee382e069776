#ifndef RIVANOME_OS_WINDOWPLACEMENT_H
#define RIVANOME_OS_WINDOWPLACEMENT_H

// The window system's placement record of a top-level window and the screen facts the settings need.
// Windows only (Os_win32_placement.cpp): other window systems keep no placement record, and their view
// derives one from the window's own geometry.
namespace rivanome::os
{

// A native top-level window handle (HWND on Windows).
using TNativeWindow = void*;

// Flags, minimized and maximized positions, and the normal (not minimized, not maximized) outer frame in
// workspace coordinates, as the window system keeps them.
struct TPlacementRecord
{
    int Flags = 0;
    int MinX = -1;
    int MinY = -1;
    int MaxX = -1;
    int MaxY = -1;
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
};

// False when the window system refused (no such window); record is then untouched.
[[nodiscard]] bool GetPlacementRecord(TNativeWindow window, TPlacementRecord& record);
// Moves and sizes the window by the record in its current show state; a window not yet visible stays hidden.
[[nodiscard]] bool SetPlacementRecord(TNativeWindow window, const TPlacementRecord& record);
// Puts the maximized position back to the standard one (minus the sizing frame's width and height).
[[nodiscard]] bool ResetMaximizedPosition(TNativeWindow window);

// The screen's logical resolution in pixels per inch (96 when it cannot be obtained).
int ScreenPixelsPerInch();
// Width and height of the virtual desktop, the rectangle that bounds all monitors.
int VirtualDesktopWidth();
int VirtualDesktopHeight();
bool PointOnMonitor(int x, int y);

} // namespace rivanome::os

#endif
