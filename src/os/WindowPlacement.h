#ifndef RIVANOME_OS_WINDOWPLACEMENT_H
#define RIVANOME_OS_WINDOWPLACEMENT_H

// The placement record of a top-level window, which the settings keep on every system, and the screen facts
// they need. The functions are Windows only (Os_win32_placement.cpp): other window systems keep no placement
// record, and their view derives one from the window's own geometry.
namespace rivanome::os
{

// A native top-level window handle (HWND on Windows).
using TNativeWindow = void*;

// Flags, minimized and maximized positions, and the normal (not minimized, not maximized) outer frame as
// left, top, right, bottom; on Windows in workspace coordinates, as the window system keeps them.
struct TWindowPlacement
{
    int flags = 0;
    int minX = -1;
    int minY = -1;
    int maxX = -1;
    int maxY = -1;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// False when the window system refused (no such window); record is then untouched.
[[nodiscard]] bool GetPlacementRecord(TNativeWindow window, TWindowPlacement& record);
// Moves and sizes the window by the record in its current show state; a window not yet visible stays hidden.
[[nodiscard]] bool SetPlacementRecord(TNativeWindow window, const TWindowPlacement& record);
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
