/*
 * Turns the words of the command line into one TCliArguments and builds the Italian help text. A
 * single pass over the arguments sets the flags and gathers the inputs; checks that need the whole
 * line, such as the number of inputs, come after it. A usage error comes back as an ordinary
 * result whose message RunCli prints ahead of the help text. The results depend on the parameters
 * alone.
 */
#include "cli/CliArguments.h"

namespace rivanome::cli
{
namespace
{

// Starts from a fresh result, so flags read before the error are dropped.
TCliArguments BadUsage(std::wstring error)
{
    TCliArguments parsed;
    parsed.Command = TCliCommand::BadUsage;
    parsed.Error = std::move(error);
    return parsed;
}

bool IsHelp(const std::wstring& arg, bool windowsSyntax)
{
    return arg == L"--help" || arg == L"-h" || (windowsSyntax && arg == L"/?");
}

} // namespace

TCliArguments ParseCliArguments(const std::vector<std::wstring>& arguments, bool windowsSyntax)
{
    TCliArguments parsed;
    bool optionsEnded = false;
    // Kept apart from parsed.Command until the loop ends: a later --help must still win, and
    // options that clash with --undo may stand on either side of it.
    bool undo = false;
    std::vector<std::wstring> inputs;
    // Help, version and an unknown option answer at once, whichever comes first.
    for (const std::wstring& arg : arguments) {
        // A lone "-" and an empty argument count as inputs, and so does "-n" once "--" has been
        // seen.
        const bool option = !optionsEnded && arg.size() > 1 && arg[0] == L'-';
        // Tested ahead of the option split because "/?" has no leading dash and would be taken as
        // an input.
        if (!optionsEnded && IsHelp(arg, windowsSyntax)) {
            parsed.Command = TCliCommand::Help;
            return parsed;
        }
        if (!option) {
            inputs.push_back(arg);
        } else if (arg == L"--") {
            // A second "--" is an input, since option is false from here on.
            optionsEnded = true;
        } else if (arg == L"--version") {
            parsed.Command = TCliCommand::Version;
            return parsed;
        } else if (arg == L"--customer") {
            // Flags are only ever switched on, so repeating one or changing their order makes no
            // difference.
            parsed.Customer = true;
        } else if (arg == L"--subfolders") {
            parsed.SubFolders = true;
        } else if (arg == L"--dry-run" || arg == L"-n") {
            parsed.DryRun = true;
        } else if (arg == L"--invoices-only") {
            parsed.InvoicesOnly = true;
        } else if (arg == L"--verbose" || arg == L"-v") {
            parsed.Verbose = true;
        } else if (arg == L"--undo") {
            undo = true;
        } else if (arg == L"--no-undo") {
            parsed.NoUndo = true;
        } else {
            // Options are compared whole, so joined short ones such as "-nv" end here.
            return BadUsage(L"opzione sconosciuta " + arg);
        }
    }
    if (undo) {
        // Verbose is missing from this test because an undo accepts it: RunCli traces undos too.
        if (parsed.DryRun || parsed.Customer || parsed.SubFolders || parsed.NoUndo || parsed.InvoicesOnly)
            return BadUsage(L"--undo non si combina con altre opzioni");
        if (inputs.size() > 1)
            return BadUsage(L"--undo prende al pi\u00F9 un REGISTRO");
        parsed.Command = TCliCommand::Undo;
        parsed.Input = inputs.empty() ? std::wstring() : inputs.front();
        return parsed;
    }
    // An unquoted mask reaches us already expanded by the shell into many names: say so.
    if (inputs.size() > 1)
        return BadUsage(L"un solo INPUT (racchiudere tra virgolette le maschere e i nomi con spazi)");
    // An empty argument passes this check, as it counts as one input.
    if (inputs.empty())
        return BadUsage(L"manca INPUT");
    // Command still holds its default, Run: the other commands have all returned by now.
    parsed.Input = inputs.front();
    return parsed;
}

std::wstring CliUsage(bool windowsSyntax)
{
    const std::wstring mask = windowsSyntax ? L"\"C:\\fatture\\*.p7m\"" : L"\"/fatture/*.p7m\"";
    const std::wstring journals =
        windowsSyntax ? L"%LOCALAPPDATA%\\Rivanome" : L"$XDG_STATE_HOME/rivanome (~/.local/state/rivanome)";
    // Both variants are 15 characters wide, which keeps the description in the column of the other
    // options.
    const std::wstring help = windowsSyntax ? L"-h, --help, /? " : L"-h, --help     ";
    // Options and exit statuses are spelled out by hand, so a change to the parser or to the kExit
    // constants must be repeated here.
    return L"Uso: rivanome-cli [--customer] [--subfolders] [--dry-run] [--no-undo] [--invoices-only] [--verbose] "
           L"INPUT\n"
           L"     rivanome-cli --undo [REGISTRO]\n"
           L"\n"
           L"Rinomina le fatture elettroniche (XML e p7m) secondo il loro contenuto:\n"
           L"tipo documento, data, numero, partita IVA e denominazione.\n"
           L"\n"
           L"INPUT          un file, una cartella o una maschera tra virgolette (es. " +
           mask +
           L");\n"
           L"               sono ammesse le macro di percorso (%DOWNLOADS%, %DOCUMENTS%, %DESKTOP%,\n"
           L"               %DATE-ISO%, %YEAR%, %MONTH%, %DAY%, %SERVERDIR%, variabili d'ambiente, ...)\n"
           L"--customer     il nome porta i dati del cliente (predefinito: il fornitore)\n"
           L"--subfolders   cerca anche nelle sotto cartelle\n"
           L"-n, --dry-run  anteprima: mostra i nuovi nomi senza rinominare nulla\n"
           L"--invoices-only  solo le fatture: ricevute, notifiche e file di metadati del Sistema di\n"
           L"               Interscambio restano dove sono (predefinito: seguono la loro fattura)\n"
           L"-v, --verbose  scrive anche le righe di traccia sullo standard error\n"
           L"--undo         riporta ai nomi originali i file dell'ultima esecuzione non ancora annullata\n"
           L"               (o quelli del REGISTRO indicato); ogni esecuzione che rinomina dei file ne lascia\n"
           L"               il registro in " +
           journals +
           L"\n"
           L"--no-undo      rinomina anche se il registro per annullare non si pu\u00F2 salvare (senza,\n"
           L"               l'esecuzione si ferma prima del primo file)\n" +
           help +
           L"mostra questo aiuto\n"
           L"--version      mostra la versione\n"
           L"\n"
           L"Uscita: 0 tutto rinominato o gi\u00E0 rinominato; 1 errore di input o file non rinominati;\n"
           L"2 uso errato; 3 errore che ha interrotto l'esecuzione; 4 esecuzione fermata da Ctrl+C o da una\n"
           L"richiesta di terminazione prima dell'ultimo file (una seconda richiesta chiude subito).";
}

} // namespace rivanome::cli
