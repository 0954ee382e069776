// The console output shared by every platform: UTF-8, flushed at once.
#include "os/Console.h"

#include "os/Text.h"

#include <cerrno>
#include <cstdio>
#include <string>

namespace rivanome::os
{

namespace
{

bool WriteUtf8(std::FILE* stream, std::wstring_view text, bool lineBreak)
{
    std::string bytes = WideToUtf8(text);
    if (lineBreak)
        bytes.push_back('\n');
    // Cleared first, so a failure that sets no errno is not reported with a stale code from an
    // earlier call.
    errno = 0;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
    // The flush stands first so that it runs even after a short write; buffered bytes may fail
    // only here.
    return std::fflush(stream) == 0 && written;
}

} // namespace

bool WriteOutputLine(std::wstring_view line, std::error_code& ec)
{
    ec.clear();
    if (WriteUtf8(stdout, line, true))
        return true;
    // EIO stands in where errno stayed 0, so ec always holds an error when the result is false.
    ec = std::error_code(errno != 0 ? errno : EIO, std::generic_category());
    return false;
}

void WriteErrorText(std::wstring_view text)
{
    (void)WriteUtf8(stderr, text, false);
}

} // namespace rivanome::os
