// Win32 console services for the command-line front end.
#include "os/Console.h"
#include "os/Text.h"

#include <windows.h>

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

void InstallStopHandler()
{
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

bool StopSignalReceived()
{
    return InterlockedCompareExchange(&gStopSignal, 0, 0) != 0;
}

} // namespace rivanome::os
