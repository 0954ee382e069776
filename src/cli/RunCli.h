#ifndef RIVANOME_CLI_RUNCLI_H
#define RIVANOME_CLI_RUNCLI_H

#include "renaming/JournalPlace.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// rivanome-cli as a function of its arguments and its console, so that it runs in-process in tests.
namespace rivanome::cli
{

// Exit statuses.
inline constexpr int kExitOk = 0;            // the run ended and no file failed (already renamed is no failure)
inline constexpr int kExitNotAllRenamed = 1; // an input error, or at least one file not renamed
inline constexpr int kExitUsage = 2;         // bad usage
inline constexpr int kExitError = 3;         // an error (a read error) ended the run
inline constexpr int kExitStopped = 4;       // a stop request (SIGINT, SIGTERM, Ctrl+C) ended the run early

// Where the command line writes and how it learns that the user wants it to stop.
class TConsole
{
public:
    virtual ~TConsole() = default;
    // One line of the log and a line break, shown at once. False with ec set when the output does not take it.
    virtual bool WriteOutputLine(std::wstring_view line, std::error_code& ec) = 0;
    // Diagnostics and trace lines, as given (line breaks included).
    virtual void WriteErrorText(std::wstring_view text) = 0;
    // Called once, just before a run starts: from then on a stop request is only noted, not fatal.
    virtual void WatchStopRequests() = 0;
    // True once the user asked to stop.
    virtual bool StopRequested() = 0;
};

// The process's console: standard output and error as UTF-8, SIGINT and SIGTERM (Windows: Ctrl+C and
// close) as stop requests; a second request ends the process at once.
class TSystemConsole : public TConsole
{
public:
    bool WriteOutputLine(std::wstring_view line, std::error_code& ec) override;
    void WriteErrorText(std::wstring_view text) override;
    void WatchStopRequests() override;
    bool StopRequested() override;
};

// Runs the command line with the arguments that follow the program name and returns its exit status.
// With --verbose (-v) the trace lines of the run go to the console's error text while it runs; else nowhere.
// Runs and undo keep their journals in the place given (by default the user's state folder and the system
// clock). An output that stops taking lines ends a run or an undo between two files, with one line on the
// error text and kExitError. readAhead is how many files a run reads ahead (0 for benchmarks: one at a time).
int RunCli(const std::vector<std::wstring>& arguments, TConsole& console, const TJournalPlace& journal = {},
           std::size_t readAhead = 32);

} // namespace rivanome::cli

#endif
