// rivanome-cli: the window's rename run from the command line.
#include "cli/RunCli.h"
#include "os/Console.h"
#include "os/Text.h"

int main(int argc, char** argv)
{
    // Before anything opens a file: a closed standard stream must not lend its number to a file of ours.
    rivanome::os::OpenStandardStreams();
    rivanome::os::InitLocale();
    rivanome::cli::TSystemConsole console;
    return rivanome::cli::RunCli(rivanome::os::CommandLineArgs(argc, argv), console);
}
