#include "gui_win32/UnitRivanome.h"

#include "form/FormPresenter.h"
#include "gui_win32/ControlIds.h"
#include "gui_win32/Handover.h"
#include "gui_win32/PathSuggestions.h"
#include "gui_win32/ResourceIds.h"
#include "gui_win32/TaskbarProgress.h"
#include "gui_win32/Win32Owners.h"
#include "os/WindowPlacement.h"

#include <windows.h>

#include <algorithm>
#include <array>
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

constexpr int kDesignedWidth = 613;
constexpr int kDesignedHeight = 358;
constexpr int kMinimumWidth = 460;
constexpr int kMinimumHeight = 300;
constexpr int kDesignDpi = 96;
constexpr int kBrowseButtonWidth = 22;
// Tahoma 8 points.
constexpr int kFontPoints = 8;
constexpr UINT_PTR kEditSubclassId = 1;
constexpr UINT_PTR kLogSubclassId = 2;
// The button row: designed at 96 dpi, each button at least as wide as designed and as wide as its
// picture and caption need; the progress bar fills the row to the right edge while a run lasts.
constexpr int kButtonRowLeft = 16;
constexpr int kButtonRowTop = 232;
constexpr int kButtonHeight = 26;
constexpr int kButtonMinimumWidth = 82;
constexpr int kButtonGap = 6;
constexpr int kButtonPadding = 12;
constexpr int kPictureSize = 16;
constexpr int kPictureGap = 4;
constexpr int kProgressHeight = 18;
constexpr int kRightMargin = 10;
// WM_COMMAND ids of the accelerators: this base plus the shortcut's number.
constexpr int kShortcutCommandBase = 200;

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
// The buttons and the progress bar are placed as a row (LayoutButtonRow).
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
    {kIdMemoLog, 8, 272, 595, 78, true, true},
};

constexpr std::size_t kCommandCount = std::size(form::kCommands);

// Each command's button: its control id and its picture.
struct TCommandButton
{
    form::TCommand command;
    int id;
    int picture;
};

constexpr TCommandButton kCommandButtons[] = {
    {form::TCommand::kEsegui, kIdBtnEsegui, RIVANOME_ICON_ESEGUI},
    {form::TCommand::kAnteprima, kIdBtnAnteprima, RIVANOME_ICON_ANTEPRIMA},
    {form::TCommand::kChiudi, kIdBtnChiudi, RIVANOME_ICON_CHIUDI},
    {form::TCommand::kAnnulla, kIdBtnAnnulla, RIVANOME_ICON_ANNULLA},
};

const TCommandButton* ButtonOf(form::TCommand command)
{
    for (const TCommandButton& button : kCommandButtons) {
        if (button.command == command)
            return &button;
    }
    return nullptr;
}

int ButtonIdOf(form::TCommand command)
{
    const TCommandButton* button = ButtonOf(command);
    return button != nullptr ? button->id : 0;
}

int PictureOf(form::TCommand command)
{
    const TCommandButton* button = ButtonOf(command);
    return button != nullptr ? button->picture : 0;
}

// The key of a shortcut: its virtual key and whether Ctrl is part of it; 0 for none.
struct TKey
{
    WORD virtualKey;
    bool control;
};

TKey KeyOf(form::TShortcut shortcut)
{
    switch (shortcut) {
    case form::TShortcut::kF6:
        return {VK_F6, false};
    case form::TShortcut::kF7:
        return {VK_F7, false};
    case form::TShortcut::kF10:
        return {VK_F10, false};
    case form::TShortcut::kCtrlZ:
        return {'Z', true};
    case form::TShortcut::kNone:
        break;
    }
    return {0, false};
}

// The shortcut a key press stands for; kNone for any other message.
form::TShortcut ShortcutOf(const MSG& message)
{
    if (message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN)
        return form::TShortcut::kNone;
    const bool control = ::GetKeyState(VK_CONTROL) < 0;
    for (const form::TCommandShape& shape : form::kCommands) {
        const TKey key = KeyOf(shape.shortcut);
        if (key.virtualKey != 0 && message.wParam == key.virtualKey && key.control == control)
            return shape.shortcut;
    }
    return form::TShortcut::kNone;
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

// A caption of the presenter's table with the control's line breaks.
std::wstring ControlCaption(std::wstring_view name)
{
    std::wstring text;
    for (const wchar_t c : form::CaptionOf(name)) {
        if (c == L'\n')
            text += L'\r';
        text += c;
    }
    return text;
}

// Holds a control's drawing off for a scope, then paints it whole before the scope ends. Wine's edit
// control ignores WM_SETREDRAW and scrolls its pixels at each insertion and caret move; a screen update
// before the next paint then showed lines twice. The window's own switch (WS_VISIBLE, which DefWindowProc
// clears for WM_SETREDRAW) stops those scrolls on every system.
class TRedrawHold
{
public:
    explicit TRedrawHold(HWND control)
        : fControl(control), fHeld((::GetWindowLongPtrW(control, GWL_STYLE) & WS_VISIBLE) != 0)
    {
        if (!fHeld)
            return;
        ::SendMessageW(fControl, WM_SETREDRAW, FALSE, 0);
        if ((::GetWindowLongPtrW(fControl, GWL_STYLE) & WS_VISIBLE) != 0)
            ::DefWindowProcW(fControl, WM_SETREDRAW, FALSE, 0);
    }
    ~TRedrawHold()
    {
        if (!fHeld)
            return;
        ::DefWindowProcW(fControl, WM_SETREDRAW, TRUE, 0);
        ::SendMessageW(fControl, WM_SETREDRAW, TRUE, 0);
        // Painted now, not at the next WM_PAINT: no screen update in between can show the pane half-drawn.
        ::RedrawWindow(fControl, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW);
    }
    TRedrawHold(const TRedrawHold&) = delete;
    TRedrawHold& operator=(const TRedrawHold&) = delete;

private:
    HWND fControl;
    bool fHeld;
};

class TFormRivanome final : public form::TFormView
{
public:
    TFormRivanome() = default;
    ~TFormRivanome() override;
    TFormRivanome(const TFormRivanome&) = delete;
    TFormRivanome& operator=(const TFormRivanome&) = delete;

    bool Create(HINSTANCE instance);
    int Run(const std::vector<std::wstring>& args, int showCommand);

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
    void ShowProgress(bool visible, int done, int total) override;
    void ClearLog() override { ::SetWindowTextW(Item(kIdMemoLog), L""); }
    void AppendLog(const std::vector<std::wstring>& lines) override;
    void ProcessPendingEvents() override { (void)PumpMessages(); }
    void CloseWindow() override { ::SendMessageW(fWindow, WM_CLOSE, 0, 0); }
    void ShowErrorBox(std::wstring_view caption, std::wstring_view text) override
    {
        (void)ModalBox(caption, text, MB_OK | MB_ICONERROR);
    }
    bool ConfirmBox(std::wstring_view caption, std::wstring_view text) override
    {
        return ModalBox(caption, text, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
    }
    std::wstring ChooseFile(const form::TOpenFileRequest& request) override;
    void OpenAddress(std::wstring_view address) override
    {
        ::ShellExecuteW(nullptr, nullptr, std::wstring(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    }
    vyx::TWindowPlacement Placement() override
    {
        vyx::TWindowPlacement placement;
        (void)os::GetPlacementRecord(fWindow, placement);
        return placement;
    }
    void ApplyPlacement(const vyx::TWindowPlacement& placement) override
    {
        (void)os::SetPlacementRecord(fWindow, placement);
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
    static LRESULT CALLBACK LogProc(HWND memo, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR data);

    bool RegisterWindowClass();
    void BuildControls();
    HWND MakeControl(DWORD exStyle, const wchar_t* windowClass, const std::wstring& text, DWORD style, int id);
    void CreateLabels();
    void CreateInputs();
    void CreateButtons();
    void CreateLog();
    void CreateHints();
    void CreateAccelerators();
    void ApplyFonts();
    void ApplyPictures();
    void MeasureButtons();
    void Layout();
    void LayoutButtonRow(HDWP& moves, int growX);
    SIZE OuterSize(int clientWidth, int clientHeight) const;
    int TextWidth(HWND control, std::wstring_view text) const;

    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void HandleCommand(int id, int code);
    LRESULT OnNotify(const NMHDR& header);
    LRESULT OnDropFiles(HDROP drop);
    LRESULT OnActivate(WPARAM wParam);
    LRESULT OnGetMinMaxInfo(MINMAXINFO& limits);
    LRESULT OnDpiChanged(WPARAM wParam, const RECT& suggested);
    LRESULT OnEndSession(bool ending);
    LRESULT OnCopyData(const COPYDATASTRUCT& data);
    LRESULT OnClose();
    LRESULT OnDestroy();

    // Dispatches the queued messages; false once the quit message has come (now or before).
    bool PumpMessages();
    // One message: the window's shortcuts (unless the focused control owns the key), dialog keys (Tab),
    // then the window procedure.
    void Dispatch(MSG& message);
    // The focus is kept on the window's side across deactivation and modal boxes, so typing goes on where
    // it was rather than to the bare window.
    void NoteFocus();
    void RestoreFocus();
    int ModalBox(std::wstring_view caption, std::wstring_view text, UINT type);

    HWND Item(int id) const { return ::GetDlgItem(fWindow, id); }
    HWND Control(form::TControl control) const;
    int Scale(int pixels) const { return ::MulDiv(pixels, static_cast<int>(fDpi), kDesignDpi); }

    HINSTANCE fInstance = nullptr;
    HWND fWindow = nullptr;
    HWND fLastFocus = nullptr;
    TAcceleratorOwner fAccelerators;
    TFontOwner fFont;
    TFontOwner fBoldFont;
    std::array<TImageListOwner, kCommandCount> fPictures;
    std::array<int, kCommandCount> fButtonWidths{};
    TTaskbarProgress fTaskbar;
    UINT fTaskbarButtonCreated = 0;
    UINT fDpi = kDesignDpi;
    bool fDestroyed = false;
    // Paths handed over before the window was shown: the presenter takes them after the program's own.
    std::vector<std::wstring> fEarlyPaths;
    bool fShown = false;
    // A quit request met while a run processed events; the main loop ends on it afterwards.
    bool fQuitPending = false;
    int fExitCode = 0;
    std::unique_ptr<form::TFormPresenter> fPresenter;
};

TFormRivanome::~TFormRivanome()
{
    // The presenter writes the settings file as it goes; the controls go before the fonts and pictures
    // they use.
    fPresenter.reset();
    if (fWindow != nullptr && !fDestroyed)
        ::DestroyWindow(fWindow);
}

bool TFormRivanome::RegisterWindowClass()
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &TFormRivanome::WindowProc;
    windowClass.hInstance = fInstance;
    windowClass.hIcon = ::LoadIconW(fInstance, MAKEINTRESOURCEW(RIVANOME_ICON_PROGRAM));
    windowClass.hIconSm =
        static_cast<HICON>(::LoadImageW(fInstance, MAKEINTRESOURCEW(RIVANOME_ICON_PROGRAM), IMAGE_ICON,
                                        ::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON), 0));
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kWindowClass;
    return ::RegisterClassExW(&windowClass) != 0;
}

bool TFormRivanome::Create(HINSTANCE instance)
{
    fInstance = instance;
    if (!RegisterWindowClass())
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
    BuildControls();
    ApplyFonts();
    ApplyPictures();
    Layout();
    ::DragAcceptFiles(fWindow, TRUE);
    CreateAccelerators();
    // The shell says when the taskbar button exists; only then does it take a progress.
    fTaskbarButtonCreated = ::RegisterWindowMessageW(L"TaskbarButtonCreated");

    fPresenter = std::make_unique<form::TFormPresenter>(*this, form::DefaultSettingsPath());
    return true;
}

HWND TFormRivanome::MakeControl(DWORD exStyle, const wchar_t* windowClass, const std::wstring& text, DWORD style,
                                int id)
{
    return ::CreateWindowExW(exStyle, windowClass, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, fWindow,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), fInstance, nullptr);
}

void TFormRivanome::BuildControls()
{
    // Tab order is creation order: edtFileName, cbCercaSottoCartelle, cbModifica01, cbModifica02, the buttons
    // in the presenter's order, MemoLog; the browse button is reached by mouse or Alt+Down.
    CreateLabels();
    CreateInputs();
    CreateButtons();
    CreateLog();
    CreateHints();
}

void TFormRivanome::CreateLabels()
{
    MakeControl(0, WC_STATICW, ControlCaption(L"Label2"), SS_NOPREFIX, kIdLabel2);
    MakeControl(0, WC_LINK, L"<a>" + form::TFormPresenter::WebSite() + L"</a>", 0, kIdLblSitoWeb);
    MakeControl(0, WC_STATICW, ControlCaption(L"Label3"), SS_NOPREFIX, kIdLabel3);
    MakeControl(0, WC_STATICW, ControlCaption(L"Label1"), SS_NOPREFIX, kIdLabel1);
}

void TFormRivanome::CreateInputs()
{
    HWND edit = MakeControl(WS_EX_CLIENTEDGE, WC_EDITW, L"", WS_TABSTOP | ES_AUTOHSCROLL, kIdEdtFileName);
    MakeControl(0, WC_BUTTONW, L"...", BS_PUSHBUTTON, kIdBrowse);
    MakeControl(0, WC_BUTTONW, ControlCaption(L"cbCercaSottoCartelle"), WS_TABSTOP | BS_AUTOCHECKBOX,
                kIdCbCercaSottoCartelle);
    MakeControl(0, WC_STATICW, ControlCaption(L"Label4"), SS_NOPREFIX, kIdLabel4);
    MakeControl(0, WC_BUTTONW, ControlCaption(L"cbModifica01"), WS_TABSTOP | BS_AUTOCHECKBOX, kIdCbModifica01);
    MakeControl(0, WC_BUTTONW, ControlCaption(L"cbModifica02"), WS_TABSTOP | BS_AUTOCHECKBOX, kIdCbModifica02);
    ::SetWindowSubclass(edit, &TFormRivanome::EditProc, kEditSubclassId, reinterpret_cast<DWORD_PTR>(this));
    (void)AttachPathSuggestions(edit);
}

void TFormRivanome::CreateButtons()
{
    for (const form::TCommandShape& shape : form::kCommands)
        MakeControl(0, WC_BUTTONW, std::wstring(shape.caption), WS_TABSTOP | BS_PUSHBUTTON, ButtonIdOf(shape.command));
    // Shown beside the buttons only while a run lasts.
    HWND bar = ::CreateWindowExW(0, PROGRESS_CLASSW, nullptr, WS_CHILD | PBS_SMOOTH, 0, 0, 0, 0, fWindow,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(kIdPbAvanzamento)), fInstance, nullptr);
    (void)bar;
}

void TFormRivanome::CreateLog()
{
    // Read-only: the log can be selected and copied, not typed into or erased.
    HWND memo =
        MakeControl(WS_EX_CLIENTEDGE, WC_EDITW, L"",
                    WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_READONLY, kIdMemoLog);
    // A multi-line edit holds 32 KB unless told otherwise; a long run logs more.
    ::SendMessageW(memo, EM_SETLIMITTEXT, 0, 0);
    ::SetWindowSubclass(memo, &TFormRivanome::LogProc, kLogSubclassId, 0);
}

void TFormRivanome::CreateHints()
{
    HWND tips = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, fWindow, nullptr, fInstance, nullptr);
    for (const form::TCommandShape& shape : form::kCommands) {
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof(tool);
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = fWindow;
        tool.uId = reinterpret_cast<UINT_PTR>(Item(ButtonIdOf(shape.command)));
        std::wstring text(shape.hint);
        tool.lpszText = text.data();
        ::SendMessageW(tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

void TFormRivanome::CreateAccelerators()
{
    std::vector<ACCEL> keys;
    for (const form::TCommandShape& shape : form::kCommands) {
        const TKey key = KeyOf(shape.shortcut);
        if (key.virtualKey == 0)
            continue;
        const auto flags = static_cast<BYTE>(FVIRTKEY | (key.control ? FCONTROL : 0));
        keys.push_back(
            {flags, key.virtualKey, static_cast<WORD>(kShortcutCommandBase + static_cast<int>(shape.shortcut))});
    }
    fAccelerators.reset(::CreateAcceleratorTableW(keys.data(), static_cast<int>(keys.size())));
}

void TFormRivanome::ApplyFonts()
{
    const int height = -::MulDiv(kFontPoints, static_cast<int>(fDpi), 72);
    const auto font = [height](int weight) {
        return TFontOwner(::CreateFontW(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                        OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                        DEFAULT_PITCH | FF_DONTCARE, L"Tahoma"));
    };
    TFontOwner normal = font(FW_NORMAL);
    TFontOwner bold = font(FW_BOLD);
    for (const TControlName& control : kControlNames) {
        HFONT chosen = control.id == kIdLabel2 ? bold.get() : normal.get();
        ::SendMessageW(Item(control.id), WM_SETFONT, reinterpret_cast<WPARAM>(chosen), FALSE);
    }
    // The controls hold the new fonts now, so the old ones may go.
    fFont = std::move(normal);
    fBoldFont = std::move(bold);
    MeasureButtons();
}

void TFormRivanome::ApplyPictures()
{
    const int size = Scale(kPictureSize);
    for (std::size_t i = 0; i < kCommandCount; ++i) {
        const form::TCommand command = form::kCommands[i].command;
        const TIconOwner icon(static_cast<HICON>(
            ::LoadImageW(fInstance, MAKEINTRESOURCEW(PictureOf(command)), IMAGE_ICON, size, size, LR_DEFAULTCOLOR)));
        TImageListOwner pictures(::ImageList_Create(size, size, ILC_COLOR32 | ILC_MASK, 1, 0));
        if (!icon || !pictures || ::ImageList_AddIcon(pictures.get(), icon.get()) < 0)
            continue;
        // A gap between the picture and the caption, as the system's own buttons have.
        BUTTON_IMAGELIST layout{pictures.get(), {0, 0, Scale(kPictureGap), 0}, BUTTON_IMAGELIST_ALIGN_LEFT};
        ::SendMessageW(Item(ButtonIdOf(command)), BCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(&layout));
        // The button shows the new pictures now, so the old ones may go.
        fPictures[i] = std::move(pictures);
    }
}

int TFormRivanome::TextWidth(HWND control, std::wstring_view text) const
{
    TWindowDc dc(control);
    if (dc.Get() == nullptr)
        return 0;
    TSelection font(dc.Get(), fFont.get());
    SIZE size{};
    ::GetTextExtentPoint32W(dc.Get(), text.data(), static_cast<int>(text.size()), &size);
    return size.cx;
}

void TFormRivanome::MeasureButtons()
{
    for (std::size_t i = 0; i < kCommandCount; ++i) {
        const form::TCommandShape& shape = form::kCommands[i];
        const int needed = TextWidth(Item(ButtonIdOf(shape.command)), shape.caption) +
                           Scale(kPictureSize + kPictureGap + 2 * kButtonPadding);
        fButtonWidths[i] = std::max(Scale(kButtonMinimumWidth), needed);
    }
}

SIZE TFormRivanome::OuterSize(int clientWidth, int clientHeight) const
{
    RECT frame{0, 0, clientWidth, clientHeight};
    ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongPtrW(fWindow, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(::GetWindowLongPtrW(fWindow, GWL_EXSTYLE)));
    return {frame.right - frame.left, frame.bottom - frame.top};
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
    HDWP moves = ::BeginDeferWindowPos(static_cast<int>(std::size(kDesign) + kCommandCount + 1));
    for (const TDesign& design : kDesign) {
        int left = Scale(design.left);
        int width = Scale(design.width);
        const int height = Scale(design.height) + (design.bottom ? growY : 0);
        if (design.right && design.keepLeft)
            width += growX;
        else if (design.right)
            left += growX;
        if (design.id == kIdLblSitoWeb) {
            // As wide as its text, its right edge where designed: a link control does not align right itself.
            const int textWidth = TextWidth(Item(kIdLblSitoWeb), form::TFormPresenter::WebSite()) + Scale(2);
            left += width - textWidth;
            width = textWidth;
        }
        if (moves != nullptr)
            moves = ::DeferWindowPos(moves, Item(design.id), nullptr, left, Scale(design.top), width, height,
                                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    LayoutButtonRow(moves, growX);
    if (moves != nullptr)
        ::EndDeferWindowPos(moves);
    // Wine leaves parts of moved controls unpainted after deferred moves.
    ::RedrawWindow(fWindow, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void TFormRivanome::LayoutButtonRow(HDWP& moves, int growX)
{
    int left = Scale(kButtonRowLeft);
    for (std::size_t i = 0; i < kCommandCount; ++i) {
        if (moves != nullptr)
            moves = ::DeferWindowPos(moves, Item(ButtonIdOf(form::kCommands[i].command)), nullptr, left,
                                     Scale(kButtonRowTop), fButtonWidths[i], Scale(kButtonHeight),
                                     SWP_NOZORDER | SWP_NOACTIVATE);
        left += fButtonWidths[i] + Scale(kButtonGap);
    }
    const int right = Scale(kDesignedWidth - kRightMargin) + growX;
    const int top = Scale(kButtonRowTop) + (Scale(kButtonHeight) - Scale(kProgressHeight)) / 2;
    if (moves != nullptr)
        moves = ::DeferWindowPos(moves, Item(kIdPbAvanzamento), nullptr, left + Scale(kButtonGap), top,
                                 std::max(0, right - left - Scale(kButtonGap)), Scale(kProgressHeight),
                                 SWP_NOZORDER | SWP_NOACTIVATE);
}

int TFormRivanome::Run(const std::vector<std::wstring>& args, int showCommand)
{
    fPresenter->SetStartupArguments(args);
    fPresenter->FormShow();
    ::ShowWindow(fWindow, showCommand);
    ::UpdateWindow(fWindow);
    FocusInput();
    fShown = true;
    if (!fEarlyPaths.empty())
        fPresenter->ReceivePaths(std::exchange(fEarlyPaths, {}));
    fPresenter->FormShown();
    while (PumpMessages()) {
        // The queue is empty: one idle pass, then wait for the next message.
        if (!fDestroyed)
            fPresenter->ApplicationEventsIdle();
        ::WaitMessage();
    }
    return fExitCode;
}

bool TFormRivanome::PumpMessages()
{
    MSG message{};
    while (!fQuitPending && ::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != FALSE) {
        if (message.message == WM_QUIT) {
            fQuitPending = true;
            fExitCode = static_cast<int>(message.wParam);
            break;
        }
        Dispatch(message);
    }
    return !fQuitPending;
}

void TFormRivanome::Dispatch(MSG& message)
{
    const form::TShortcut shortcut = ShortcutOf(message);
    // Ctrl+Z in a text box is the box's own undo: the accelerator must not take it first.
    const bool ownedByControl =
        shortcut != form::TShortcut::kNone && fPresenter && fPresenter->KeyOwnedByFocusedControl(shortcut);
    if (!ownedByControl && fAccelerators && ::TranslateAcceleratorW(fWindow, fAccelerators.get(), &message) != 0)
        return;
    if (::IsDialogMessageW(fWindow, &message) == FALSE) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    NoteFocus();
}

void TFormRivanome::NoteFocus()
{
    HWND focused = ::GetFocus();
    if (focused != nullptr && fWindow != nullptr && ::IsChild(fWindow, focused) != FALSE)
        fLastFocus = focused;
}

void TFormRivanome::RestoreFocus()
{
    if (fDestroyed || ::IsIconic(fWindow) != FALSE)
        return;
    HWND target = fLastFocus;
    if (target == nullptr || ::IsChild(fWindow, target) == FALSE || ::IsWindowVisible(target) == FALSE ||
        ::IsWindowEnabled(target) == FALSE)
        target = Item(kIdEdtFileName);
    ::SetFocus(target);
}

int TFormRivanome::ModalBox(std::wstring_view caption, std::wstring_view text, UINT type)
{
    NoteFocus();
    const int answer = ::MessageBoxW(fWindow, std::wstring(text).c_str(), std::wstring(caption).c_str(), type);
    RestoreFocus();
    return answer;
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

void TFormRivanome::ShowProgress(bool visible, int done, int total)
{
    HWND bar = Item(kIdPbAvanzamento);
    // Before the list is built there is nothing to count yet: an empty bar.
    const int range = std::max(total, 1);
    ::SendMessageW(bar, PBM_SETRANGE32, 0, range);
    ::SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(std::clamp(done, 0, range)), 0);
    ::ShowWindow(bar, visible ? SW_SHOWNA : SW_HIDE);
    fTaskbar.Show(fWindow, visible, done, range);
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
    // One insertion at the end for all the lines, and one repaint when the pane has scrolled to its place.
    const TRedrawHold hold(memo);
    ::SendMessageW(memo, EM_SETSEL, static_cast<WPARAM>(length), static_cast<LPARAM>(length));
    ::SendMessageW(memo, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
    // The caret at the start of the last line: the pane shows the newest line from its start, not scrolled
    // sideways to where a long line ended.
    const auto lastLine = ::SendMessageW(memo, EM_GETLINECOUNT, 0, 0) - 1;
    const auto lastStart = ::SendMessageW(memo, EM_LINEINDEX, static_cast<WPARAM>(lastLine), 0);
    ::SendMessageW(memo, EM_SETSEL, static_cast<WPARAM>(lastStart), lastStart);
    ::SendMessageW(memo, WM_HSCROLL, SB_LEFT, 0);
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
    const bool chosen = ::GetOpenFileNameW(&dialog) != FALSE;
    // Confirmed or cancelled, typing goes on in the input.
    fLastFocus = Item(kIdEdtFileName);
    RestoreFocus();
    return chosen ? std::wstring(file.c_str()) : std::wstring();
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
    case WM_NOTIFY:
        return OnNotify(*reinterpret_cast<const NMHDR*>(lParam));
    case WM_DROPFILES:
        return OnDropFiles(reinterpret_cast<HDROP>(wParam));
    case WM_ACTIVATE:
        return OnActivate(wParam);
    case WM_SETFOCUS:
        RestoreFocus();
        return 0;
    case WM_CTLCOLORSTATIC:
        // The read-only log keeps the colours of a text pane.
        if (reinterpret_cast<HWND>(lParam) == Item(kIdMemoLog)) {
            ::SetBkColor(reinterpret_cast<HDC>(wParam), ::GetSysColor(COLOR_WINDOW));
            return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_WINDOW));
        }
        break;
    case WM_SIZE:
        Layout();
        return 0;
    case WM_GETMINMAXINFO:
        if (fWindow == nullptr)
            break;
        return OnGetMinMaxInfo(*reinterpret_cast<MINMAXINFO*>(lParam));
    case WM_DPICHANGED:
        return OnDpiChanged(wParam, *reinterpret_cast<const RECT*>(lParam));
    case WM_QUERYENDSESSION:
        return TRUE;
    case WM_ENDSESSION:
        return OnEndSession(wParam != FALSE);
    case WM_COPYDATA:
        return OnCopyData(*reinterpret_cast<const COPYDATASTRUCT*>(lParam));
    case WM_CLOSE:
        return OnClose();
    case WM_DESTROY:
        return OnDestroy();
    default:
        if (message == fTaskbarButtonCreated && message != 0)
            fTaskbar.Attach();
        break;
    }
    return ::DefWindowProcW(fWindow, message, wParam, lParam);
}

void TFormRivanome::HandleCommand(int id, int code)
{
    if (!fPresenter)
        return;
    if (id > kShortcutCommandBase && id <= kShortcutCommandBase + static_cast<int>(form::TShortcut::kCtrlZ)) {
        (void)fPresenter->ShortcutPressed(static_cast<form::TShortcut>(id - kShortcutCommandBase));
        return;
    }
    for (const form::TCommandShape& shape : form::kCommands) {
        if (id == ButtonIdOf(shape.command) && code == BN_CLICKED) {
            fPresenter->ExecuteCommand(shape.command);
            return;
        }
    }
    if (id == kIdBrowse && code == BN_CLICKED)
        fPresenter->Browse();
    else if (id == kIdEdtFileName && code == EN_CHANGE)
        fPresenter->edtFileNameChange();
}

LRESULT TFormRivanome::OnNotify(const NMHDR& header)
{
    if (header.idFrom == kIdLblSitoWeb && (header.code == NM_CLICK || header.code == NM_RETURN) && fPresenter)
        fPresenter->lblSitoWebClick();
    return 0;
}

LRESULT TFormRivanome::OnDropFiles(HDROP drop)
{
    std::vector<std::wstring> files;
    const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        std::wstring file(static_cast<std::size_t>(::DragQueryFileW(drop, i, nullptr, 0)) + 1, L'\0');
        file.resize(::DragQueryFileW(drop, i, file.data(), static_cast<UINT>(file.size())));
        files.push_back(std::move(file));
    }
    ::DragFinish(drop);
    if (fPresenter)
        fPresenter->DropFiles(files);
    return 0;
}

LRESULT TFormRivanome::OnActivate(WPARAM wParam)
{
    // The default handling puts the focus on the bare window, where typing is lost.
    if (LOWORD(wParam) == WA_INACTIVE)
        NoteFocus();
    else
        RestoreFocus();
    return 0;
}

LRESULT TFormRivanome::OnGetMinMaxInfo(MINMAXINFO& limits)
{
    const SIZE least = OuterSize(Scale(kMinimumWidth), Scale(kMinimumHeight));
    limits.ptMinTrackSize = POINT{least.cx, least.cy};
    return 0;
}

LRESULT TFormRivanome::OnDpiChanged(WPARAM wParam, const RECT& suggested)
{
    fDpi = HIWORD(wParam);
    ApplyFonts();
    ApplyPictures();
    ::SetWindowPos(fWindow, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                   suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    return 0;
}

LRESULT TFormRivanome::OnEndSession(bool ending)
{
    if (!ending || !fPresenter || fDestroyed)
        return 0;
    // The system may end the process as soon as this returns: a run is told to stop after the file in
    // hand and the settings are written now.
    fPresenter->EndSession();
    if (!fPresenter->Running())
        ::DestroyWindow(fWindow);
    return 0;
}

// Another start of the program hands its paths over (Explorer's selection): the presenter takes them, and the
// window comes to the front, restored if minimized.
LRESULT TFormRivanome::OnCopyData(const COPYDATASTRUCT& data)
{
    const std::vector<std::wstring> paths = PathsOfMessage(data.dwData, data.lpData, data.cbData);
    if (paths.empty() || fDestroyed)
        return FALSE;
    // A start can find the window while it is still being built: it waits for its own paths to go in first.
    if (!fShown) {
        fEarlyPaths.insert(fEarlyPaths.end(), paths.begin(), paths.end());
        return TRUE;
    }
    fPresenter->ReceivePaths(paths);
    if (::IsIconic(fWindow) != FALSE)
        ::ShowWindow(fWindow, SW_RESTORE);
    ::SetForegroundWindow(fWindow);
    return TRUE;
}

LRESULT TFormRivanome::OnClose()
{
    if (fPresenter == nullptr || fPresenter->CloseQuery())
        ::DestroyWindow(fWindow);
    return 0;
}

LRESULT TFormRivanome::OnDestroy()
{
    // Saved while the controls still exist.
    if (fPresenter)
        fPresenter->FormDestroy();
    fTaskbar.Detach();
    fDestroyed = true;
    ::PostQuitMessage(0);
    return 0;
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

LRESULT CALLBACK TFormRivanome::LogProc(HWND memo, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR)
{
    if (message == WM_GETDLGCODE) {
        // A multi-line edit wants every key; Tab and Shift+Tab leave the log for the next control instead.
        return ::DefSubclassProc(memo, message, wParam, lParam) & ~(DLGC_WANTTAB | DLGC_WANTALLKEYS);
    }
    if (message == WM_NCDESTROY)
        ::RemoveWindowSubclass(memo, &TFormRivanome::LogProc, kLogSubclassId);
    return ::DefSubclassProc(memo, message, wParam, lParam);
}

} // namespace

int RunFormRivanome(const std::vector<std::wstring>& args, int showCommand)
{
    TFormRivanome form;
    if (!form.Create(::GetModuleHandleW(nullptr)))
        return 1;
    return form.Run(args, showCommand);
}

} // namespace rivanome::win32
