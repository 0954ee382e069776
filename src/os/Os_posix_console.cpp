// POSIX console services for the command-line front end.
#include "os/Console.h"
#include "os/Text.h"

#include <csignal>
#include <cstdio>
#include <string>

namespace rivanome::os
{
namespace
{

volatile std::sig_atomic_t gStopSignal = 0;

extern "C" void OnStopSignal(int)
{
    gStopSignal = 1;
    // Whichever stop signal comes second ends the process at once, for a run stuck on an unresponsive folder
    // (sigaction is async-signal-safe).
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(SIGINT, &fallback, nullptr);
    sigaction(SIGTERM, &fallback, nullptr);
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
    for (int i = 1; i < argc; ++i)
        args.push_back(Utf8ToWide(argv[i]));
    return args;
}

void WriteOutputLine(std::wstring_view line)
{
    WriteUtf8(stdout, line, true);
}

void WriteErrorText(std::wstring_view text)
{
    WriteUtf8(stderr, text, false);
}

void InstallStopHandler()
{
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls restart: the run checks the flag only between files.
    action.sa_flags = static_cast<int>(SA_RESTART | SA_RESETHAND); // SA_RESETHAND is the sign bit
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool StopSignalReceived()
{
    return gStopSignal != 0;
}

} // namespace rivanome::os
