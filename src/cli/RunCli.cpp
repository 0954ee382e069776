#include "cli/RunCli.h"

#include "VyxFunct/VyxFunzioniBase.h"
#include "cli/CliArguments.h"
#include "os/Console.h"
#include "os/Files.h"
#include "os/System.h"
#include "os/Text.h"
#include "renaming/RenameRun.h"
#include "renaming/Undo.h"

#include <exception>
#include <string>

namespace rivanome::cli
{
namespace
{

// The run as the command line sees it: log lines on the output, stop requests from the console.
class TConsoleEvents final : public TRunEvents
{
public:
    TConsoleEvents(TConsole& console, std::wstring input, bool subFolders, bool supplier)
        : fConsole(console), fInput(std::move(input)), fSubFolders(subFolders), fSupplier(supplier)
    {
    }

    std::wstring InputText() override { return fInput; }
    bool SubFolders() override { return fSubFolders; }
    bool Supplier() override { return fSupplier; }
    bool StopRequested() override { return fConsole.StopRequested(); }

    void RunStarted() override {}
    void Log(std::wstring_view line) override { fConsole.WriteOutputLine(line); }
    void InputRejected() override {}
    void FileDone(int, std::wstring_view, TRenameOutcome) override {}
    void Yield() override {}
    void RunFinished(const TRunSummary&) override {}

private:
    TConsole& fConsole;
    std::wstring fInput;
    bool fSubFolders;
    bool fSupplier;
};

// Trace lines belong on the console's error text on every platform (Windows would send them to the
// debugger), and only when asked for: by default the output is the log alone. The trace sink is a plain
// function, so the console it writes to (none: the lines are dropped) is held here while a run lasts.
TConsole* gTraceConsole = nullptr;

void TraceToConsole(std::wstring_view line)
{
    if (gTraceConsole != nullptr)
        gTraceConsole->WriteErrorText(std::wstring(line) + L"\n");
}

class TTraceToConsole
{
public:
    TTraceToConsole(TConsole& console, bool verbose) : fOuterConsole(gTraceConsole)
    {
        gTraceConsole = verbose ? &console : nullptr;
        fOuterSink = vyx::SetDebugTraceSink(TraceToConsole);
    }
    ~TTraceToConsole()
    {
        vyx::SetDebugTraceSink(fOuterSink);
        gTraceConsole = fOuterConsole;
    }
    TTraceToConsole(const TTraceToConsole&) = delete;
    TTraceToConsole& operator=(const TTraceToConsole&) = delete;

private:
    TConsole* fOuterConsole;
    vyx::TDebugTraceSink fOuterSink = nullptr;
};

// The undo as the command line sees it.
class TConsoleUndoEvents final : public TUndoEvents
{
public:
    explicit TConsoleUndoEvents(TConsole& console) : fConsole(console) {}
    bool StopRequested() override { return fConsole.StopRequested(); }
    void Log(std::wstring_view line) override { fConsole.WriteOutputLine(line); }
    void Yield() override {}

private:
    TConsole& fConsole;
};

int UndoExitStatus(const TUndoSummary& summary)
{
    if (summary.Stopped)
        return kExitStopped;
    if (summary.NoJournal || summary.AlreadyUndone || summary.NotUndone != 0)
        return kExitNotAllRenamed;
    return kExitOk;
}

int ExitStatus(const TRunSummary& summary)
{
    if (summary.Stopped)
        return kExitStopped;
    if (summary.InputError || summary.Failed != 0)
        return kExitNotAllRenamed;
    return kExitOk;
}

} // namespace

void TSystemConsole::WriteOutputLine(std::wstring_view line)
{
    os::WriteOutputLine(line);
}

void TSystemConsole::WriteErrorText(std::wstring_view text)
{
    os::WriteErrorText(text);
}

void TSystemConsole::WatchStopRequests()
{
    os::InstallStopHandler();
}

bool TSystemConsole::StopRequested()
{
    return os::StopSignalReceived();
}

int RunCli(const std::vector<std::wstring>& arguments, TConsole& console)
{
    // On Windows the help shows Windows paths and "/?", a Windows user's first try, asks for it.
    const bool windows = os::PathDelimiter() == L'\\';
    const TCliArguments parsed = ParseCliArguments(arguments, windows);
    switch (parsed.Command) {
    case TCliCommand::Help:
        console.WriteOutputLine(CliUsage(windows));
        return kExitOk;
    case TCliCommand::Version:
        console.WriteOutputLine(L"rivanome-cli " RIVANOME_VERSION_W);
        return kExitOk;
    case TCliCommand::BadUsage:
        console.WriteErrorText(L"rivanome-cli: " + parsed.Error + L"\n" + CliUsage(windows) + L"\n");
        return kExitUsage;
    case TCliCommand::Undo: {
        const TTraceToConsole trace(console, parsed.Verbose);
        console.WatchStopRequests();
        TConsoleUndoEvents events(console);
        return UndoExitStatus(UndoRun(parsed.Input, events));
    }
    case TCliCommand::Run:
        break;
    }

    const TTraceToConsole trace(console, parsed.Verbose);
    console.WatchStopRequests();
    TConsoleEvents events(console, parsed.Input, parsed.SubFolders, !parsed.Customer);
    try {
        return ExitStatus(parsed.DryRun ? PreviewRun(events) : RenameRun(events));
    } catch (const std::exception& error) {
        console.WriteErrorText(L"rivanome-cli: " + vyx::WithFullStop(os::Utf8ToWide(error.what())) + L"\n");
        return kExitError;
    }
}

} // namespace rivanome::cli
