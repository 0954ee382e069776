#ifndef RIVANOME_TESTS_CLI_CAPTURINGCONSOLE_H
#define RIVANOME_TESTS_CLI_CAPTURINGCONSOLE_H

#include "cli/RunCli.h"

#include <cstddef>
#include <string>
#include <vector>

namespace rivanome::test
{

// A console that keeps what the command line writes; a stop request comes after StopAfterLines lines.
class TCapturingConsole final : public cli::TConsole
{
public:
    bool WriteOutputLine(std::wstring_view line, std::error_code& ec) override
    {
        ec.clear();
        Out.emplace_back(line);
        if (StopAfterLines != 0 && Out.size() >= StopAfterLines)
            Stop = true;
        return true;
    }
    void WriteErrorText(std::wstring_view text) override { Err += text; }
    void WatchStopRequests() override { Watching = true; }
    bool StopRequested() override { return Stop; }

    std::vector<std::wstring> Out;
    std::wstring Err;
    bool Watching = false;
    bool Stop = false;
    std::size_t StopAfterLines = 0;
};

} // namespace rivanome::test

#endif
