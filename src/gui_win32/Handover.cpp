#include "gui_win32/Handover.h"

#include <windows.h>

namespace rivanome::win32
{
namespace
{

constexpr wchar_t kStartMark[] = L"Local\\Rivanome.Avvio";
// How long a start waits for the other start's window: Explorer starts them all at once, and the first one's
// window can take a few seconds to appear on a loaded machine.
constexpr DWORD kWindowWaitMs = 8000;
constexpr DWORD kWindowPollMs = 50;
// How long the window may take to answer: it answers between two files of a run too.
constexpr UINT kAnswerTimeoutMs = 5000;

} // namespace

bool MarkRunningStart()
{
    // Held until the process ends, which closes it; a start that crashed leaves no mark behind.
    const HANDLE mark = ::CreateMutexW(nullptr, FALSE, kStartMark);
    return mark != nullptr && ::GetLastError() == ERROR_ALREADY_EXISTS;
}

bool HandPathsToRunningWindow(const std::vector<std::wstring>& paths)
{
    std::wstring payload;
    for (const std::wstring& path : paths) {
        payload += path;
        payload += L'\0';
    }
    const DWORD start = ::GetTickCount();
    HWND window = ::FindWindowW(kWindowClass, nullptr);
    while (window == nullptr) {
        if (::GetTickCount() - start >= kWindowWaitMs)
            return false;
        ::Sleep(kWindowPollMs);
        window = ::FindWindowW(kWindowClass, nullptr);
    }
    // Started by Explorer, this start may bring a window to the front; the window's own process may not.
    DWORD process = 0;
    (void)::GetWindowThreadProcessId(window, &process);
    (void)::AllowSetForegroundWindow(process);
    COPYDATASTRUCT data{kPathsMessage, static_cast<DWORD>(payload.size() * sizeof(wchar_t)), payload.data()};
    DWORD_PTR taken = 0;
    return ::SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG | SMTO_BLOCK,
                                 kAnswerTimeoutMs, &taken) != 0 &&
           taken == TRUE;
}

std::vector<std::wstring> PathsOfMessage(std::uintptr_t kind, const void* data, unsigned long bytes)
{
    std::vector<std::wstring> paths;
    if (kind != kPathsMessage || data == nullptr || bytes % sizeof(wchar_t) != 0)
        return paths;
    const std::wstring_view text(static_cast<const wchar_t*>(data), bytes / sizeof(wchar_t));
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find(L'\0', from);
        if (end == std::wstring_view::npos)
            end = text.size();
        if (end > from)
            paths.emplace_back(text.substr(from, end - from));
        from = end + 1;
    }
    return paths;
}

} // namespace rivanome::win32
