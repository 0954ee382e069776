#ifndef RIVANOME_CLI_CLIARGUMENTS_H
#define RIVANOME_CLI_CLIARGUMENTS_H

#include <string>
#include <vector>

// rivanome-cli's arguments and help text.
namespace rivanome::cli
{

enum class TCliCommand
{
    Run,      // rename (or preview) the files Input names
    Undo,     // undo the journal Input names, the last run's when Input is empty
    Help,     // show the help
    Version,  // show the version
    BadUsage, // Error says what is wrong
};

struct TCliArguments
{
    TCliCommand Command = TCliCommand::Run;
    std::wstring Input;
    bool Customer = false;
    bool SubFolders = false;
    bool DryRun = false;
    bool InvoicesOnly = false; // receipts and metadata files stay where they are
    bool Verbose = false;      // trace lines on the error text too
    bool NoUndo = false;       // rename even where no journal for undo can be kept
    std::wstring Error;
};

// The meaning of the arguments that follow the program name. After "--" every argument is an input. Help,
// version and an unknown option answer whichever comes first; with windowsSyntax "/?" asks for help too (on
// POSIX "/?" is a mask).
TCliArguments ParseCliArguments(const std::vector<std::wstring>& arguments, bool windowsSyntax);

// The help text, without a final line break; windowsSyntax gives Windows paths in its examples.
std::wstring CliUsage(bool windowsSyntax);

} // namespace rivanome::cli

#endif
