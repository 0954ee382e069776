// The console output shared by every platform: UTF-8, flushed at once.
#include "os/Console.h"

#include "os/Text.h"

#include <cstdio>
#include <string>

namespace rivanome::os
{

namespace
{

void WriteUtf8(std::FILE* stream, std::wstring_view text, bool lineBreak)
{
    std::string bytes = WideToUtf8(text);
    if (lineBreak)
        bytes.push_back('\n');
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::fflush(stream);
}

} // namespace

void WriteOutputLine(std::wstring_view line)
{
    WriteUtf8(stdout, line, true);
}

void WriteErrorText(std::wstring_view text)
{
    WriteUtf8(stderr, text, false);
}

} // namespace rivanome::os
