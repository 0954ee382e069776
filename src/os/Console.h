#ifndef RIVANOME_OS_CONSOLE_H
#define RIVANOME_OS_CONSOLE_H

#include <string>
#include <string_view>
#include <vector>

// The command-line front end's console: arguments, standard output and error, stop signals. Implemented
// in Os_posix_console.cpp / Os_win32_console.cpp.
namespace rivanome::os
{

// The program's arguments after the program name, as wide texts (POSIX: argv decoded losslessly; Windows:
// the real wide command line, since argv there is in the ANSI code page).
std::vector<std::wstring> CommandLineArgs(int argc, char** argv);
// Writes one line and a line break to standard output as UTF-8 and flushes it, so a long run shows progress.
// A Windows console gets the text as wide characters instead.
void WriteOutputLine(std::wstring_view line);
// Writes text to standard error as UTF-8 (a Windows console: as wide characters).
void WriteErrorText(std::wstring_view text);
// From now on an interrupt or termination request (POSIX: SIGINT, SIGTERM; Windows: Ctrl+C, close) only
// sets a flag that StopSignalReceived reports; the program decides where to stop.
void InstallStopHandler();
bool StopSignalReceived();

} // namespace rivanome::os

#endif
