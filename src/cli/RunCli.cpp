#include "cli/RunCli.h"

#include "VyxFunct/VyxFunzioniBase.h"
#include "os/Console.h"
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

const wchar_t* const kUsage =
    L"Uso: rivanome-cli [--customer] [--subfolders] [--dry-run] INPUT\n"
    L"     rivanome-cli --undo [REGISTRO]\n"
    L"\n"
    L"Rinomina le fatture elettroniche (XML e p7m) secondo il loro contenuto:\n"
    L"tipo documento, data, numero, partita IVA e denominazione.\n"
    L"\n"
    L"INPUT          un file, una cartella o una maschera tra virgolette (es. \"/fatture/*.p7m\");\n"
    L"               sono ammesse le macro di percorso (%DOWNLOADS%, %DOCUMENTS%, %DESKTOP%,\n"
    L"               %DATE-ISO%, %YEAR%, %MONTH%, %DAY%, %SERVERDIR%, variabili d'ambiente, ...)\n"
    L"--customer     il nome porta i dati del cliente (predefinito: il fornitore)\n"
    L"--subfolders   cerca anche nelle sotto cartelle\n"
    L"-n, --dry-run  anteprima: mostra i nuovi nomi senza rinominare nulla\n"
    L"--undo         riporta ai nomi originali i file dell'ultima esecuzione non ancora annullata\n"
    L"               (o quelli del REGISTRO indicato); ogni esecuzione che rinomina dei file ne lascia\n"
    L"               il registro in $XDG_STATE_HOME/rivanome (~/.local/state/rivanome)\n"
    L"--help         mostra questo aiuto\n"
    L"--version      mostra la versione\n"
    L"\n"
    L"Uscita: 0 tutto rinominato o gi\u00E0 rinominato; 1 errore di input o file non rinominati;\n"
    L"2 uso errato; 3 errore che ha interrotto l'esecuzione; 4 esecuzione fermata da Ctrl+C o da una\n"
    L"richiesta di terminazione prima dell'ultimo file (una seconda richiesta chiude subito).";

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
    TConsoleEvents(TOutput& output, std::wstring input, bool subFolders, bool supplier)
        : fOutput(output), fInput(std::move(input)), fSubFolders(subFolders), fSupplier(supplier)
    {
    }

    std::wstring InputText() override { return fInput; }
    bool SubFolders() override { return fSubFolders; }
    bool Supplier() override { return fSupplier; }
    bool StopRequested() override { return fOutput.StopRequested(); }

    void RunStarted() override {}
    void Log(std::wstring_view line) override { fOutput.Line(line); }
    void InputRejected() override {}
    void FileDone(int, std::wstring_view, TRenameOutcome) override {}
    void Yield() override {}
    void RunFinished(const TRunSummary&) override {}

private:
    TOutput& fOutput;
    std::wstring fInput;
    bool fSubFolders;
    bool fSupplier;
};

// Trace lines belong on the console's error text on every platform (Windows would send them to the
// debugger). The trace sink is a plain function, so the console it writes to is held here while a run lasts.
TConsole* gTraceConsole = nullptr;

void TraceToConsole(std::wstring_view line)
{
    if (gTraceConsole != nullptr)
        gTraceConsole->WriteErrorText(std::wstring(line) + L"\n");
}

class TTraceToConsole
{
public:
    explicit TTraceToConsole(TConsole& console) : fOuterConsole(gTraceConsole)
    {
        gTraceConsole = &console;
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

// The undo as the command line sees it: first the run it takes back, as the window's question names it.
class TConsoleUndoEvents final : public TUndoEvents
{
public:
    explicit TConsoleUndoEvents(TOutput& output) : fOutput(output) {}
    bool StopRequested() override { return fOutput.StopRequested(); }
    void Log(std::wstring_view line) override { fOutput.Line(line); }
    void Yield() override {}
    void JournalTaken(const TJournal& journal) override
    {
        const std::wstring text = DescribeJournal(journal);
        for (std::size_t start = 0; start <= text.size();) {
            std::size_t end = text.find(L'\n', start);
            if (end == std::wstring::npos)
                end = text.size();
            fOutput.Line(std::wstring_view(text).substr(start, end - start));
            start = end + 1;
        }
    }

private:
    TOutput& fOutput;
};

int UsageError(TConsole& console, const std::wstring& message)
{
    console.WriteErrorText(L"rivanome-cli: " + message + L"\n" + kUsage + L"\n");
    return kExitUsage;
}

int UndoExitStatus(const TUndoSummary& summary)
{
    if (summary.Stopped)
        return kExitStopped;
    if (summary.NoJournal || summary.AlreadyUndone || summary.Running || summary.NotUndone != 0)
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

int RunCli(const std::vector<std::wstring>& arguments, TConsole& console, const TJournalPlace& journal)
{
    bool customer = false;
    bool subFolders = false;
    bool optionsEnded = false;
    bool dryRun = false;
    bool undo = false;
    std::vector<std::wstring> inputs;
    for (const std::wstring& arg : arguments) {
        // After "--" every argument is an input, even one that starts with "-".
        const bool option = !optionsEnded && arg.size() > 1 && arg[0] == L'-';
        if (!option) {
            inputs.push_back(arg);
        } else if (arg == L"--") {
            optionsEnded = true;
        } else if (arg == L"--help" || arg == L"-h") {
            std::error_code ec;
            return console.WriteOutputLine(kUsage, ec) ? kExitOk : kExitError;
        } else if (arg == L"--version") {
            std::error_code ec;
            return console.WriteOutputLine(L"rivanome-cli " RIVANOME_VERSION_W, ec) ? kExitOk : kExitError;
        } else if (arg == L"--customer") {
            customer = true;
        } else if (arg == L"--subfolders") {
            subFolders = true;
        } else if (arg == L"--dry-run" || arg == L"-n") {
            dryRun = true;
        } else if (arg == L"--undo") {
            undo = true;
        } else {
            return UsageError(console, L"opzione sconosciuta " + arg);
        }
    }
    if (undo) {
        if (dryRun || customer || subFolders)
            return UsageError(console, L"--undo non si combina con altre opzioni");
        if (inputs.size() > 1)
            return UsageError(console, L"--undo prende al pi\u00F9 un REGISTRO");
        const TTraceToConsole trace(console);
        console.WatchStopRequests();
        TOutput output(console);
        TConsoleUndoEvents events(output);
        return output.Status(
            UndoExitStatus(UndoRun(inputs.empty() ? std::wstring() : inputs.front(), events, journal)));
    }
    // An unquoted mask reaches us already expanded by the shell into many names: say so.
    if (inputs.size() > 1)
        return UsageError(console, L"un solo INPUT (racchiudere tra virgolette le maschere e i nomi con spazi)");
    if (inputs.empty())
        return UsageError(console, L"manca INPUT");

    const TTraceToConsole trace(console);
    console.WatchStopRequests();
    TOutput output(console);
    TConsoleEvents events(output, inputs.front(), subFolders, !customer);
    try {
        return output.Status(ExitStatus(dryRun ? PreviewRun(events) : RenameRun(events, journal)));
    } catch (const std::exception& error) {
        console.WriteErrorText(L"rivanome-cli: " + vyx::WithFullStop(os::Utf8ToWide(error.what())) + L"\n");
        return kExitError;
    }
}

} // namespace rivanome::cli
