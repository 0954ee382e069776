// Reads and moves the running window from outside its process, for the whole-window check under Wine.
// Controls are named by their object names (edtFileName, MemoLog, btnAnteprima, ...), which the window's
// own table turns into ids:
//   probe text NAME        the text of the control (UTF-8, lines as in the control)
//   probe state NAME       "visible" or "hidden", then "enabled" or "disabled"
//   probe rect NAME        the control's screen rectangle: left,top,right,bottom
//   probe focus            the name of the control with the keyboard focus; "window" for the bare window,
//                          "elsewhere" when the focus is outside it
//   probe progress         the progress bar's position and range: done/total
//   probe linestart NAME   the horizontal place of the last line's first character in a text pane (0 or a
//                          few pixels when the pane shows line starts, negative when scrolled sideways)
//   probe endsession       the end-of-session messages a log-off sends: query, then end
//   probe placement        the normal rectangle of the placement record: left,top,right,bottom
//   probe move L T R B     moves the window (in its normal state) to that rectangle
//   probe boxtext          the text of the message box the window shows
//   probe boxrect ID       the screen rectangle of that box's button with that id (1 OK, 6 Yes, 7 No)
//   probe launch LINE      starts the command line as Explorer starts a verb's command (any window or none)
// Exit status 0, or 1 when the window or the control is not there.
#include "gui_win32/ControlIds.h"
#include "os/Console.h"
#include "os/Text.h"

#include <windows.h>

#include <commctrl.h>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace
{

using rivanome::win32::ControlIdOf;
using rivanome::win32::ControlNameOf;

constexpr wchar_t kTitle[] = L"Rivanome by Lumetra";

using TArgs = std::vector<std::wstring>;

void Print(const std::wstring& text)
{
    const std::string bytes = rivanome::os::WideToUtf8(text);
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fputc('\n', stdout);
}

int PrintRect(const RECT& r)
{
    Print(std::to_wstring(r.left) + L"," + std::to_wstring(r.top) + L"," + std::to_wstring(r.right) + L"," +
          std::to_wstring(r.bottom));
    return 0;
}

int PrintWindowRect(HWND window)
{
    RECT r{};
    if (window == nullptr || ::GetWindowRect(window, &r) == FALSE)
        return 1;
    return PrintRect(r);
}

int Number(const std::wstring& text)
{
    return static_cast<int>(std::wcstol(text.c_str(), nullptr, 10));
}

// The top-level window of the program (not a message box, which has the same caption).
HWND FindForm()
{
    return ::FindWindowW(L"TFormRivanome", kTitle);
}

HWND Control(HWND form, const std::wstring& name)
{
    const int id = ControlIdOf(name);
    return id == 0 ? nullptr : ::GetDlgItem(form, id);
}

// The message box the form owns, if it shows one.
HWND FindBox(HWND form)
{
    struct TSearch
    {
        HWND Form;
        HWND Box;
    } search{form, nullptr};
    ::EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<TSearch*>(data);
            wchar_t className[16] = {};
            ::GetClassNameW(window, className, 16);
            if (std::wcscmp(className, L"#32770") == 0 && ::GetWindow(window, GW_OWNER) == s->Form &&
                ::IsWindowVisible(window) != FALSE) {
                s->Box = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.Box;
}

std::wstring Text(HWND control)
{
    const auto length = ::SendMessageW(control, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        ::SendMessageW(control, WM_GETTEXT, static_cast<WPARAM>(text.size()), reinterpret_cast<LPARAM>(text.data()))));
    std::wstring lines;
    for (const wchar_t c : text) {
        if (c != L'\r')
            lines.push_back(c);
    }
    return lines;
}

int TextCommand(HWND form, const TArgs& args)
{
    HWND control = Control(form, args[1]);
    if (control == nullptr)
        return 1;
    Print(Text(control));
    return 0;
}

int StateCommand(HWND form, const TArgs& args)
{
    HWND control = Control(form, args[1]);
    if (control == nullptr)
        return 1;
    Print(std::wstring(::IsWindowVisible(control) != FALSE ? L"visible " : L"hidden ") +
          (::IsWindowEnabled(control) != FALSE ? L"enabled" : L"disabled"));
    return 0;
}

int RectCommand(HWND form, const TArgs& args)
{
    return PrintWindowRect(Control(form, args[1]));
}

int FocusCommand(HWND form, const TArgs&)
{
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    if (::GetGUIThreadInfo(::GetWindowThreadProcessId(form, nullptr), &info) == FALSE)
        return 1;
    if (info.hwndFocus == form) {
        Print(L"window");
    } else if (info.hwndFocus != nullptr && ::IsChild(form, info.hwndFocus) != FALSE) {
        const std::wstring_view name = ControlNameOf(::GetDlgCtrlID(info.hwndFocus));
        Print(name.empty() ? L"unnamed" : std::wstring(name));
    } else {
        Print(L"elsewhere");
    }
    return 0;
}

int ProgressCommand(HWND form, const TArgs&)
{
    HWND bar = Control(form, L"pbAvanzamento");
    if (bar == nullptr)
        return 1;
    const auto done = ::SendMessageW(bar, PBM_GETPOS, 0, 0);
    const auto total = ::SendMessageW(bar, PBM_GETRANGE, FALSE, 0);
    Print(std::to_wstring(done) + L"/" + std::to_wstring(total));
    return 0;
}

int LineStartCommand(HWND form, const TArgs& args)
{
    HWND pane = Control(form, args[1]);
    if (pane == nullptr)
        return 1;
    const auto lastLine = ::SendMessageW(pane, EM_GETLINECOUNT, 0, 0) - 1;
    const auto start = ::SendMessageW(pane, EM_LINEINDEX, static_cast<WPARAM>(lastLine), 0);
    // An edit control answers with the point packed into the result: x in the low word, signed.
    const auto point = ::SendMessageW(pane, EM_POSFROMCHAR, static_cast<WPARAM>(start), 0);
    Print(std::to_wstring(static_cast<short>(LOWORD(point))));
    return 0;
}

int EndSessionCommand(HWND form, const TArgs&)
{
    const LRESULT allowed = ::SendMessageW(form, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
    // A window the system already ended does not answer the second message.
    DWORD_PTR ignored = 0;
    ::SendMessageTimeoutW(form, WM_ENDSESSION, allowed != FALSE ? TRUE : FALSE, ENDSESSION_LOGOFF, SMTO_NORMAL, 10000,
                          &ignored);
    return allowed != FALSE ? 0 : 1;
}

int BoxTextCommand(HWND form, const TArgs&)
{
    HWND box = FindBox(form);
    if (box == nullptr)
        return 1;
    // The box's message is its static control of id 0xFFFF.
    HWND message = ::GetDlgItem(box, 0xFFFF);
    Print(message != nullptr ? Text(message) : Text(box));
    return 0;
}

int BoxRectCommand(HWND form, const TArgs& args)
{
    HWND box = FindBox(form);
    return box == nullptr ? 1 : PrintWindowRect(::GetDlgItem(box, Number(args[1])));
}

int PlacementCommand(HWND form, const TArgs&)
{
    WINDOWPLACEMENT wp{};
    wp.length = sizeof(wp);
    if (::GetWindowPlacement(form, &wp) == FALSE)
        return 1;
    return PrintRect(wp.rcNormalPosition);
}

int MoveCommand(HWND form, const TArgs& args)
{
    // Wine refuses SetWindowPlacement on another process's window; a move of the normal window is the same.
    const int left = Number(args[1]);
    const int top = Number(args[2]);
    return ::SetWindowPos(form, nullptr, left, top, Number(args[3]) - left, Number(args[4]) - top,
                          SWP_NOZORDER | SWP_NOACTIVATE) != FALSE
               ? 0
               : 1;
}

struct TCommand
{
    const wchar_t* name;
    std::size_t argCount; // the command's name included
    int (*run)(HWND form, const TArgs& args);
};

constexpr TCommand kCommands[] = {
    {L"text", 2, TextCommand},
    {L"state", 2, StateCommand},
    {L"rect", 2, RectCommand},
    {L"focus", 1, FocusCommand},
    {L"progress", 1, ProgressCommand},
    {L"linestart", 2, LineStartCommand},
    {L"endsession", 1, EndSessionCommand},
    {L"boxtext", 1, BoxTextCommand},
    {L"boxrect", 2, BoxRectCommand},
    {L"placement", 1, PlacementCommand},
    {L"move", 5, MoveCommand},
};

int Launch(const std::wstring& commandLine)
{
    std::wstring line = commandLine;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process) ==
        FALSE)
        return 1;
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const TArgs args = rivanome::os::CommandLineArgs(argc, argv);
    if (args.size() == 2 && args[0] == L"launch")
        return Launch(args[1]);
    HWND form = FindForm();
    if (args.empty() || form == nullptr)
        return 1;
    for (const TCommand& command : kCommands) {
        if (args[0] == command.name && args.size() == command.argCount)
            return command.run(form, args);
    }
    return 1;
}
