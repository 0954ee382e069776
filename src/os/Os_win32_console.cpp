// Win32 console services for the command-line front end.
#include "os/Console.h"
#include "os/Text.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <shellapi.h>
#include <string>

namespace rivanome::os
{
namespace
{

volatile LONG gStopSignal = 0;

BOOL WINAPI OnConsoleControl(DWORD)
{
    // The first request is handled: the run stops between files (a close event still ends the process after
    // the handler returns). A second one goes on to the default handler, which ends the process at once.
    return InterlockedExchange(&gStopSignal, 1) == 0 ? TRUE : FALSE;
}

bool IsHighSurrogate(wchar_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

// A console gets wide text: the C runtime would hand it UTF-8 bytes, which it shows through its own code page
// (accents and emoji garbled). A file or pipe gets UTF-8 bytes.
bool Write(DWORD which, std::FILE* stream, std::wstring_view text, bool lineBreak, std::error_code& ec)
{
    ec.clear();
    const HANDLE handle = GetStdHandle(which);
    DWORD mode = 0;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || GetConsoleMode(handle, &mode) == 0) {
        std::string bytes = WideToUtf8(text);
        if (lineBreak)
            bytes.push_back('\n');
        errno = 0;
        const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
        if (std::fflush(stream) == 0 && written)
            return true;
        ec = std::error_code(errno != 0 ? errno : EIO, std::generic_category());
        return false;
    }
    std::fflush(stream);
    std::wstring wide(text);
    if (lineBreak)
        wide += L"\r\n";
    // In pieces, as older consoles refuse long writes; a surrogate pair stays whole.
    constexpr std::size_t kPiece = 8192;
    for (std::size_t at = 0; at < wide.size();) {
        std::size_t count = std::min(kPiece, wide.size() - at);
        if (at + count < wide.size() && IsHighSurrogate(wide[at + count - 1]))
            --count;
        DWORD written = 0;
        if (WriteConsoleW(handle, wide.data() + at, static_cast<DWORD>(count), &written, nullptr) == 0 ||
            written == 0) {
            ec = std::error_code(static_cast<int>(GetLastError()), std::system_category());
            return false;
        }
        at += written;
    }
    return true;
}

} // namespace

std::vector<std::wstring> CommandLineArgs(int argc, char** argv)
{
    std::vector<std::wstring> args;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        for (int i = 1; i < argc; ++i)
            args.push_back(Utf8ToWide(argv[i]));
        return args;
    }
    for (int i = 1; i < count; ++i)
        args.emplace_back(wide[i]);
    LocalFree(wide);
    return args;
}

void OpenStandardStreams()
{
    // Windows hands out handles, never the number of a closed standard stream: nothing can take its place.
}

bool WriteOutputLine(std::wstring_view line, std::error_code& ec)
{
    return Write(STD_OUTPUT_HANDLE, stdout, line, true, ec);
}

void WriteErrorText(std::wstring_view text)
{
    std::error_code ec;
    (void)Write(STD_ERROR_HANDLE, stderr, text, false, ec);
}

void InstallStopHandler()
{
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

bool StopSignalReceived()
{
    return InterlockedCompareExchange(&gStopSignal, 0, 0) != 0;
}

} // namespace rivanome::os
