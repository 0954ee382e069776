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

// What the command line writes: the log on the output, which it watches for a write error. After one, the
// run or undo stops between two files, as for a stop request.
class TOutput
{
public:
    explicit TOutput(TConsole& console) : fConsole(console) {}

    void Line(std::wstring_view line)
    {
        std::error_code ec;
        if (!fFailed && !fConsole.WriteOutputLine(line, ec)) {
            fFailed = true;
            fError = ec;
        }
    }
    bool StopRequested() { return fFailed || fConsole.StopRequested(); }
    // kExitError and the one line that says why when the output failed; else the status given.
    int Status(int status)
    {
        if (!fFailed)
            return status;
        fConsole.WriteErrorText(L"rivanome-cli: l'output standard non accetta pi\u00F9 righe: " +
                                vyx::WithFullStop(os::ErrorText(fError)) + L"\n");
        return kExitError;
    }

private:
    TConsole& fConsole;
    bool fFailed = false;
    std::error_code fError;
};

// The run as the command line sees it: log lines on the output, stop requests from the console.
class TConsoleEvents final : public TRunEvents
{
public:
    TConsoleEvents(TOutput& output, TConsole& console, const TCliArguments& arguments)
        : fOutput(output), fConsole(console), fInput(arguments.Input), fSubFolders(arguments.SubFolders),
          fSupplier(!arguments.Customer), fNoUndo(arguments.NoUndo), fInvoicesOnly(arguments.InvoicesOnly)
    {
    }

    std::wstring InputText() override { return fInput; }
    bool SubFolders() override { return fSubFolders; }
    bool Supplier() override { return fSupplier; }
    bool InvoicesOnly() override { return fInvoicesOnly; }
    bool StopRequested() override { return fOutput.StopRequested(); }

    void RunStarted() override {}
    void Log(std::wstring_view line) override { fOutput.Line(line); }
    void InputRejected() override {}
    void FileDone(int, std::wstring_view, TRenameOutcome) override {}
    void Yield() override {}
    void RunFinished(const TRunSummary&) override {}
    bool RunWithoutUndo(std::wstring_view reason) override
    {
        if (!fNoUndo) {
            fConsole.WriteErrorText(L"rivanome-cli: non \u00E8 possibile salvare il registro per annullare: " +
                                    vyx::WithFullStop(reason) +
                                    L" Nessun file rinominato; con --no-undo si rinomina senza poter annullare.\n");
        }
        return fNoUndo;
    }

private:
    TOutput& fOutput;
    TConsole& fConsole;
    std::wstring fInput;
    bool fSubFolders;
    bool fSupplier;
    bool fNoUndo;
    bool fInvoicesOnly;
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
    TTraceToConsole(TConsole& console, bool verbose) : fOuterConsole(gTraceConsole), fOuterLevel(vyx::DebugTraceLevel)
    {
        gTraceConsole = verbose ? &console : nullptr;
        fOuterSink = vyx::SetDebugTraceSink(TraceToConsole);
        // Off, the lines are not even made: the run makes one or two per file.
        if (!verbose)
            vyx::DebugTraceLevel = 0;
    }
    ~TTraceToConsole()
    {
        vyx::DebugTraceLevel = fOuterLevel;
        vyx::SetDebugTraceSink(fOuterSink);
        gTraceConsole = fOuterConsole;
    }
    TTraceToConsole(const TTraceToConsole&) = delete;
    TTraceToConsole& operator=(const TTraceToConsole&) = delete;

private:
    TConsole* fOuterConsole;
    int fOuterLevel;
    vyx::TDebugTraceSink fOuterSink = nullptr;
};

// The undo as the command line sees it: first the run it takes back, as the window's question names it.
class TConsoleUndoEvents final : public TUndoEvents
{
public:
    explicit TConsoleUndoEvents(TOutput& output) : fOutput(output) {}
    bool StopRequested() override { return fOutput.StopRequested(); }
    void Log(std::wstring_view line) override { fOutput.Line(line); }
    void Yield() override {}
    bool Confirm(const TJournal& journal) override
    {
        const std::wstring text = DescribeJournal(journal);
        for (std::size_t start = 0; start <= text.size();) {
            std::size_t end = text.find(L'\n', start);
            if (end == std::wstring::npos)
                end = text.size();
            fOutput.Line(std::wstring_view(text).substr(start, end - start));
            start = end + 1;
        }
        return true;
    }

private:
    TOutput& fOutput;
};

int UndoExitStatus(const TUndoSummary& summary)
{
    if (summary.Stopped)
        return kExitStopped;
    if (summary.NoJournal || summary.AlreadyUndone || summary.Running || summary.Busy || summary.Refused ||
        summary.NotUndone != 0)
        return kExitNotAllRenamed;
    return kExitOk;
}

// The last line of a run a stop request ended: how far it went, and the way back when it moved files.
std::wstring StoppedLine(const TRunSummary& summary, bool dryRun)
{
    const int handled = summary.Renamed + summary.AlreadyRenamed + summary.Failed;
    std::wstring line = L"Interrotto dopo " + std::to_wstring(handled) + L" files";
    if (dryRun || summary.Renamed == 0)
        return line + L".";
    return line + L" (modificati " + std::to_wstring(summary.Renamed) +
           L"): l'esecuzione si pu\u00F2 annullare con --undo.";
}

int ExitStatus(const TRunSummary& summary)
{
    if (summary.JournalError)
        return kExitError;
    if (summary.Stopped)
        return kExitStopped;
    if (summary.InputError || summary.ListingError || summary.Failed != 0)
        return kExitNotAllRenamed;
    return kExitOk;
}

} // namespace

bool TSystemConsole::WriteOutputLine(std::wstring_view line, std::error_code& ec)
{
    return os::WriteOutputLine(line, ec);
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

int RunCli(const std::vector<std::wstring>& arguments, TConsole& console, const TJournalPlace& journal,
           std::size_t readAhead)
{
    // On Windows the help shows Windows paths and "/?", a Windows user's first try, asks for it.
    const bool windows = os::PathDelimiter() == L'\\';
    const TCliArguments parsed = ParseCliArguments(arguments, windows);
    switch (parsed.Command) {
    case TCliCommand::Help: {
        std::error_code ec;
        return console.WriteOutputLine(CliUsage(windows), ec) ? kExitOk : kExitError;
    }
    case TCliCommand::Version: {
        std::error_code ec;
        return console.WriteOutputLine(L"rivanome-cli " RIVANOME_VERSION_W, ec) ? kExitOk : kExitError;
    }
    case TCliCommand::BadUsage:
        console.WriteErrorText(L"rivanome-cli: " + parsed.Error + L"\n" + CliUsage(windows) + L"\n");
        return kExitUsage;
    case TCliCommand::Undo: {
        const TTraceToConsole trace(console, parsed.Verbose);
        console.WatchStopRequests();
        TOutput output(console);
        TConsoleUndoEvents events(output);
        return output.Status(UndoExitStatus(UndoRun(parsed.Input, events, journal)));
    }
    case TCliCommand::Run:
        break;
    }

    const TTraceToConsole trace(console, parsed.Verbose);
    console.WatchStopRequests();
    TOutput output(console);
    TConsoleEvents events(output, console, parsed);
    const TRunOptions options{readAhead};
    try {
        const TRunSummary summary = parsed.DryRun ? PreviewRun(events, options) : RenameRun(events, journal, options);
        if (summary.Stopped)
            output.Line(StoppedLine(summary, parsed.DryRun));
        return output.Status(ExitStatus(summary));
    } catch (const std::exception& error) {
        console.WriteErrorText(L"rivanome-cli: " + vyx::WithFullStop(os::Utf8ToWide(error.what())) + L"\n");
        return kExitError;
    }
}

} // namespace rivanome::cli
