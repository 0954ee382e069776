/*
 * Copies a window's placement between the Win32 WINDOWPLACEMENT and the program's own record. The
 * two functions that change it read the current placement first and replace only some fields, so
 * the rest keep their values; if that read fails, they leave the window as it is.
 */
#include "gui/FormPlacement.h"

#include <QWidget>

#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

// The real placement record of the window (workspace coordinates, as the window system keeps it).
namespace rivanome::gui
{

namespace
{

HWND FormHandle(QWidget& form)
{
    // winId() creates the native window if there is none yet, so this works before the first show.
    return reinterpret_cast<HWND>(form.winId());
}

bool ReadPlacement(QWidget& form, WINDOWPLACEMENT& wp)
{
    wp = WINDOWPLACEMENT{};
    // The Win32 call requires the length to be filled in beforehand.
    wp.length = sizeof(wp);
    return GetWindowPlacement(FormHandle(form), &wp) != FALSE;
}

} // namespace

vyx::TWindowPlacement GetFormPlacement(QWidget& form)
{
    vyx::TWindowPlacement placement;
    WINDOWPLACEMENT wp;
    // On failure the caller gets the record with its default values.
    if (!ReadPlacement(form, wp))
        return placement;
    placement.flags = static_cast<int>(wp.flags);
    placement.minX = wp.ptMinPosition.x;
    placement.minY = wp.ptMinPosition.y;
    placement.maxX = wp.ptMaxPosition.x;
    placement.maxY = wp.ptMaxPosition.y;
    placement.left = wp.rcNormalPosition.left;
    placement.top = wp.rcNormalPosition.top;
    placement.right = wp.rcNormalPosition.right;
    placement.bottom = wp.rcNormalPosition.bottom;
    return placement;
}

void SetFormPlacement(QWidget& form, const vyx::TWindowPlacement& placement)
{
    WINDOWPLACEMENT wp;
    if (!ReadPlacement(form, wp))
        return;
    // SetWindowPlacement also applies the show command; without SW_HIDE it could bring up a hidden
    // window.
    if (!form.isVisible())
        wp.showCmd = SW_HIDE;
    wp.flags = static_cast<UINT>(placement.flags);
    wp.ptMinPosition = POINT{placement.minX, placement.minY};
    wp.ptMaxPosition = POINT{placement.maxX, placement.maxY};
    wp.rcNormalPosition = RECT{placement.left, placement.top, placement.right, placement.bottom};
    SetWindowPlacement(FormHandle(form), &wp);
}

void ResetMaximizedPosition(QWidget& form)
{
    WINDOWPLACEMENT wp;
    if (!ReadPlacement(form, wp))
        return;
    // The frame lies just outside the screen: one 8 pixels wide and high gives (-8, -8).
    wp.ptMaxPosition = POINT{-GetSystemMetrics(SM_CXFRAME), -GetSystemMetrics(SM_CYFRAME)};
    if (!form.isVisible())
        wp.showCmd = SW_HIDE;
    SetWindowPlacement(FormHandle(form), &wp);
}

} // namespace rivanome::gui
