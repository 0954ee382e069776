#include "gui_win32/UnitRivanome.h"

#include "VyxFunct/VyxFunzioniBase.h"
#include "form/FormPresenter.h"
#include "gui_win32/PathSuggestions.h"
#include "os/WindowPlacement.h"

#include <windows.h>

#include <commctrl.h>
#include <commdlg.h>
#include <iterator>
#include <memory>
#include <shellapi.h>
#include <string>
#include <utility>
#include <vector>

namespace rivanome::win32
{

namespace
{

constexpr wchar_t kWindowClass[] = L"TFormRivanome";
constexpr int kDesignedWidth = 613;
constexpr int kDesignedHeight = 358;
constexpr int kMinimumWidth = 460;
constexpr int kMinimumHeight = 300;
constexpr int kDesignDpi = 96;
constexpr int kBrowseButtonWidth = 22;
// Tahoma 8 points.
constexpr int kFontPoints = 8;
constexpr UINT_PTR kEditSubclassId = 1;
constexpr int kIconResource = 1;
// Commands of the two accelerators.
constexpr WORD kCmdEsegui = 201;
constexpr WORD kCmdChiudi = 202;
constexpr WORD kCmdAnteprima = 203;
constexpr WORD kCmdAnnulla = 204;

// A control's designed place at 96 dpi and the window sides it keeps its distance to.
struct TDesign
{
    int id;
    int left;
    int top;
    int width;
    int height;
    bool right;           // keeps its distance to the window's right edge
    bool bottom;          // its bottom edge keeps its distance to the window's
    bool keepLeft = true; // false: it moves with the right edge instead of growing
};

// Widths of texts are wider than designed, so another font never clips them; the places are as designed.
constexpr TDesign kDesign[] = {
    {kIdLabel2, 8, 8, 120, 13, false, false},
    {kIdLblSitoWeb, 376, 8, 221, 15, true, false, false},
    {kIdLabel3, 8, 24, 597, 26, true, false},
    {kIdLabel1, 8, 64, 300, 39, false, false},
    {kIdEdtFileName, 8, 112, 595 - kBrowseButtonWidth, 21, true, false},
    {kIdBrowse, 603 - kBrowseButtonWidth, 112, kBrowseButtonWidth, 21, true, false, false},
    {kIdCbCercaSottoCartelle, 8, 138, 300, 17, false, false},
    {kIdLabel4, 8, 168, 300, 13, false, false},
    {kIdCbModifica01, 8, 186, 597, 17, true, false},
    {kIdCbModifica02, 8, 202, 597, 17, true, false},
    {kIdBtnEsegui, 16, 232, 82, 26, false, false},
    {kIdBtnChiudi, 104, 232, 82, 26, false, false},
    {kIdBtnAnteprima, 192, 232, 82, 26, false, false},
    {kIdBtnAnnulla, 280, 232, 160, 26, false, false},
    {kIdMemoLog, 8, 272, 595, 78, true, true},
};

vyx::TWindowPlacement FromRecord(const os::TPlacementRecord& r)
{
    return {r.Flags, r.MinX, r.MinY, r.MaxX, r.MaxY, r.Left, r.Top, r.Right, r.Bottom};
}

os::TPlacementRecord ToRecord(const vyx::TWindowPlacement& p)
{
    return {p.flags, p.minX, p.minY, p.maxX, p.maxY, p.left, p.top, p.right, p.bottom};
}

UINT WindowDpi(HWND window)
{
    // Windows 10 and later (and Wine) know each monitor's resolution; older systems have one for all.
    using TGetDpiForWindow = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow = reinterpret_cast<TGetDpiForWindow>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (getDpiForWindow != nullptr && window != nullptr) {
        const UINT dpi = getDpiForWindow(window);
        if (dpi != 0)
            return dpi;
    }
    return static_cast<UINT>(os::ScreenPixelsPerInch());
}

std::wstring WindowText(HWND window)
{
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

std::wstring ClipboardText(HWND owner)
{
    std::wstring text;
    if (::IsClipboardFormatAvailable(CF_UNICODETEXT) == FALSE || ::OpenClipboard(owner) == FALSE)
        return text;
    if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* chars = static_cast<const wchar_t*>(::GlobalLock(data))) {
            text = chars;
            ::GlobalUnlock(data);
        }
    }
    ::CloseClipboard();
    return text;
}

class TFormRivanome final : public form::TFormView
{
public:
    TFormRivanome() = default;
    ~TFormRivanome() override;
    TFormRivanome(const TFormRivanome&) = delete;
    TFormRivanome& operator=(const TFormRivanome&) = delete;

    bool Create(HINSTANCE instance, std::wstring settingsPath);
    int Run(int showCommand);

    std::wstring InputText() override { return WindowText(Item(kIdEdtFileName)); }
    void SetInputText(std::wstring_view text) override
    {
        // The edit reports the change (EN_CHANGE), which reaches edtFileNameChange.
        ::SetWindowTextW(Item(kIdEdtFileName), std::wstring(text).c_str());
    }
    void FocusInput() override { ::SetFocus(Item(kIdEdtFileName)); }
    form::TControl FocusedControl() override;
    bool Checked(form::TControl box) override { return ::SendMessageW(Control(box), BM_GETCHECK, 0, 0) == BST_CHECKED; }
    void SetChecked(form::TControl box, bool checked) override
    {
        ::SendMessageW(Control(box), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    // Hidden in its place: the controls below never move.
    void SetSubFolderBoxVisible(bool visible) override
    {
        ::ShowWindow(Item(kIdCbCercaSottoCartelle), visible ? SW_SHOWNA : SW_HIDE);
    }
    void SetCloseEnabled(bool enabled) override { ::EnableWindow(Item(kIdBtnChiudi), enabled ? TRUE : FALSE); }
    void ShowProgress(bool, int, int) override {}
    void ClearLog() override { ::SetWindowTextW(Item(kIdMemoLog), L""); }
    void AppendLog(const std::vector<std::wstring>& lines) override;
    void ProcessPendingEvents() override;
    void CloseWindow() override { ::SendMessageW(fWindow, WM_CLOSE, 0, 0); }
    void ShowErrorBox(std::wstring_view caption, std::wstring_view text) override
    {
        ::MessageBoxW(fWindow, std::wstring(text).c_str(), std::wstring(caption).c_str(), MB_OK | MB_ICONERROR);
    }
    bool ConfirmBox(std::wstring_view caption, std::wstring_view text) override
    {
        return ::MessageBoxW(fWindow, std::wstring(text).c_str(), std::wstring(caption).c_str(),
                             MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
    }
    std::wstring ChooseFile(const form::TOpenFileRequest& request) override;
    void OpenAddress(std::wstring_view address) override
    {
        ::ShellExecuteW(nullptr, nullptr, std::wstring(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    }
    vyx::TWindowPlacement Placement() override
    {
        os::TPlacementRecord record;
        (void)os::GetPlacementRecord(fWindow, record);
        return FromRecord(record);
    }
    void ApplyPlacement(const vyx::TWindowPlacement& placement) override
    {
        (void)os::SetPlacementRecord(fWindow, ToRecord(placement));
    }
    void ResetMaximizedPosition() override { (void)os::ResetMaximizedPosition(fWindow); }
    void CentreOnScreen() override;
    int PixelsPerInch() override { return os::ScreenPixelsPerInch(); }
    int DesktopWidth() override { return os::VirtualDesktopWidth(); }
    int DesktopHeight() override { return os::VirtualDesktopHeight(); }
    bool PointOnMonitor(int x, int y) override { return os::PointOnMonitor(x, y); }

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK EditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                     DWORD_PTR data);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void HandleCommand(int id, int code);
    void CreateControls();
    void ApplyFonts();
    void Layout();
    SIZE OuterSize(int clientWidth, int clientHeight) const;
    int LinkTextWidth() const;
    // One message of a loop: accelerators, dialog keys (Tab), then the window procedure.
    void Dispatch(MSG& message);
    HWND Item(int id) const { return ::GetDlgItem(fWindow, id); }
    HWND Control(form::TControl control) const;
    int Scale(int pixels) const { return ::MulDiv(pixels, static_cast<int>(fDpi), kDesignDpi); }

    HINSTANCE fInstance = nullptr;
    HWND fWindow = nullptr;
    HACCEL fAccelerators = nullptr;
    HFONT fFont = nullptr;
    HFONT fBoldFont = nullptr;
    UINT fDpi = kDesignDpi;
    bool fDestroyed = false;
    // A quit request met while a run processed events; the main loop ends on it afterwards.
    bool fQuitPending = false;
    int fExitCode = 0;
    std::unique_ptr<form::TFormPresenter> fPresenter;
};

TFormRivanome::~TFormRivanome()
{
    // The presenter writes the settings file as it goes.
    fPresenter.reset();
    if (fWindow != nullptr && !fDestroyed)
        ::DestroyWindow(fWindow);
    if (fAccelerators != nullptr)
        ::DestroyAcceleratorTable(fAccelerators);
    if (fFont != nullptr)
        ::DeleteObject(fFont);
    if (fBoldFont != nullptr)
        ::DeleteObject(fBoldFont);
}

bool TFormRivanome::Create(HINSTANCE instance, std::wstring settingsPath)
{
    fInstance = instance;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &TFormRivanome::WindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(kIconResource));
    windowClass.hIconSm =
        static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON,
                                        ::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON), 0));
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kWindowClass;
    if (::RegisterClassExW(&windowClass) == 0)
        return false;

    const std::wstring title(form::kApplicationTitle);
    fWindow =
        ::CreateWindowExW(WS_EX_CONTROLPARENT, kWindowClass, title.c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                          CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, this);
    if (fWindow == nullptr)
        return false;
    fDpi = WindowDpi(fWindow);
    const SIZE outer = OuterSize(Scale(kDesignedWidth), Scale(kDesignedHeight));
    ::SetWindowPos(fWindow, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    CreateControls();
    ApplyFonts();
    Layout();
    ::DragAcceptFiles(fWindow, TRUE);

    ACCEL keys[] = {{FVIRTKEY, VK_F7, kCmdEsegui},
                    {FVIRTKEY, VK_F10, kCmdChiudi},
                    {FVIRTKEY, VK_F6, kCmdAnteprima},
                    {FVIRTKEY | FCONTROL, 'Z', kCmdAnnulla}};
    fAccelerators = ::CreateAcceleratorTableW(keys, static_cast<int>(std::size(keys)));

    fPresenter = std::make_unique<form::TFormPresenter>(*this, std::move(settingsPath));
    return true;
}

void TFormRivanome::CreateControls()
{
    const auto make = [this](DWORD exStyle, const wchar_t* windowClass, const std::wstring& text, DWORD style, int id) {
        return ::CreateWindowExW(exStyle, windowClass, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, fWindow,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), fInstance, nullptr);
    };
    make(0, WC_STATICW, L"Lumetra", SS_NOPREFIX, kIdLabel2);
    const std::wstring site = form::TFormPresenter::WebSite();
    make(0, WC_LINK, L"<a>" + site + L"</a>", 0, kIdLblSitoWeb);
    make(0, WC_STATICW,
         L"Programma di utilità che rinomina i file XML delle fatture elettroniche.\r\n"
         L"Funziona anche per i file p7m che sono i file XML firmati.",
         SS_NOPREFIX, kIdLabel3);
    make(0, WC_STATICW, L"Indicare qui il nome del file \r\noppure i files (con asterisco) \r\noppure una cartella",
         SS_NOPREFIX, kIdLabel1);
    // Tab order is creation order: edtFileName, cbCercaSottoCartelle, cbModifica01, cbModifica02, btnEsegui,
    // btnChiudi, btnAnteprima, btnAnnulla, MemoLog; the browse button is reached by mouse or Alt+Down.
    HWND edit = make(WS_EX_CLIENTEDGE, WC_EDITW, L"", WS_TABSTOP | ES_AUTOHSCROLL, kIdEdtFileName);
    make(0, WC_BUTTONW, L"...", BS_PUSHBUTTON, kIdBrowse);
    make(0, WC_BUTTONW, L"Cerca anche nelle sotto cartelle", WS_TABSTOP | BS_AUTOCHECKBOX, kIdCbCercaSottoCartelle);
    make(0, WC_STATICW, L"Modifica da applicare al nome:", SS_NOPREFIX, kIdLabel4);
    make(0, WC_BUTTONW, L"<tipo documento> <datafattura> <n.fattura> <p.iva prestatore> <nome prestatore>",
         WS_TABSTOP | BS_AUTOCHECKBOX, kIdCbModifica01);
    make(0, WC_BUTTONW, L"<tipo documento> <datafattura> <n.fattura> <p.iva committente> <nome committente>",
         WS_TABSTOP | BS_AUTOCHECKBOX, kIdCbModifica02);
    make(0, WC_BUTTONW, L"Esegui", WS_TABSTOP | BS_PUSHBUTTON, kIdBtnEsegui);
    make(0, WC_BUTTONW, L"Chiudi", WS_TABSTOP | BS_PUSHBUTTON, kIdBtnChiudi);
    make(0, WC_BUTTONW, L"Anteprima", WS_TABSTOP | BS_PUSHBUTTON, kIdBtnAnteprima);
    make(0, WC_BUTTONW, L"Annulla ultima esecuzione", WS_TABSTOP | BS_PUSHBUTTON, kIdBtnAnnulla);
    HWND memo =
        make(WS_EX_CLIENTEDGE, WC_EDITW, L"",
             WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_WANTRETURN, kIdMemoLog);
    // A multi-line edit holds 32 KB unless told otherwise; a long run logs more.
    ::SendMessageW(memo, EM_SETLIMITTEXT, 0, 0);

    ::SetWindowSubclass(edit, &TFormRivanome::EditProc, kEditSubclassId, reinterpret_cast<DWORD_PTR>(this));
    (void)AttachPathSuggestions(edit);

    // Hints of the actions.
    HWND tips = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, fWindow, nullptr, fInstance, nullptr);
    const std::pair<int, const wchar_t*> hints[] = {
        {kIdBtnEsegui, L"Esegui l'elaborazione"},
        {kIdBtnChiudi, L"Chiude il programma"},
        {kIdBtnAnteprima, L"Mostra i nuovi nomi senza rinominare nulla"},
        {kIdBtnAnnulla, L"Riporta ai nomi originali i file dell'ultima esecuzione"}};
    for (const auto& [id, hint] : hints) {
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof(tool);
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = fWindow;
        tool.uId = reinterpret_cast<UINT_PTR>(Item(id));
        std::wstring text(hint);
        tool.lpszText = text.data();
        ::SendMessageW(tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

void TFormRivanome::ApplyFonts()
{
    if (fFont != nullptr)
        ::DeleteObject(fFont);
    if (fBoldFont != nullptr)
        ::DeleteObject(fBoldFont);
    const int height = -::MulDiv(kFontPoints, static_cast<int>(fDpi), 72);
    const auto font = [height](int weight) {
        return ::CreateFontW(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Tahoma");
    };
    fFont = font(FW_NORMAL);
    fBoldFont = font(FW_BOLD);
    for (const TDesign& design : kDesign) {
        HFONT chosen = design.id == kIdLabel2 ? fBoldFont : fFont;
        ::SendMessageW(Item(design.id), WM_SETFONT, reinterpret_cast<WPARAM>(chosen), FALSE);
    }
}

SIZE TFormRivanome::OuterSize(int clientWidth, int clientHeight) const
{
    RECT frame{0, 0, clientWidth, clientHeight};
    ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongPtrW(fWindow, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(::GetWindowLongPtrW(fWindow, GWL_EXSTYLE)));
    return {frame.right - frame.left, frame.bottom - frame.top};
}

int TFormRivanome::LinkTextWidth() const
{
    const std::wstring site = form::TFormPresenter::WebSite();
    HWND link = Item(kIdLblSitoWeb);
    HDC dc = ::GetDC(link);
    SIZE size{};
    HGDIOBJ previous = ::SelectObject(dc, fFont);
    ::GetTextExtentPoint32W(dc, site.c_str(), static_cast<int>(site.size()), &size);
    ::SelectObject(dc, previous);
    ::ReleaseDC(link, dc);
    return size.cx + Scale(2);
}

void TFormRivanome::Layout()
{
    if (Item(kIdMemoLog) == nullptr)
        return; // still being created
    RECT client{};
    ::GetClientRect(fWindow, &client);
    // The distances to the right and bottom edges stay as designed.
    const int growX = client.right - Scale(kDesignedWidth);
    const int growY = client.bottom - Scale(kDesignedHeight);
    HDWP moves = ::BeginDeferWindowPos(static_cast<int>(std::size(kDesign)));
    for (const TDesign& design : kDesign) {
        int left = Scale(design.left);
        int width = Scale(design.width);
        int height = Scale(design.height);
        if (design.right && design.keepLeft)
            width += growX;
        else if (design.right)
            left += growX;
        if (design.bottom)
            height += growY;
        if (design.id == kIdLblSitoWeb) {
            // As wide as its text, its right edge where designed: a link control does not align right itself.
            const int textWidth = LinkTextWidth();
            left += width - textWidth;
            width = textWidth;
        }
        if (moves != nullptr)
            moves = ::DeferWindowPos(moves, Item(design.id), nullptr, left, Scale(design.top), width, height,
                                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (moves != nullptr)
        ::EndDeferWindowPos(moves);
    // Wine leaves parts of moved controls unpainted after deferred moves.
    ::RedrawWindow(fWindow, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

int TFormRivanome::Run(int showCommand)
{
    fPresenter->FormShow();
    ::ShowWindow(fWindow, showCommand);
    ::UpdateWindow(fWindow);
    FocusInput();
    fPresenter->FormShown();

    MSG message{};
    for (;;) {
        while (!fQuitPending && ::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != FALSE) {
            if (message.message == WM_QUIT) {
                fQuitPending = true;
                fExitCode = static_cast<int>(message.wParam);
                break;
            }
            Dispatch(message);
        }
        if (fQuitPending)
            return fExitCode;
        // The queue is empty: one idle pass, then wait for the next message.
        if (!fDestroyed)
            fPresenter->ApplicationEventsIdle();
        ::WaitMessage();
    }
}

void TFormRivanome::Dispatch(MSG& message)
{
    if (fAccelerators != nullptr && ::TranslateAcceleratorW(fWindow, fAccelerators, &message) != 0)
        return;
    if (::IsDialogMessageW(fWindow, &message) != FALSE)
        return;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
}

void TFormRivanome::ProcessPendingEvents()
{
    MSG message{};
    while (!fQuitPending && ::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != FALSE) {
        if (message.message == WM_QUIT) {
            fQuitPending = true;
            fExitCode = static_cast<int>(message.wParam);
            return;
        }
        Dispatch(message);
    }
}

form::TControl TFormRivanome::FocusedControl()
{
    const HWND focused = ::GetFocus();
    if (focused == nullptr)
        return form::TControl::kOther;
    switch (::GetDlgCtrlID(focused)) {
    case kIdEdtFileName:
        return form::TControl::kEdtFileName;
    case kIdCbCercaSottoCartelle:
        return form::TControl::kCbCercaSottoCartelle;
    case kIdCbModifica01:
        return form::TControl::kCbModifica01;
    case kIdCbModifica02:
        return form::TControl::kCbModifica02;
    case kIdMemoLog:
        return form::TControl::kMemoLog;
    default:
        return form::TControl::kOther;
    }
}

HWND TFormRivanome::Control(form::TControl control) const
{
    switch (control) {
    case form::TControl::kEdtFileName:
        return Item(kIdEdtFileName);
    case form::TControl::kCbCercaSottoCartelle:
        return Item(kIdCbCercaSottoCartelle);
    case form::TControl::kCbModifica01:
        return Item(kIdCbModifica01);
    case form::TControl::kCbModifica02:
        return Item(kIdCbModifica02);
    case form::TControl::kMemoLog:
        return Item(kIdMemoLog);
    case form::TControl::kOther:
        break;
    }
    return nullptr;
}

void TFormRivanome::AppendLog(const std::vector<std::wstring>& lines)
{
    HWND memo = Item(kIdMemoLog);
    const int length = ::GetWindowTextLengthW(memo);
    std::wstring text;
    for (const std::wstring& line : lines) {
        if (length > 0 || !text.empty())
            text += L"\r\n";
        text += line;
    }
    // One insertion at the end for all the lines: the pane lays out and scrolls once.
    ::SendMessageW(memo, EM_SETSEL, static_cast<WPARAM>(length), static_cast<LPARAM>(length));
    ::SendMessageW(memo, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
    ::SendMessageW(memo, EM_SCROLLCARET, 0, 0);
}

std::wstring TFormRivanome::ChooseFile(const form::TOpenFileRequest& request)
{
    std::wstring file(request.name);
    file.resize(32768, L'\0');
    std::wstring filter = request.filterName;
    filter.push_back(L'\0');
    filter += request.filterMask;
    filter.push_back(L'\0');
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = fWindow;
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrInitialDir = request.folder.empty() ? nullptr : request.folder.c_str();
    dialog.lpstrTitle = request.title.c_str();
    dialog.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_NOTESTFILECREATE |
                   OFN_ENABLESIZING;
    if (::GetOpenFileNameW(&dialog) == FALSE)
        return {};
    return file.c_str();
}

void TFormRivanome::CentreOnScreen()
{
    RECT frame{};
    ::GetWindowRect(fWindow, &frame);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    if (::GetMonitorInfoW(::MonitorFromWindow(fWindow, MONITOR_DEFAULTTOPRIMARY), &monitor) == FALSE)
        return;
    const RECT& work = monitor.rcWork;
    const int left = work.left + (work.right - work.left - (frame.right - frame.left)) / 2;
    const int top = work.top + (work.bottom - work.top - (frame.bottom - frame.top)) / 2;
    ::SetWindowPos(fWindow, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CALLBACK TFormRivanome::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* form = static_cast<TFormRivanome*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        form->fWindow = window;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<TFormRivanome*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (form == nullptr)
        return ::DefWindowProcW(window, message, wParam, lParam);
    return form->HandleMessage(message, wParam, lParam);
}

LRESULT TFormRivanome::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        HandleCommand(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->idFrom == kIdLblSitoWeb && (header->code == NM_CLICK || header->code == NM_RETURN) && fPresenter)
            fPresenter->lblSitoWebClick();
        return 0;
    }
    case WM_DROPFILES: {
        auto drop = reinterpret_cast<HDROP>(wParam);
        std::vector<std::wstring> files;
        if (::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) > 0) {
            std::wstring first(static_cast<std::size_t>(::DragQueryFileW(drop, 0, nullptr, 0)) + 1, L'\0');
            first.resize(::DragQueryFileW(drop, 0, first.data(), static_cast<UINT>(first.size())));
            files.push_back(std::move(first));
        }
        ::DragFinish(drop);
        if (fPresenter)
            fPresenter->DropFiles(files);
        return 0;
    }
    case WM_SIZE:
        Layout();
        return 0;
    case WM_GETMINMAXINFO: {
        if (fWindow == nullptr)
            break;
        const SIZE least = OuterSize(Scale(kMinimumWidth), Scale(kMinimumHeight));
        auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
        limits->ptMinTrackSize = POINT{least.cx, least.cy};
        return 0;
    }
    case WM_DPICHANGED: {
        fDpi = HIWORD(wParam);
        ApplyFonts();
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        ::SetWindowPos(fWindow, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                       suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_CLOSE:
        if (fPresenter == nullptr || fPresenter->CloseQuery())
            ::DestroyWindow(fWindow);
        return 0;
    case WM_DESTROY:
        // Saved while the controls still exist.
        if (fPresenter)
            fPresenter->FormDestroy();
        fDestroyed = true;
        ::PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return ::DefWindowProcW(fWindow, message, wParam, lParam);
}

void TFormRivanome::HandleCommand(int id, int code)
{
    if (!fPresenter)
        return;
    switch (id) {
    case kCmdEsegui:
        fPresenter->actEseguiExecute();
        break;
    case kCmdChiudi:
        fPresenter->actChiudiExecute();
        break;
    case kIdBtnEsegui:
        if (code == BN_CLICKED)
            fPresenter->actEseguiExecute();
        break;
    case kIdBtnChiudi:
        if (code == BN_CLICKED)
            fPresenter->actChiudiExecute();
        break;
    case kCmdAnteprima:
        fPresenter->actAnteprimaExecute();
        break;
    case kCmdAnnulla:
        fPresenter->actAnnullaExecute();
        break;
    case kIdBtnAnteprima:
        if (code == BN_CLICKED)
            fPresenter->actAnteprimaExecute();
        break;
    case kIdBtnAnnulla:
        if (code == BN_CLICKED)
            fPresenter->actAnnullaExecute();
        break;
    case kIdBrowse:
        if (code == BN_CLICKED)
            fPresenter->Browse();
        break;
    case kIdEdtFileName:
        if (code == EN_CHANGE)
            fPresenter->edtFileNameChange();
        break;
    default:
        break;
    }
}

LRESULT CALLBACK TFormRivanome::EditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                         DWORD_PTR data)
{
    auto* form = reinterpret_cast<TFormRivanome*>(data);
    switch (message) {
    case WM_SYSKEYDOWN:
        if (wParam == VK_DOWN && form->fPresenter) {
            form->fPresenter->Browse();
            return 0;
        }
        break;
    case WM_PASTE: {
        if ((::GetWindowLongPtrW(edit, GWL_STYLE) & ES_READONLY) != 0)
            return 0;
        const std::wstring text = form::TFormPresenter::PastedText(ClipboardText(edit));
        ::SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
        return 0;
    }
    case WM_GETDLGCODE: {
        // Escape and Enter belong to the suggestions drop-down (close it, take the entry), not to the
        // window's dialog keys.
        const auto* key = reinterpret_cast<const MSG*>(lParam);
        if (key != nullptr && key->message == WM_KEYDOWN && (key->wParam == VK_ESCAPE || key->wParam == VK_RETURN))
            return ::DefSubclassProc(edit, message, wParam, lParam) | DLGC_WANTMESSAGE;
        break;
    }
    case WM_NCDESTROY:
        ::RemoveWindowSubclass(edit, &TFormRivanome::EditProc, kEditSubclassId);
        break;
    default:
        break;
    }
    return ::DefSubclassProc(edit, message, wParam, lParam);
}

} // namespace

std::wstring DefaultSettingsPath()
{
    return form::DefaultSettingsPath();
}

int RunFormRivanome(std::wstring settingsPath, int showCommand)
{
    TFormRivanome form;
    if (!form.Create(::GetModuleHandleW(nullptr), std::move(settingsPath)))
        return 1;
    return form.Run(showCommand);
}

} // namespace rivanome::win32
