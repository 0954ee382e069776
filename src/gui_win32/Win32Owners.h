#ifndef RIVANOME_GUI_WIN32_WIN32OWNERS_H
#define RIVANOME_GUI_WIN32_WIN32OWNERS_H

// Owners of the window's GDI, user and COM objects: each is released by the object that holds it, on every
// way out. Internal to the Win32 view; include after <windows.h>.
#include <windows.h>

#include <commctrl.h>
#include <memory>
#include <type_traits>
#include <unknwn.h>

namespace rivanome::win32
{

struct TGdiObjectDeleter
{
    void operator()(HGDIOBJ object) const { ::DeleteObject(object); }
};
using TFontOwner = std::unique_ptr<std::remove_pointer_t<HFONT>, TGdiObjectDeleter>;

struct TAcceleratorDeleter
{
    void operator()(HACCEL table) const { ::DestroyAcceleratorTable(table); }
};
using TAcceleratorOwner = std::unique_ptr<std::remove_pointer_t<HACCEL>, TAcceleratorDeleter>;

struct TIconDeleter
{
    void operator()(HICON icon) const { ::DestroyIcon(icon); }
};
using TIconOwner = std::unique_ptr<std::remove_pointer_t<HICON>, TIconDeleter>;

struct TImageListDeleter
{
    void operator()(HIMAGELIST list) const { ::ImageList_Destroy(list); }
};
using TImageListOwner = std::unique_ptr<std::remove_pointer_t<HIMAGELIST>, TImageListDeleter>;

// A COM interface pointer, released once.
struct TComDeleter
{
    void operator()(IUnknown* object) const { object->Release(); }
};
template <typename TInterface>
using TComOwner = std::unique_ptr<TInterface, TComDeleter>;

// A window's device context from GetDC, given back with ReleaseDC.
class TWindowDc
{
public:
    explicit TWindowDc(HWND window) : fWindow(window), fDc(::GetDC(window)) {}
    ~TWindowDc()
    {
        if (fDc != nullptr)
            ::ReleaseDC(fWindow, fDc);
    }
    TWindowDc(const TWindowDc&) = delete;
    TWindowDc& operator=(const TWindowDc&) = delete;

    HDC Get() const { return fDc; }

private:
    HWND fWindow;
    HDC fDc;
};

// An object selected into a device context for a scope; the previous one is selected back.
class TSelection
{
public:
    TSelection(HDC dc, HGDIOBJ object) : fDc(dc), fPrevious(::SelectObject(dc, object)) {}
    ~TSelection() { ::SelectObject(fDc, fPrevious); }
    TSelection(const TSelection&) = delete;
    TSelection& operator=(const TSelection&) = delete;

private:
    HDC fDc;
    HGDIOBJ fPrevious;
};

} // namespace rivanome::win32

#endif
