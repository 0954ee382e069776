// Reads and moves the running window from outside its process, for the whole-window check under Wine:
//   probe text ID          the text of the control with that id (UTF-8, lines as in the control)
//   probe state ID         "visible" or "hidden", then "enabled" or "disabled"
//   probe placement        the normal rectangle of the placement record: left,top,right,bottom
//   probe move L T R B     moves the window (in its normal state) to that rectangle
//   probe rect ID          the screen rectangle of the control with that id: left,top,right,bottom
//   probe boxtext          the text of the message box the window shows
//   probe boxrect ID       the screen rectangle of that box's button with that id (6 Yes, 7 No)
// Exit status 0, or 1 when the window or the control is not there.
#include "os/Console.h"
#include "os/Text.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace
{

constexpr wchar_t kTitle[] = L"Rivanome by Lumetra";

void Print(const std::wstring& text)
{
    const std::string bytes = rivanome::os::WideToUtf8(text);
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fputc('\n', stdout);
}

// The top-level window of the program (not a message box, which has the same caption).
HWND FindForm()
{
    return ::FindWindowW(L"TFormRivanome", kTitle);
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
    for (const wchar_t c : text)
        if (c != L'\r')
            lines.push_back(c);
    return lines;
}

int PrintRect(HWND control)
{
    RECT r{};
    if (control == nullptr || ::GetWindowRect(control, &r) == FALSE)
        return 1;
    Print(std::to_wstring(r.left) + L"," + std::to_wstring(r.top) + L"," + std::to_wstring(r.right) + L"," +
          std::to_wstring(r.bottom));
    return 0;
}

int Number(const std::wstring& text)
{
    return static_cast<int>(std::wcstol(text.c_str(), nullptr, 10));
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::wstring> args = rivanome::os::CommandLineArgs(argc, argv);
    HWND form = FindForm();
    if (args.empty() || form == nullptr)
        return 1;
    const std::wstring& command = args[0];
    if (command == L"text" && args.size() == 2) {
        HWND control = ::GetDlgItem(form, Number(args[1]));
        if (control == nullptr)
            return 1;
        Print(Text(control));
        return 0;
    }
    if (command == L"rect" && args.size() == 2)
        return PrintRect(::GetDlgItem(form, Number(args[1])));
    if (command == L"boxtext" && args.size() == 1) {
        HWND box = FindBox(form);
        if (box == nullptr)
            return 1;
        // The box's message is its static control of id 0xFFFF.
        HWND message = ::GetDlgItem(box, 0xFFFF);
        Print(message != nullptr ? Text(message) : Text(box));
        return 0;
    }
    if (command == L"boxrect" && args.size() == 2) {
        HWND box = FindBox(form);
        return box == nullptr ? 1 : PrintRect(::GetDlgItem(box, Number(args[1])));
    }
    if (command == L"state" && args.size() == 2) {
        HWND control = ::GetDlgItem(form, Number(args[1]));
        if (control == nullptr)
            return 1;
        Print(std::wstring(::IsWindowVisible(control) != FALSE ? L"visible " : L"hidden ") +
              (::IsWindowEnabled(control) != FALSE ? L"enabled" : L"disabled"));
        return 0;
    }
    WINDOWPLACEMENT wp{};
    wp.length = sizeof(wp);
    if (::GetWindowPlacement(form, &wp) == FALSE)
        return 1;
    if (command == L"placement" && args.size() == 1) {
        const RECT& r = wp.rcNormalPosition;
        Print(std::to_wstring(r.left) + L"," + std::to_wstring(r.top) + L"," + std::to_wstring(r.right) + L"," +
              std::to_wstring(r.bottom));
        return 0;
    }
    if (command == L"move" && args.size() == 5) {
        // Wine refuses SetWindowPlacement on another process's window; a move of the normal window is the same.
        const int left = Number(args[1]);
        const int top = Number(args[2]);
        return ::SetWindowPos(form, nullptr, left, top, Number(args[3]) - left, Number(args[4]) - top,
                              SWP_NOZORDER | SWP_NOACTIVATE) != FALSE
                   ? 0
                   : 1;
    }
    return 1;
}
