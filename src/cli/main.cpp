// rivanome-cli: the window's rename run from the command line.
#include "cli/RunCli.h"
#include "os/Console.h"
#include "os/System.h"
#include "os/Text.h"
#include "renaming/RenameRun.h"

#include <string>

int main(int argc, char** argv)
{
    // Before anything opens a file: a closed standard stream must not lend its number to a file of ours.
    rivanome::os::OpenStandardStreams();
    rivanome::os::InitLocale();
    rivanome::cli::TSystemConsole console;
    // A switch for benchmarks only: RIVANOME_READ_AHEAD=0 runs one file at a time.
    std::wstring readAhead;
    const bool sequential = rivanome::os::FindEnvVar(L"RIVANOME_READ_AHEAD", readAhead) && readAhead == L"0";
    return rivanome::cli::RunCli(rivanome::os::CommandLineArgs(argc, argv), console, {},
                                 sequential ? 0 : rivanome::kReadAheadFiles);
}
