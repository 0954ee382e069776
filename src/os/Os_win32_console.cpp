// Win32 console services for the command-line front end.
#include "os/Os.h"

#include <windows.h>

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
    InterlockedExchange(&gStopSignal, 1);
    // Handled: the run stops between files; a close event still ends the process after the handler returns.
    return TRUE;
}

void WriteUtf8(std::FILE* stream, std::wstring_view text, bool lineBreak)
{
    std::string bytes = WideToUtf8(text);
    if (lineBreak)
        bytes.push_back('\n');
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::fflush(stream);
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

void WriteOutputLine(std::wstring_view line)
{
    static const bool consoleReady = [] { return SetConsoleOutputCP(CP_UTF8) != 0; }();
    (void)consoleReady;
    WriteUtf8(stdout, line, true);
}

void WriteErrorText(std::wstring_view text)
{
    WriteUtf8(stderr, text, false);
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
