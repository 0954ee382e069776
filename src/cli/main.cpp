// rivanome-cli: the window's rename run from the command line.
#include "VyxFunct/VyxFunzioniBase.h"
#include "os/Os.h"
#include "renaming/RenameRun.h"

#include <exception>
#include <string>
#include <vector>

namespace
{

using namespace rivanome;

constexpr int kExitOk = 0;
constexpr int kExitNotAllRenamed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitError = 3;

const wchar_t* const kUsage =
    L"Uso: rivanome-cli [--customer] [--subfolders] INPUT\n"
    L"\n"
    L"Rinomina le fatture elettroniche (XML e p7m) secondo il loro contenuto:\n"
    L"tipo documento, data, numero, partita IVA e denominazione.\n"
    L"\n"
    L"INPUT          un file, una cartella o una maschera tra virgolette (es. \"/fatture/*.p7m\");\n"
    L"               sono ammesse le macro di percorso (%DOWNLOADS%, %DATE%, variabili d'ambiente, ...)\n"
    L"--customer     il nome porta i dati del cliente (predefinito: il fornitore)\n"
    L"--subfolders   cerca anche nelle sotto cartelle\n"
    L"--help         mostra questo aiuto\n"
    L"--version      mostra la versione\n"
    L"\n"
    L"Uscita: 0 tutto rinominato o gi\u00E0 rinominato; 1 errore di input o file non rinominati;\n"
    L"2 uso errato; 3 errore che ha interrotto l'esecuzione.";

class TConsoleUi final : public TRunEvents
{
public:
    TConsoleUi(std::wstring input, bool subFolders, bool supplier)
        : fInput(std::move(input)), fSubFolders(subFolders), fSupplier(supplier)
    {
    }

    std::wstring InputText() override { return fInput; }
    bool SubFolders() override { return fSubFolders; }
    bool Supplier() override { return fSupplier; }
    bool StopRequested() override { return os::StopSignalReceived(); }
    void RunStarted() override {}
    void Log(std::wstring_view line) override { os::WriteOutputLine(line); }
    void InputRejected() override {}
    void FileDone(int, std::wstring_view, TRenameOutcome) override {}
    void Yield() override {}
    void RunFinished(const TRunSummary&) override {}

private:
    std::wstring fInput;
    bool fSubFolders;
    bool fSupplier;
};

int UsageError(const std::wstring& message)
{
    os::WriteErrorText(L"rivanome-cli: " + message + L"\n" + kUsage + L"\n");
    return kExitUsage;
}

} // namespace

int main(int argc, char** argv)
{
    os::InitLocale();
    const std::vector<std::wstring> args = os::CommandLineArgs(argc, argv);

    bool customer = false;
    bool subFolders = false;
    bool optionsEnded = false;
    std::vector<std::wstring> inputs;
    for (const std::wstring& arg : args) {
        if (!optionsEnded && arg == L"--") {
            optionsEnded = true;
        } else if (!optionsEnded && (arg == L"--help" || arg == L"-h")) {
            os::WriteOutputLine(kUsage);
            return kExitOk;
        } else if (!optionsEnded && arg == L"--version") {
            os::WriteOutputLine(L"rivanome-cli " RIVANOME_VERSION_W);
            return kExitOk;
        } else if (!optionsEnded && arg == L"--customer") {
            customer = true;
        } else if (!optionsEnded && arg == L"--subfolders") {
            subFolders = true;
        } else if (!optionsEnded && arg.size() > 1 && arg[0] == L'-') {
            return UsageError(L"opzione sconosciuta " + arg);
        } else {
            inputs.push_back(arg);
        }
    }
    // An unquoted mask reaches us already expanded by the shell into many names: say so.
    if (inputs.size() > 1)
        return UsageError(L"un solo INPUT (racchiudere tra virgolette le maschere e i nomi con spazi)");
    if (inputs.empty())
        return UsageError(L"manca INPUT");

    // Trace lines belong on standard error on every platform (Windows would send them to the debugger).
    vyx::SetDebugTraceSink([](std::wstring_view line) { os::WriteErrorText(std::wstring(line) + L"\n"); });
    os::InstallStopHandler();
    TConsoleUi ui(inputs.front(), subFolders, !customer);
    try {
        const TRunSummary summary = RenameRun(ui);
        const bool allDone = !summary.InputError && !summary.Stopped && summary.Failed == 0;
        return allDone ? kExitOk : kExitNotAllRenamed;
    } catch (const std::exception& error) {
        std::wstring text = os::Utf8ToWide(error.what());
        if (text.empty() || text.back() != L'.')
            text.push_back(L'.');
        os::WriteErrorText(L"rivanome-cli: " + text + L"\n");
        return kExitError;
    }
}
