#ifndef RIVANOME_GUI_WIN32_UNITRIVANOME_H
#define RIVANOME_GUI_WIN32_UNITRIVANOME_H

#include <string>
#include <vector>

// The program's one window in native Win32 controls, a view over the form presenter.
namespace rivanome::win32
{

// Creates the window, hands it the program's arguments (a first one fills the input), shows it and runs
// the message loop until it is closed; the settings file is written on the way out. The process exit
// status; 1 when the window could not be created.
int RunFormRivanome(const std::vector<std::wstring>& args, int showCommand);

} // namespace rivanome::win32

#endif
