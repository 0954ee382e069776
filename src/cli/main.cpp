// rivanome-cli: the window's rename run from the command line.
#include "cli/RunCli.h"
#include "os/Os.h"

int main(int argc, char** argv)
{
    rivanome::os::InitLocale();
    rivanome::cli::TSystemConsole console;
    return rivanome::cli::RunCli(rivanome::os::CommandLineArgs(argc, argv), console);
}
