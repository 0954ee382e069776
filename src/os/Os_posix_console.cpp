// POSIX console services for the command-line front end.
#include "os/Console.h"
#include "os/Text.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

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

bool WriteUtf8(std::FILE* stream, std::wstring_view text, bool lineBreak)
{
    std::string bytes = WideToUtf8(text);
    if (lineBreak)
        bytes.push_back('\n');
    errno = 0;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
    return std::fflush(stream) == 0 && written;
}

} // namespace

std::vector<std::wstring> CommandLineArgs(int argc, char** argv)
{
    std::vector<std::wstring> args;
    for (int i = 1; i < argc; ++i)
        args.push_back(Utf8ToWide(argv[i]));
    return args;
}

void OpenStandardStreams()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free descriptor is the closed one, as those below it are open by now.
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

bool WriteOutputLine(std::wstring_view line, std::error_code& ec)
{
    ec.clear();
    if (WriteUtf8(stdout, line, true))
        return true;
    ec = std::error_code(errno != 0 ? errno : EIO, std::generic_category());
    return false;
}

void WriteErrorText(std::wstring_view text)
{
    (void)WriteUtf8(stderr, text, false);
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
